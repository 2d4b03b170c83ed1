// The retail network's photo import on a copy of the template company, the new
// customers' data asked of a local stand-in of the loyalty service over SOAP.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "app/pos/U_ImportaFotoVerdalia.h"
#include "app/records/testing/Fixture.h"
#include "testing/ServizioFedelta.h"
#include "testing/TempDir.h"

namespace zelvora {
namespace {

namespace fs = std::filesystem;

// The data the local service answers with. carte leads from a card number to a customer id,
// clienti from that id to the customer's data, and a card listed in guaste makes the request fail.
// Card numbers here are the customer codes without their first four characters.
constexpr const char* Servizio = R"({
  "credenziali": {"IdUtente": "U1", "Login": "negozio", "Password": "segreta", "IdServ": "S9"},
  "namespace": "https://127.0.0.1/webservices/spservice",
  "carte": {"456789012": {"idcliente": "77"}},
  "clienti": {"77": {"cognome": "Rossi", "nome": "Anna", "indirizzo": "Via Roma 1", "cap": "56100", "citta": "Pisa",
                     "prov": "PI", "nazione": "IT", "cf": "RSSNNA80E52G702X", "telefono": "050 123",
                     "cell": "", "email": "anna@example.org", "datanascita": "19800512"}},
  "guaste": ["666666666"]
})";

std::string Leggi(const fs::path& p) {
    std::ifstream f(p, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

class ImportaFotoTest : public test::RecordTest {
protected:
    void SetUp() override {
        RecordTest::SetUp();
        // The one customer already known; photos are matched to customers by CODC, the code that
        // is also the file's name.
        Esegui({"INSERT INTO CCC (ID_CLI, RAG, CCON, CODC, ID_PAG, ID_PAG30, ID_LISTINO, ID_LISTINO2) "
                "VALUES (8, 'Bianchi', '3000000008', '0123456789012', 1, 0, 1, 0)"});
        fs::create_directories(sorgente());
        fs::create_directories(immagini());
        fs::create_directories(sorgente() / "sotto");
        // It bears the known customer's code on purpose: if sub-folders were searched, this file
        // would be taken as well.
        std::ofstream(sorgente() / "sotto" / "0123456789012.jpg") << "non toccare";
        // Points the client at the local service, with the CA file that service supplies.
        ind.Soap = servizio.Soap();
        ind.Namespace = "https://127.0.0.1/webservices/spservice";
        ind.FileCA = servizio.CaFile();
        ind.TimeoutMs = 5000;
        sp.FIdUtente = "U1", sp.FLogin = "negozio", sp.FPassword = "segreta", sp.FIdServ = "S9";
    }
    fs::path sorgente() const { return dir.Path() / "foto"; }
    fs::path immagini() const { return dir.Path() / "Bmp"; }
    // The content repeats the file name, so a copied picture shows which file it came from.
    void Foto(const std::string& nome) const { std::ofstream(sorgente() / nome) << "foto " << nome; }
    // Returns the first column of the first row as text, so a count is compared with "0". No row
    // and a NULL both give an empty text.
    std::string Testo(const std::string& sql) {
        zel::db::Transaction tr(RecordTest::amb.Connessione().Connessione());
        zel::db::Statement s(tr, sql);
        return s.Next() && !s.IsNull(0) ? s.GetString(0) : "";
    }

    zel::testing::TempDir dir;
    zel::testing::ServizioFedelta servizio{Servizio};
    TIndirizziShoppingPlus ind;
    rShoppingPlus sp;
};

TEST_F(ImportaFotoTest, PhotosGoToTheirCustomersAndUnknownCodesBecomeCustomersFromTheService) {
    for (const char* f : {"0123456789012.jpg", "9999456789012.png", "1111333333333.jpg", "abc.jpg"}) Foto(f);
    // An older picture of the same name, to show that the import overwrites it.
    std::ofstream(immagini() / "0123456789012.jpg") << "vecchia";
    std::vector<TRigaFotoVerdalia> righe;
    ImportaFotoVerdalia(RecordTest::amb, sorgente().string(), immagini().string(), ClienteServizioSoap(ind, sp), righe);
    // The rows come in the order of the file names, not in the order the photos were made, and the
    // checks below rely on it.
    ASSERT_EQ(righe.size(), 4u);

    EXPECT_EQ(righe[0].Img, "0123456789012.jpg");
    EXPECT_EQ(righe[0].COD_CLI, "0123456789012");
    EXPECT_EQ(righe[0].ID_CLI, 8);
    EXPECT_EQ(righe[0].RAG, "Bianchi");
    EXPECT_EQ(righe[0].Risultato, "aggiornata Foto");
    // Only the file's name is stored, without its folder.
    EXPECT_EQ(Testo("SELECT FOTO FROM CCC WHERE ID_CLI = 8"), "0123456789012.jpg");
    EXPECT_EQ(Leggi(immagini() / "0123456789012.jpg"), "foto 0123456789012.jpg");  // replaced
    EXPECT_FALSE(fs::exists(sorgente() / "0123456789012.jpg"));
    EXPECT_TRUE(fs::exists(sorgente() / "sotto" / "0123456789012.jpg"));  // sub-folders are not looked into

    // "1111333333333": a card the service does not know stays where it is.
    EXPECT_EQ(righe[1].COD_CLI, "1111333333333");
    EXPECT_EQ(righe[1].ID_CLI, 0);
    EXPECT_EQ(righe[1].Risultato, "Tessera sconosciuta al servizio Shopping Plus: foto non importata");
    EXPECT_TRUE(fs::exists(sorgente() / "1111333333333.jpg"));

    // "9999456789012": asked as card 456789012, a new customer from the service's data.
    const TRigaFotoVerdalia& n = righe[2];
    EXPECT_EQ(n.Risultato, "Cliente Aggiunto");
    // The name is put together from the service's surname and first name, in that order.
    EXPECT_EQ(n.RAG, "Rossi Anna");
    ASSERT_GT(n.ID_CLI, 0);
    ASSERT_NE(n.ID_CLI, 8);
    const std::string id = std::to_string(n.ID_CLI);
    // The service is asked for 456789012, but the customer keeps the full code of the file name in
    // CODC; otherwise the next photo would not find them.
    EXPECT_EQ(Testo("SELECT RAG || '|' || INDI || '|' || LOCALITA || '|' || CAP || '|' || PROV || '|' || NAZIONE || '|' "
                    "|| CFIS || '|' || CODC || '|' || FOTO FROM CCC WHERE ID_CLI = " + id),
              "Rossi Anna|Via Roma 1|Pisa|56100|PI|IT|RSSNNA80E52G702X|9999456789012|9999456789012.png");
    // The service's mobile number is empty and must add no row, so the list holds the one
    // telephone.
    EXPECT_EQ(Testo("SELECT LIST(TIPO || '=' || NUM) FROM TELEFONI WHERE CHI = 'C' AND ID_CHI = " + id), "Tel.=050 123");
    EXPECT_EQ(Testo("SELECT EMAIL || '|' || DES FROM EMAIL WHERE CHI = 'C' AND ID_CHI = " + id), "anna@example.org|E-Mail");
    EXPECT_TRUE(fs::exists(immagini() / "9999456789012.png"));
    bool chiesta = false;
    for (const std::string& r : servizio.Richieste())
        chiesta = chiesta || r.find("<IdCard>456789012</IdCard>") != std::string::npos;
    EXPECT_TRUE(chiesta);

    // "abc": shorter than five characters, an empty card number.
    EXPECT_EQ(righe[3].COD_CLI, "abc");
    EXPECT_EQ(righe[3].ID_CLI, 0);
    // "abc" sorts last, so its request is the last one the service received.
    EXPECT_NE(servizio.Richieste().back().find("<IdCard></IdCard>"), std::string::npos);
}

TEST_F(ImportaFotoTest, AServiceFaultEndsTheImportKeepingWhatWasDone) {
    // In name order the first photo is imported, the second asks for card 666666666, which the
    // service fails on, and the third is not reached.
    for (const char* f : {"0123456789012.jpg", "5555666666666.jpg", "9999456789012.jpg"}) Foto(f);
    std::vector<TRigaFotoVerdalia> righe;
    EXPECT_THROW(ImportaFotoVerdalia(RecordTest::amb, sorgente().string(), immagini().string(),
                                     ClienteServizioSoap(ind, sp), righe),
                 ESoapShoppingPlus);
    // righe is filled as the import goes, so after the exception it still holds the finished photo
    // and the one that failed.
    ASSERT_EQ(righe.size(), 2u);
    EXPECT_EQ(righe[0].Risultato, "aggiornata Foto");
    EXPECT_TRUE(fs::exists(immagini() / "0123456789012.jpg"));
    EXPECT_TRUE(fs::exists(sorgente() / "5555666666666.jpg"));
    EXPECT_TRUE(fs::exists(sorgente() / "9999456789012.jpg"));
    EXPECT_EQ(Testo("SELECT COUNT(*) FROM CCC WHERE CODC = '9999456789012'"), "0");
}

TEST_F(ImportaFotoTest, TheFolderIsKeptInVerdaliaIni) {
    // Nothing has been saved yet, so the default folder comes back.
    EXPECT_EQ(LeggiCartellaFotoVerdalia(dir.Path().string()), "C:\\");
    ScriviCartellaFotoVerdalia(dir.Path().string(), "/srv/foto/");
    // The folder is passed with a trailing slash this time, and the same file must be found.
    EXPECT_EQ(LeggiCartellaFotoVerdalia(dir.Path().string() + "/"), "/srv/foto/");
    std::vector<TRigaFotoVerdalia> righe;
    // An empty service client is enough here, as a missing photo folder ends the import before a
    // card is asked for.
    EXPECT_THROW(ImportaFotoVerdalia(RecordTest::amb, (dir.Path() / "manca").string(), immagini().string(), {}, righe),
                 std::runtime_error);
}

}  // namespace
}  // namespace zelvora
