// A till with no fiscal register ("Nessun registratore di cassa collegato") on a
// copy of the template, with only the firm's own item and its stock added: a
// cash sale is a numbered receipt of the template's till document that lowers
// the stock; a till set to a document that is not one sells nothing, and says so.
#include <gtest/gtest.h>

#include "app/pos/U_RegCassaModello.h"
#include "app/records/testing/Fixture.h"
#include "platform/core/DateTime.h"

namespace zelvora {
namespace {

using test::C;

class CassaSenzaRegistratore : public test::RecordTest {
protected:
    void SetUp() override {
        RecordTest::SetUp();
        // The firm's item on the template's 22 % rate and till price list, 5 pieces in stock.
        Esegui({"INSERT INTO AAA (ID_AAA, N, DES, CODA, ID_IVA, ID_M, ID_PADRE, D) VALUES (601, 601, 'Vino', 'VINO0001', 7, 1, -1, 0)",
                "INSERT INTO LISTINI_AAA (ID_LISTINO, ID_AAA, LISTINO) SELECT ID_LISTINO, 601, 10 FROM NOME_LISTINI WHERE CASSA = 1",
                "INSERT INTO CARICO (ID_CARICO, CS, DATDOC) VALUES (900, 'C', '2026-03-01')",
                "INSERT INTO CARICO_DET (ID_CARICO, ID_AAA, QUAN, PREZZO, ID_M, CS) VALUES (900, 601, 5, 4, 1, 'C')"});
        amb.Documento.Rec = RecordTest::amb;
        amb.Documento.Attenzione = [this](const std::string& t) { attenzioni.push_back(t); };
        amb.Documento.Domanda = [](const std::string&, const std::string&) { return true; };
        amb.Impostazioni.ID_DocCassa = static_cast<int>(Intero("SELECT MIN(ID_NOMEDOC) FROM NOMEDOC WHERE ID_TIPODOC = 11"));
        amb.Impostazioni.RegCassa_NEcr = -1;
        amb.Adesso = [] { return zel::TDateTime{zel::EncodeDate(2026, 3, 10).Val + 0.4}; };
    }
    TAmbienteCassa amb;
    std::vector<std::string> attenzioni;
};

TEST_F(CassaSenzaRegistratore, ACashSaleIsANumberedReceiptThatLowersTheStock) {
    ASSERT_EQ(Valuta("SELECT GIACENZA FROM AAA WHERE ID_AAA = 601"), C("5"));
    TRegCassaModello m(amb);
    m.AggiungiArticolo(601);
    m.AggiungiArticolo(601);
    m.IncassoSingolo(1);
    ASSERT_TRUE(attenzioni.empty()) << attenzioni[0];
    const int id = m.DOCMAST()->ID_DOC;
    ASSERT_GT(id, 0);
    EXPECT_GT(Intero("SELECT NUMDOC FROM DOCMAST WHERE ID_DOC = " + std::to_string(id)), 0);
    EXPECT_EQ(Valuta("SELECT TOTALEFATTURA FROM DOCMAST WHERE ID_DOC = " + std::to_string(id)), C("24.40"));
    EXPECT_EQ(Valuta("SELECT GIACENZA FROM AAA WHERE ID_AAA = 601"), C("3"));
    EXPECT_EQ(Valuta("SELECT SUM(GIACENZA) FROM GIACENZA WHERE ID_AAA = 601"), C("3"));
}

// A document name that is no till's (deleted, or another firm's setting): the
// receipt is not saved with no number, stock or takings, and the cashier is told.
TEST_F(CassaSenzaRegistratore, ATillDocumentThatIsNotOneSavesNothingAndSaysSo) {
    amb.Impostazioni.ID_DocCassa = 9999;
    TRegCassaModello m(amb);
    m.AggiungiArticolo(601);
    m.IncassoSingolo(1);
    EXPECT_EQ(attenzioni, std::vector<std::string>{
                                  "Il registratore di cassa impostato per questa postazione (documento N° 9999) non esiste: "
                                  "lo scontrino non è stato salvato. Sceglierlo in \"Opzioni registratore di cassa\" (\"Cassa\")."});
    EXPECT_EQ(Intero("SELECT COUNT(*) FROM DOCMAST"), 0);
    EXPECT_EQ(m.StatoScontrino(), TStatoScontrino::ssOpen);
    EXPECT_EQ(Valuta("SELECT GIACENZA FROM AAA WHERE ID_AAA = 601"), C("5"));
}

}  // namespace
}  // namespace zelvora
