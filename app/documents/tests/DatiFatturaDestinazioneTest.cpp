// Two side jobs of the sales editor: the check of what an electronic invoice of
// a saved document still needs, and a new goods destination for its customer.
#include <gtest/gtest.h>

#include "app/documents/U_ControlliPA.h"
#include "app/documents/U_Documento.h"
#include "app/documents/U_NuovaDestinazione.h"
#include "app/records/testing/Fixture.h"
#include "platform/core/DateTime.h"

namespace zelvora {
namespace {

// The gap-free company from which the table cases and the saved-invoice test both start, so
// blanking a field here would add a message to the expectations of both.
const TAziendaControlliPA Completa{"01234567890", "20100", "123456", "MI"};

// Each case starts from a complete record, spoils it through its own function and compares the
// whole message list, so a wrong order or an extra message fails as well as a missing one.
TEST(ControlliPA, EachGapHasItsMessageInOrder) {
    struct Caso {
        const char* nome;
        std::function<void(TDatiControlliPA&)> cambia;
        std::vector<std::string> attesi;
    };
    // A CAP of five spaces counts as missing, while "I-201" is present but malformed and gets a
    // differently worded message. The last case resets the whole record and still expects nothing
    // about the carrier, because no carrier is named.
    const std::vector<Caso> casi = {
        {"completo", [](TDatiControlliPA&) {}, {}},
        {"cap vuoto", [](TDatiControlliPA& d) { d.Azienda.CAP = "     "; },
         {"Inserire il CAP in ? - Informazioni su Zelvora - Intestatario"}},
        {"cap con lettera", [](TDatiControlliPA& d) { d.Azienda.CAP = "I-201"; },
         {"Inserire il CAP su ? - Informazioni su Zelvora - Intestatario"}},
        {"vettore senza nome", [](TDatiControlliPA& d) { d.VETTORE_PIVA = ""; }, {}},
        {"vettore senza partita iva",
         [](TDatiControlliPA& d) {
             // The carrier's name switches its check on: the case above has no VAT number either,
             // but no name, and expects nothing. Two spaces count as no number.
             d.VETTORE_RAG = "Rapido Srl";
             d.VETTORE_PIVA = "  ";
         },
         {"Manca la partita iva del vettore associato al cliente!"}},
        {"tutto mancante",
         [](TDatiControlliPA& d) { d = TDatiControlliPA{}; },
         {"Inserire il Codice Fiscale in ? - Informazioni su Zelvora - Intestatario",
          "Inserire il CAP in ? - Informazioni su Zelvora - Intestatario",
          "Inserire Numero REA su ? - Informazioni su Zelvora - Intestatario II",
          "Inserire Ufficio REA su ? - Informazioni su Zelvora - Intestatario II",
          "Inserire il tipo documento in Preferenze - Apri finestra numerazioni",
          "Inserire il codice di pagamento FE nella forma di pagamento da Archivi -> Pagamenti"}},
    };
    for (const Caso& c : casi) {
        // Built anew for each case, so one case's gap cannot leak into the next.
        TDatiControlliPA d{Completa, "TD01", "", "", "MP05"};
        c.cambia(d);
        EXPECT_EQ(ControlliPA(d), c.attesi) << c.nome;
    }
}

// The template company's invoice (TD01), its transfer term (MP05) and VAT 22 %.
constexpr int kFattura = 10;
constexpr int kBonifico = 2;
constexpr int kIva22 = 7;

// The customers differ in the length of their destination's office code, seven characters for 8
// and six for 9, which the destination test relies on.
class SalvatoTest : public test::RecordTest {
protected:
    void SetUp() override {
        RecordTest::SetUp();
        Esegui({
            "INSERT INTO CCC (ID_CLI, RAG, CCON, ID_PAG, ID_PAG30) VALUES (8, 'Bianchi', '3000000008', 2, 0)",
            "INSERT INTO CCC (ID_CLI, RAG, CCON, ID_PAG, ID_PAG30) VALUES (9, 'Comune di Qui', '3000000009', 2, 0)",
            "INSERT INTO DESTINAS (ID_DES, ID_CLI, RAG, CODICE_UNIVOCO_UFFICIO) VALUES (900, 8, 'Sede', 'ABC1234')",
            "INSERT INTO DESTINAS (ID_DES, ID_CLI, RAG, CODICE_UNIVOCO_UFFICIO) VALUES (901, 9, 'Ufficio', 'UF12AB')",
        });
        doc.Rec = amb;
        // Warnings are dropped and questions answered yes, so a save runs unattended.
        doc.Attenzione = [](const std::string&) {};
        doc.Domanda = [](const std::string&, const std::string&) { return true; };
    }
    // The environment for documents; the inherited amb, copied into its Rec, is what
    // TNuovaDestinazione takes.
    TAmbienteDocumento doc;
};

TEST_F(SalvatoTest, ASavedInvoiceWithItsCodesNeedsNothing) {
    TDocumento d(doc);
    d.Nuovo(kFattura, zel::EncodeDate(2026, 3, 10));
    d.ImpostaCliente(8);
    d.ImpostaPagamento(kBonifico);
    d.AggiungiRigaLibera("Riga", zel::Currency::Parse("10"), zel::Currency::Parse("1"), kIva22);
    ASSERT_TRUE(d.Salvataggio()) << (messaggi.empty() ? "" : messaggi[0]);
    // Read back from the database by key, so the save has to come first.
    const TDatiControlliPA letti = DatiControlliPA(dati, d.Testa().ID_DOC(), Completa);
    EXPECT_EQ(letti.COD_TD, "TD01");
    EXPECT_EQ(letti.COD_MP, "MP05");
    EXPECT_TRUE(ControlliPA(letti).empty());
    // Clears the code on the payment term, not on the invoice: the gap appears without saving the
    // invoice again, so the check looks at the term as it is now.
    Esegui({"UPDATE PAGAMEN SET COD_MP = NULL WHERE ID_PAG = " + std::to_string(kBonifico)});
    EXPECT_EQ(ControlliPA(DatiControlliPA(dati, d.Testa().ID_DOC(), Completa)),
              (std::vector<std::string>{
                  "Inserire il codice di pagamento FE nella forma di pagamento da Archivi -> Pagamenti"}));
}

TEST_F(SalvatoTest, ANewDestinationTakesAPrivateCodeAndIsSavedOnlyWithAnAddress) {
    // Customer 8 already has destination 900, so the test compares with this count, not with zero.
    const auto prima = Intero("SELECT COUNT(*) FROM DESTINAS WHERE ID_CLI = 8");
    TNuovaDestinazione n(amb);
    n.Prepara(8);
    ASSERT_TRUE(n.Pronta());
    EXPECT_EQ(n.Riga().CODICE_UNIVOCO_UFFICIO(), "ABC1234");  // seven characters: a private recipient code
    n.Riga().SetCUP("CUP1");
    EXPECT_EQ(n.Salva(), 0);  // only the CUP: nothing saved
    EXPECT_EQ(Intero("SELECT COUNT(*) FROM DESTINAS WHERE ID_CLI = 8"), prima);

    // Same row as the refused save: a town alone makes it worth saving, and the CUP typed earlier
    // goes with it.
    n.Riga().SetLOCALITA("Lodi");
    const int id = n.Salva();
    ASSERT_GT(id, 0);
    EXPECT_EQ(Testo("SELECT LOCALITA || '|' || CODICE_UNIVOCO_UFFICIO || '|' || CUP FROM DESTINAS WHERE ID_DES = " +
                    std::to_string(id)),
              "Lodi|ABC1234|CUP1");
    EXPECT_FALSE(n.Pronta());  // the next one is a new row

    n.Prepara(9);
    EXPECT_EQ(n.Riga().CODICE_UNIVOCO_UFFICIO(), "");  // a public office's six characters stay there
    n.Prepara(0);
    EXPECT_FALSE(n.Pronta());
    // Filled in so that the row is not blank when the save is refused.
    n.Riga().SetRAG("Nessuno");
    EXPECT_EQ(n.Salva(), 0);  // no customer: nothing saved
}

}  // namespace
}  // namespace zelvora
