// Printing and sending a saved document: the request the user service receives,
// the sent mark only after it accepted, and plain words when a part is missing.
#include <gtest/gtest.h>

#include "app/documents/U_Documento.h"
#include "app/documents/U_StampaInvio.h"
#include "app/einvoice/U_FatturaDocumento.h"
#include "app/documents/U_StampaReport.h"
#include "app/einvoice/S_FatturaPA.h"
#include "testing/TempDir.h"

#include <filesystem>
#include <fstream>
#include "app/records/testing/Fixture.h"

namespace zelvora {
namespace {

// Only invoices and credit notes (with B2B on) and quotes for the two offices that
// take them go to the SdI; delivery notes, orders and the rest are mailed.
TEST(InvioSdi, WhichDocumentsGoElectronically) {
    // Each row gives a document type, the office code of the customer, the B2B switch and the
    // expected answer; a failing row prints its first three values.
    struct Caso {
        int tipo;
        const char* codice;
        bool b2b, elettronico;
    };
    // For type 7 only the code decides: " YD2JNF " passes with its spaces around it and with B2B
    // off, while "ABC123" fails even with B2B on. For types 2, 4, 5, 10 and 16 the switch decides
    // and the code does not matter: 10 passes with "0000000" and B2B on, and fails with "ABC123"
    // and B2B off.
    for (const Caso& c : std::initializer_list<Caso>{
             {2, "", true, true}, {4, "", true, true}, {5, "", true, true}, {10, "0000000", true, true},
             {16, "", true, true}, {2, "", false, false}, {10, "ABC123", false, false},
             {0, "", true, false}, {3, "", true, false}, {6, "", true, false}, {8, "", true, false},
             {7, "QGGT71", false, true}, {7, " YD2JNF ", false, true}, {7, "ABC123", true, false}, {7, "", true, false}})
        EXPECT_EQ(InvioElettronico(c.tipo, c.codice, c.b2b), c.elettronico) << c.tipo << " '" << c.codice << "' " << c.b2b;
}

TEST(InvioSdi, RequestCarriesCompanyFileNamesAndContentType) {
    // The company number comes from the folder name, not from a separate argument: "/dati/Az12/"
    // gives "12", and "Az1\" further down gives "1", so either kind of closing slash must be
    // accepted.
    const TRichiestaInvioSdi r = RichiestaInvioSdi("/dati/Az12/", "/out/IT01234567890_00007.xml", 42, false);
    EXPECT_EQ(r.Metodo, "POST");
    EXPECT_EQ(r.Risorsa, "/sdi/invia");
    // ASSERT, because the lines below index into the parameters and would read past the end of a
    // shorter list.
    ASSERT_EQ(r.Parametri.size(), 4u);
    EXPECT_EQ(r.Parametri[0], (std::pair<std::string, std::string>{"az", "12"}));
    EXPECT_EQ(r.Parametri[1].second, "IT01234567890_00007");
    // The description joins the document number, 42, with the file name stripped of folder and
    // extension.
    EXPECT_EQ(r.Parametri[2].second, "Fattura n. 42 [IT01234567890_00007]");
    EXPECT_EQ(r.ContentType, "text/xml");
    EXPECT_EQ(r.ContentName, "IT01234567890_00007.xml");
    // With the last argument true the caller still passes the plain .xml path; the request itself
    // appends ".p7m" to both the content name and the file to read, and changes the content type
    // to match.
    const TRichiestaInvioSdi f = RichiestaInvioSdi("Az1\\", "/out/IT01234567890_00008.xml", 1, true);
    EXPECT_EQ(f.Parametri[0].second, "1");
    EXPECT_EQ(f.ContentType, "application/pkcs7-mime");
    EXPECT_EQ(f.ContentName, "IT01234567890_00008.xml.p7m");
    EXPECT_EQ(f.File, "/out/IT01234567890_00008.xml.p7m");
}

// The user service and the invoice writer stand outside this subsystem.
struct Costruttore : ICostruttoreFattura {
    // Only a path is returned and no file is written, so this writer suits tests whose service
    // does not open the file.
    std::string Costruisci(int) override { return "/out/IT01234567890_00009.xml"; }
};
// Keeps the requests it is given and, with accetta off, refuses them by throwing, which is how a
// sending failure reaches InviaDocumentoSdi.
struct Servizio : IInvioSdi {
    bool accetta = true;
    std::vector<TRichiestaInvioSdi> ricevute;
    void Invia(const TRichiestaInvioSdi& r) override {
        // Recorded before the refusal, so a refused request counts too; tests that check the size
        // of this list depend on that order.
        ricevute.push_back(r);
        if (!accetta) throw std::runtime_error("HTTP 503 servizio non disponibile");
    }
};

// Gives the tests document 70, number 9, not yet sent, together with its journal entry.
class InvioTest : public test::RecordTest {
protected:
    void SetUp() override {
        RecordTest::SetUp();
        // The PN row has to exist because sending writes its state, type and file name there;
        // FE_SPEDITA starts at 0 so that a later 1 can only come from a sending.
        Esegui({"INSERT INTO DOCMAST (ID_DOC, NUMDOC, FE_SPEDITA) VALUES (70, 9, 0)",
                "INSERT INTO PN (ID_PN, ID_DOC) VALUES (70, 70)"});
    }
};

// Two attempts on one document: the first is refused and must leave it free to be sent again, the
// second is accepted.
TEST_F(InvioTest, SentMarkOnlyAfterTheServiceAccepted) {
    auto servizio = std::make_shared<Servizio>();
    servizio->accetta = false;
    TEsitoOperazione e =
        InviaDocumentoSdi(amb, std::make_shared<Costruttore>(), servizio, "Az1/", 70, 9, "ABC1234");
    EXPECT_FALSE(e.Fatto);
    // The text of the exception is shown to the user behind "Errore: ".
    EXPECT_EQ(e.Messaggio, "Errore: HTTP 503 servizio non disponibile");
    EXPECT_EQ(Intero("SELECT COALESCE(FE_SPEDITA, 0) FROM DOCMAST WHERE ID_DOC = 70"), 0);
    // A refusal is still visible in the journal entry: the state reads 10 here and 7 after the
    // accepted attempt, while the sent mark stays 0.
    EXPECT_EQ(Intero("SELECT STATOSDI FROM PN WHERE ID_DOC = 70"), 10);

    servizio->accetta = true;
    // The same service object is used again, so its list covers both attempts.
    e = InviaDocumentoSdi(amb, std::make_shared<Costruttore>(), servizio, "Az1/", 70, 9, "ABC1234");
    EXPECT_TRUE(e.Fatto);
    // Where the file went and what happens next.
    EXPECT_EQ(e.Messaggio.substr(0, e.Messaggio.find('\n')), "La fattura n° 9 è stata accodata per l'invio a SDI");
    EXPECT_NE(e.Messaggio.find("File: "), std::string::npos) << e.Messaggio;
    EXPECT_NE(e.Messaggio.find("IT01234567890_00009.xml"), std::string::npos) << e.Messaggio;
    EXPECT_NE(e.Messaggio.find("\"Invio / Ricezione documenti\""), std::string::npos) << e.Messaggio;
    EXPECT_EQ(Intero("SELECT FE_SPEDITA FROM DOCMAST WHERE ID_DOC = 70"), 1);
    EXPECT_EQ(Intero("SELECT STATOSDI FROM PN WHERE ID_DOC = 70"), 7);
    EXPECT_EQ(Testo("SELECT TIPOFE FROM PN WHERE ID_DOC = 70"), "FPR");
    // Only the bare file name is stored, without the "/out/" folder the writer returned.
    EXPECT_EQ(Testo("SELECT NOMEFILESDI FROM PN WHERE ID_DOC = 70"), "IT01234567890_00009.xml");
    // Two requests: the refused one at index 0 and the accepted one at index 1.
    ASSERT_EQ(servizio->ricevute.size(), 2u);
    EXPECT_EQ(servizio->ricevute[1].ContentType, "text/xml");
}

TEST_F(InvioTest, MissingPartsAreSaidAndNothingIsMarked) {
    // A null writer, then a null service, each come back as a message instead of a crash. The
    // service message must name the missing part, and the mark is read after both attempts.
    TEsitoOperazione e = InviaDocumentoSdi(amb, nullptr, std::make_shared<Servizio>(), "Az1/", 70, 9, "");
    EXPECT_FALSE(e.Fatto);
    EXPECT_NE(e.Messaggio.find("non è stato inviato"), std::string::npos);
    e = InviaDocumentoSdi(amb, std::make_shared<Costruttore>(), nullptr, "Az1/", 70, 9, "");
    EXPECT_FALSE(e.Fatto);
    EXPECT_NE(e.Messaggio.find("servizio utente"), std::string::npos);
    EXPECT_EQ(Intero("SELECT COALESCE(FE_SPEDITA, 0) FROM DOCMAST WHERE ID_DOC = 70"), 0);
    // The preview follows the same rule: a null report engine gives an outcome with Fatto false
    // and a message.
    e = AnteprimaDocumento(nullptr, 70, true);
    EXPECT_FALSE(e.Fatto);
    EXPECT_NE(e.Messaggio.find("motore dei report"), std::string::npos);
}

// The file goes to the service as bytes; a file that is not there sends nothing.
TEST_F(InvioTest, FileBytesReachTheTransportAndAMissingFileIsNoSending) {
    zel::testing::TempDir dir;
    const std::string file = (dir.Path() / "IT01234567890_00009.xml").string();
    // Hands back the path the test chose without creating the file, so the test decides when it
    // appears on disk.
    struct CostruttoreFile : ICostruttoreFattura {
        std::string f;
        std::string Costruisci(int) override { return f; }
    };
    auto costruttore = std::make_shared<CostruttoreFile>();
    costruttore->f = file;
    std::vector<std::string> inviati;
    // Here the service is the adapter around a transport callback, so reading the file is tested
    // as well. The callback leaves out its first argument and the parameter list.
    auto servizio = InvioSdiTramite([&](const std::string&, const std::string& risorsa,
                                        const std::vector<std::pair<std::string, std::string>>&,
                                        const std::string& tipo, const std::string& nome, const std::string& dati) {
        // Resource, content type, name and bytes are joined by spaces, so one string comparison
        // checks all four.
        inviati.push_back(risorsa + " " + tipo + " " + nome + " " + dati);
    });
    TEsitoOperazione e = InviaDocumentoSdi(amb, costruttore, servizio, "Az1/", 70, 9, "ABC1234");
    EXPECT_FALSE(e.Fatto);
    EXPECT_NE(e.Messaggio.find("File della fattura non trovato"), std::string::npos) << e.Messaggio;
    // The missing file is noticed before the transport is called, and the outcome matches a
    // refusal: mark 0, state 10.
    EXPECT_TRUE(inviati.empty());
    EXPECT_EQ(Intero("SELECT COALESCE(FE_SPEDITA, 0) FROM DOCMAST WHERE ID_DOC = 70"), 0);
    EXPECT_EQ(Intero("SELECT STATOSDI FROM PN WHERE ID_DOC = 70"), 10);

    { std::ofstream(file, std::ios::binary) << "<FatturaElettronica/>"; }
    // The stream above is a temporary, closed at the end of its statement, so the bytes are on
    // disk before this second attempt reads them.
    e = InviaDocumentoSdi(amb, costruttore, servizio, "Az1/", 70, 9, "ABC1234");
    EXPECT_TRUE(e.Fatto) << e.Messaggio;
    // Exactly one entry: the first attempt added nothing.
    EXPECT_EQ(inviati, (std::vector<std::string>{"/sdi/invia text/xml IT01234567890_00009.xml <FatturaElettronica/>"}));
    EXPECT_EQ(Intero("SELECT FE_SPEDITA FROM DOCMAST WHERE ID_DOC = 70"), 1);
}

// The FatturaPA writer behind the editor: a document it cannot build is said and
// nothing goes to the service.
TEST_F(InvioTest, InvoiceWriterStopsAreReportedAndNothingIsSent) {
    zel::testing::TempDir dir;
    auto servizio = std::make_shared<Servizio>();
    // The callback builds the real writer on the test's own connection, with an empty company
    // record and an output folder below the temporary directory.
    auto costruttore = CostruttoreFatturaPA([&](int ID_DOC, const std::vector<std::string>&) {
        TFatturaPA f(amb.Connessione().Connessione(), TAziendaFE{},
                     TFatturaPA::Cartelle{(dir.Path() / "OUT").string(), "", ""});
        return f.FatturaPA(ID_DOC, TOpzioniFE{});
    });
    TEsitoOperazione e = InviaDocumentoSdi(amb, costruttore, servizio, "Az1/", 70, 9, "ABC1234");
    EXPECT_FALSE(e.Fatto);
    // rfind with position 0 is a prefix test: the opening words are fixed, while the reason after
    // them is left free.
    EXPECT_EQ(e.Messaggio.rfind("Errore nella generazione della fattura elettronica: ", 0), 0u) << e.Messaggio;
    // An empty callback must also end in a message, not in an exception from calling it.
    e = InviaDocumentoSdi(amb, CostruttoreFatturaPA(nullptr), servizio, "Az1/", 70, 9, "ABC1234");
    EXPECT_NE(e.Messaggio.find("non disponibile"), std::string::npos) << e.Messaggio;
    EXPECT_TRUE(servizio->ricevute.empty());
    EXPECT_EQ(Intero("SELECT COALESCE(FE_SPEDITA, 0) FROM DOCMAST WHERE ID_DOC = 70"), 0);
    // The stop comes before the output folder is created, so a failed build leaves nothing on
    // disk.
    EXPECT_FALSE(std::filesystem::exists(dir.Path() / "OUT"));
}

}  // namespace
}  // namespace zelvora
