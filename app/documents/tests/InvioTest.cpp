// Printing and sending a saved document: the request the user service receives,
// the sent mark only after it accepted, and plain words when a part is missing.
#include <gtest/gtest.h>

#include "app/documents/U_Documento.h"
#include "app/documents/U_StampaInvio.h"
#include "app/records/testing/Fixture.h"

namespace zelvora {
namespace {

TEST(InvioSdi, RequestCarriesCompanyFileNamesAndContentType) {
    const TRichiestaInvioSdi r = RichiestaInvioSdi("/dati/Az12/", "/out/IT01234567890_00007.xml", 42, false);
    EXPECT_EQ(r.Metodo, "POST");
    EXPECT_EQ(r.Risorsa, "/sdi/invia");
    ASSERT_EQ(r.Parametri.size(), 4u);
    EXPECT_EQ(r.Parametri[0], (std::pair<std::string, std::string>{"az", "12"}));
    EXPECT_EQ(r.Parametri[1].second, "IT01234567890_00007");
    EXPECT_EQ(r.Parametri[2].second, "Fattura n. 42 [IT01234567890_00007]");
    EXPECT_EQ(r.ContentType, "text/xml");
    EXPECT_EQ(r.ContentName, "IT01234567890_00007.xml");
    const TRichiestaInvioSdi f = RichiestaInvioSdi("Az1\\", "/out/IT01234567890_00008.xml", 1, true);
    EXPECT_EQ(f.Parametri[0].second, "1");
    EXPECT_EQ(f.ContentType, "application/pkcs7-mime");
    EXPECT_EQ(f.ContentName, "IT01234567890_00008.xml.p7m");
    EXPECT_EQ(f.File, "/out/IT01234567890_00008.xml.p7m");
}

// The user service and the invoice writer stand outside this subsystem.
struct Costruttore : ICostruttoreFattura {
    std::string Costruisci(int) override { return "/out/IT01234567890_00009.xml"; }
};
struct Servizio : IInvioSdi {
    bool accetta = true;
    std::vector<TRichiestaInvioSdi> ricevute;
    void Invia(const TRichiestaInvioSdi& r) override {
        ricevute.push_back(r);
        if (!accetta) throw std::runtime_error("HTTP 503 servizio non disponibile");
    }
};

class InvioTest : public test::RecordTest {
protected:
    void SetUp() override {
        RecordTest::SetUp();
        Esegui({"INSERT INTO DOCMAST (ID_DOC, NUMDOC, FE_SPEDITA) VALUES (70, 9, 0)",
                "INSERT INTO PN (ID_PN, ID_DOC) VALUES (70, 70)"});
    }
};

TEST_F(InvioTest, SentMarkOnlyAfterTheServiceAccepted) {
    auto servizio = std::make_shared<Servizio>();
    servizio->accetta = false;
    TEsitoOperazione e =
        InviaDocumentoSdi(amb, std::make_shared<Costruttore>(), servizio, "Az1/", 70, 9, "ABC1234");
    EXPECT_FALSE(e.Fatto);
    EXPECT_EQ(e.Messaggio, "Errore: HTTP 503 servizio non disponibile");
    EXPECT_EQ(Intero("SELECT COALESCE(FE_SPEDITA, 0) FROM DOCMAST WHERE ID_DOC = 70"), 0);
    EXPECT_EQ(Intero("SELECT STATOSDI FROM PN WHERE ID_DOC = 70"), 10);

    servizio->accetta = true;
    e = InviaDocumentoSdi(amb, std::make_shared<Costruttore>(), servizio, "Az1/", 70, 9, "ABC1234");
    EXPECT_TRUE(e.Fatto);
    EXPECT_EQ(e.Messaggio, "La fattura n° 9 è stata accodata per l'invio a SDI");
    EXPECT_EQ(Intero("SELECT FE_SPEDITA FROM DOCMAST WHERE ID_DOC = 70"), 1);
    EXPECT_EQ(Intero("SELECT STATOSDI FROM PN WHERE ID_DOC = 70"), 7);
    EXPECT_EQ(Testo("SELECT TIPOFE FROM PN WHERE ID_DOC = 70"), "FPR");
    EXPECT_EQ(Testo("SELECT NOMEFILESDI FROM PN WHERE ID_DOC = 70"), "IT01234567890_00009.xml");
    ASSERT_EQ(servizio->ricevute.size(), 2u);
    EXPECT_EQ(servizio->ricevute[1].ContentType, "text/xml");
}

TEST_F(InvioTest, MissingPartsAreSaidAndNothingIsMarked) {
    TEsitoOperazione e = InviaDocumentoSdi(amb, nullptr, std::make_shared<Servizio>(), "Az1/", 70, 9, "");
    EXPECT_FALSE(e.Fatto);
    EXPECT_NE(e.Messaggio.find("non è stato inviato"), std::string::npos);
    e = InviaDocumentoSdi(amb, std::make_shared<Costruttore>(), nullptr, "Az1/", 70, 9, "");
    EXPECT_FALSE(e.Fatto);
    EXPECT_NE(e.Messaggio.find("servizio utente"), std::string::npos);
    EXPECT_EQ(Intero("SELECT COALESCE(FE_SPEDITA, 0) FROM DOCMAST WHERE ID_DOC = 70"), 0);
    e = StampaDocumento(nullptr, 70, "");
    EXPECT_FALSE(e.Fatto);
    EXPECT_NE(e.Messaggio.find("motore dei report"), std::string::npos);
}

}  // namespace
}  // namespace zelvora
