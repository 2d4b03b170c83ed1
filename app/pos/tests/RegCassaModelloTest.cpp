// The receipt model on a copy of the template company: prices, discounts, codes,
// customers, payments and the save as a numbered type-11 document.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "app/pos/U_RegCassaModello.h"
#include "app/records/testing/Fixture.h"
#include "platform/core/DateTime.h"
#include "testing/TempDir.h"

namespace zelvora {
namespace {

using test::C;

// The text starts at "0", which the first digit replaces, so leading zeros vanish. A second comma
// is ignored, as is a digit after the second decimal; of the "00" key in the last case only one
// zero still fits, giving "100,50".
TEST(TastieraCassa, KeysBuildTheNumberWithAtMostTwoDecimals) {
    const struct {
        std::vector<const char*> tasti;
        const char* atteso;
    } casi[] = {
        {{"0", "0", "5", ",", "5", "0", "7"}, "5,50"},
        {{",", "5"}, "0,5"},
        {{"1", ",", ",", "2"}, "1,2"},
        {{"00"}, "0"},
        {{"1", "00", ",", "5", "00"}, "100,50"},
    };
    for (const auto& c : casi) {
        std::string n = "0";
        for (const char* t : c.tasti) n = TastoNumero(n, t);
        EXPECT_EQ(n, c.atteso);
    }
}

// Item 601 is an ordinary one at 10 net. Items 602 and 603 have seven-digit codes and differ in
// TCOD, which decides whether the scale code carries a weight or a price. Customer 8 has a 10 %
// discount.
class RegCassaTest : public test::RecordTest {
protected:
    void SetUp() override {
        RecordTest::SetUp();
        Esegui({
            "UPDATE OR INSERT INTO AAA (ID_AAA, DES, CODA, CODN, ID_IVA, D, PUNTI) VALUES (601, 'Vino', 'VINO0001', '8000000000017', 7, 0, 2) MATCHING (ID_AAA)",
            "UPDATE OR INSERT INTO LISTINI_AAA (ID_LISTINO, ID_AAA, LISTINO) VALUES (1, 601, 10) MATCHING (ID_LISTINO, ID_AAA)",
            "UPDATE OR INSERT INTO AAA (ID_AAA, DES, CODN, ID_IVA, D, TCOD) VALUES (602, 'Formaggio', '2001234', 7, 0, 1) MATCHING (ID_AAA)",
            "UPDATE OR INSERT INTO AAA (ID_AAA, DES, CODN, ID_IVA, D, TCOD) VALUES (603, 'Frutta', '2005678', 7, 0, 2) MATCHING (ID_AAA)",
            "INSERT INTO CCC (ID_CLI, RAG, CCON, SCONTO, ID_PAG, ID_PAG30, ID_LISTINO, ID_LISTINO2) VALUES (8, 'Bianchi', '3000000008', '10', 1, 0, 1, 0)",
        });
        // The fixture's own member hides the one of the base class, hence the qualified name.
        amb.Documento.Rec = RecordTest::amb;
        amb.Documento.Attenzione = [this](const std::string& t) { attenzioni.push_back(t); };
        // Questions are answered with yes, so no test stops at a confirmation.
        amb.Documento.Domanda = [](const std::string&, const std::string&) { return true; };
        // A fixed clock at 09:05 on 10 March 2026: the time is added as minutes over the 1440 of a
        // day, and ORACONS is checked against it.
        amb.Adesso = [] { return zel::TDateTime{zel::EncodeDate(2026, 3, 10).Val + (9 * 60 + 5) / 1440.0}; };
    }
    TAmbienteCassa amb;
    std::vector<std::string> attenzioni;
};

// Adding the first item creates the head, with -2 as customer as long as none is chosen. Net and
// VAT-inclusive price are kept side by side: 10 x 1.22 = 12.20.
TEST_F(RegCassaTest, ANewHeadAndVatInclusivePrices) {
    TRegCassaModello m(amb);
    m.AggiungiArticolo(601);
    ASSERT_TRUE(m.DOCMAST());
    const TTestaScontrino& t = *m.DOCMAST();
    EXPECT_EQ(t.ID_CLI, -2);
    EXPECT_EQ(t.ID_TIPODOC, 11);
    EXPECT_EQ(t.ID_NOMEDOC, amb.Impostazioni.ID_DocCassa);
    EXPECT_EQ(t.IVAINC, 1);
    EXPECT_EQ(t.ID_IVA, 7);
    EXPECT_EQ(t.CS, "S");
    EXPECT_EQ(t.ORACONS, "09.05");
    EXPECT_EQ(m.StatoScontrino(), TStatoScontrino::ssOpen);
    ASSERT_EQ(m.DOCDET().size(), 1u);
    EXPECT_EQ(m.DOCDET()[0].PREZZO, C("10"));
    EXPECT_EQ(m.DOCDET()[0].PREZZOIVATO, C("12.20"));
    // Entering the VAT-inclusive price works the net one out again, and it must come back to
    // exactly 10, without rounding drift.
    m.CambiaPrezzoIvato(0, C("12.20"));
    EXPECT_EQ(m.DOCDET()[0].PREZZO, C("10"));
    // Two of them with 10+5.
    m.CambiaQuantita(0, C("2"));
    m.CambiaSconto(0, "10+5");
    // The steps are applied one after the other: 0.90 x 0.95 = 0.855, a discount of 14.5 % and not
    // 15. On 24.40 that gives 20.862, rounded to 20.86, and on 20 net 17.10.
    EXPECT_DOUBLE_EQ(m.DOCDET()[0].SCONTOCAL, 14.5);
    EXPECT_EQ(m.DOCDET()[0].IMPORTO, C("20.86"));
    EXPECT_EQ(m.DOCDET()[0].IMPONIBILE, C("17.10"));
    EXPECT_EQ(m.DOCMAST()->TOTALEFATTURA, C("20.86"));
    // Change due.
    m.ImpostaDenaroDato(C("50"));
    // 50 - 20.86 = 29.14.
    EXPECT_EQ(m.DOCMAST()->Resto, C("29.14"));
}

// The search returns false when nothing was added to the receipt. A code of the wrong length is
// also announced, before it is looked up.
TEST_F(RegCassaTest, CodesFindItemsAndCodesCarryWeightOrPrice) {
    TRegCassaModello m(amb);
    EXPECT_FALSE(m.RicercaCodiceAAA("1234"));
    EXPECT_EQ(attenzioni, (std::vector<std::string>{"Dimensioni sbagliate"}));
    // Reading the same code again raises the quantity of the existing line, and the points follow:
    // 3 x 2 = 6.
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(m.RicercaCodiceAAA("8000000000017"));
    ASSERT_EQ(m.DOCDET().size(), 1u);  // cumulated
    EXPECT_EQ(m.DOCDET()[0].QUANTITA, C("3"));
    EXPECT_EQ(m.DOCDET()[0].TOT_PUNTI, C("6"));
    EXPECT_TRUE(m.RicercaCodiceAAA("VINO0001"));  // item code
    EXPECT_EQ(m.DOCDET()[0].QUANTITA, C("4"));
    // The first seven digits find the item, the next five are the value and the last is the check
    // digit. For item 602 (TCOD 1) 00150 is a weight in thousandths, so the quantity is 0.150.
    EXPECT_TRUE(m.RicercaCodiceAAA("2001234001507"));
    ASSERT_EQ(m.DOCDET().size(), 2u);
    EXPECT_EQ(m.DOCDET()[1].QUANTITA, C("0.150"));
    // The same five digits on item 603 (TCOD 2) are a price in cents: one piece at 1.50.
    EXPECT_TRUE(m.RicercaCodiceAAA("2005678001507"));
    ASSERT_EQ(m.DOCDET().size(), 3u);
    EXPECT_EQ(m.DOCDET()[2].QUANTITA, C("1"));
    EXPECT_EQ(m.DOCDET()[2].PREZZOIVATO, C("1.50"));
    EXPECT_FALSE(m.RicercaCodiceAAA("9999999999999"));
}

// Whole euros count, then the weight: 37.80 gives 37 x 2 = 74, where multiplying first would give
// 75.6. The item's own 2 points are not added in this mode, so the line stays at 0.
TEST_F(RegCassaTest, LoyaltyPointsByTheEuroWeight) {
    amb.Impostazioni.ShoppingPlus = true;
    amb.Impostazioni.FPeso = 2;
    TRegCassaModello m(amb);
    m.AggiungiArticolo(601);
    m.CambiaPrezzoIvato(0, C("37.80"));
    EXPECT_EQ(m.DOCMAST()->DOCUMENTO_PUNTI, 74);
    EXPECT_EQ(m.DOCDET()[0].TOT_PUNTI, C("0"));
}

// The prefix CCC is followed by the account number. The item is added before the customer on
// purpose: the discount has to reach the lines already there, and 12.20 less 10 % is 10.98.
TEST_F(RegCassaTest, CustomerByAccountGivesItsDiscountToEveryLine) {
    TRegCassaModello m(amb);
    m.AggiungiArticolo(601);
    EXPECT_TRUE(m.RicercaCodiceCCC("CCC3000000008"));
    EXPECT_EQ(m.DOCMAST()->ID_CLI, 8);
    EXPECT_EQ(m.DOCMAST()->CLIENTE, "Bianchi");
    EXPECT_EQ(m.DOCDET()[0].SCONTO, "10");
    EXPECT_EQ(m.DOCDET()[0].IMPORTO, C("10.98"));
    EXPECT_FALSE(m.RicercaCodiceCCC("CCC3999999999"));
}

// A serial number is sold once its movements add up to nothing: lot 71 has +1 and is available,
// lot 72 has +1 and -1 and is refused with a notice. A card code is the fixed part, five digits
// and a check digit, and the five digits must fall within the range.
TEST_F(RegCassaTest, SerialNumbersAndCardRangesFindTheirItemAndCustomer) {
    Esegui({"INSERT INTO LOTTO (ID_LOTTO, ID_AAA, NSERIE) VALUES (71, 601, 'SN00000001')",
            "INSERT INTO CARICO_DET (ID_CARICO_DET, ID_AAA, ID_LOTTO, QUAN) VALUES (81, 601, 71, 1)",
            "INSERT INTO LOTTO (ID_LOTTO, ID_AAA, NSERIE) VALUES (72, 601, 'SN00000002')",
            "INSERT INTO CARICO_DET (ID_CARICO_DET, ID_AAA, ID_LOTTO, QUAN) VALUES (82, 601, 72, 1)",
            "INSERT INTO CARICO_DET (ID_CARICO_DET, ID_AAA, ID_LOTTO, QUAN) VALUES (83, 601, 72, -1)",
            "INSERT INTO CCC_CODC (ID_CCC_CODC, PARTE_FISSA, DA_N, A_N) VALUES (1, '2900000', 100, 199)",
            "UPDATE CCC SET CODC = '2900000001507', D = 0 WHERE ID_CLI = 8"});
    TRegCassaModello m(amb);
    EXPECT_TRUE(m.RicercaCodiceAAA("SN00000001"));
    ASSERT_EQ(m.DOCDET().size(), 1u);
    EXPECT_EQ(m.DOCDET()[0].ID_LOTTO, 71);
    EXPECT_EQ(m.DOCDET()[0].NSERIE, "SN00000001");
    // A sold serial number leaves the receipt as it was.
    EXPECT_FALSE(m.RicercaCodiceAAA("SN00000002"));
    EXPECT_EQ(attenzioni, (std::vector<std::string>{"Il n° di serie è già stato venduto !"}));
    EXPECT_TRUE(m.RicercaCodiceCCC("2900000001507"));  // card 150 of the range 100-199
    EXPECT_EQ(m.DOCMAST()->ID_CLI, 8);
    EXPECT_FALSE(m.RicercaCodiceCCC("2900000002507"));  // 250: outside every range
}

// One payment settles the whole total. The lines are emptied once the receipt is finished, but the
// head stays, so its ID can still be read to look the document up.
TEST_F(RegCassaTest, CashPaymentSavesANumberedReceiptWithItsPaymentRow) {
    TRegCassaModello m(amb);
    m.AggiungiArticolo(601);
    m.AggiungiArticolo(0);  // an empty line is dropped before payment
    m.IncassoSingolo(1);
    ASSERT_TRUE(attenzioni.empty()) << attenzioni[0];
    EXPECT_TRUE(m.DOCDET().empty());  // no register: handed over at once
    EXPECT_EQ(m.StatoScontrino(), TStatoScontrino::ssClose);
    const int id = m.DOCMAST()->ID_DOC;
    ASSERT_GT(id, 0);
    const std::string d = std::to_string(id);
    EXPECT_EQ(Intero("SELECT ID_TIPODOC FROM DOCMAST WHERE ID_DOC = " + d), 11);
    EXPECT_GT(Intero("SELECT NUMDOC FROM DOCMAST WHERE ID_DOC = " + d), 0);
    EXPECT_EQ(Valuta("SELECT TOTALEFATTURA FROM DOCMAST WHERE ID_DOC = " + d), C("12.20"));
    // Only the real line is stored; the empty one did not get this far.
    EXPECT_EQ(Intero("SELECT COUNT(*) FROM DOCDET WHERE ID_DOC = " + d), 1);
    EXPECT_EQ(Intero("SELECT ID_TIPO_INCASSO FROM DOCMAST_INCASSO WHERE ID_DOC = " + d), 1);
    EXPECT_EQ(Valuta("SELECT CIFRA FROM DOCMAST_INCASSO WHERE ID_DOC = " + d), C("12.20"));
    // The next receipt is a new document with the next number.
    m.AggiungiArticolo(601);
    // The head of the first receipt is closed, so adding an item starts a new one with a number of
    // its own instead of extending the saved document.
    m.IncassoSingolo(1);
    EXPECT_EQ(Intero("SELECT COUNT(*) FROM DOCMAST WHERE ID_TIPODOC = 11"), 2);
    EXPECT_EQ(Intero("SELECT COUNT(DISTINCT NUMDOC) FROM DOCMAST WHERE ID_TIPODOC = 11"), 2);
}

// The payment is made only when the amounts add up exactly to the total. The method returns the
// reason for a refusal and an empty text on success.
TEST_F(RegCassaTest, MultiplePaymentFromResidualToPaid) {
    TRegCassaModello m(amb);
    m.AggiungiArticolo(601);
    m.CambiaPrezzoIvato(0, C("50"));
    m.IncassiMultipli();
    ASSERT_EQ(m.INCASSI().size(), 3u);  // the template's three kinds, descending
    EXPECT_EQ(m.INCASSI()[0].TIPO_INCASSO, "Assegni");
    EXPECT_EQ(m.INCASSI()[1].TIPO_INCASSO, "Carta");
    m.ImpostaCifra(1, C("30"));
    // 50 - 30 = 20 still to be paid.
    EXPECT_EQ(m.Residuo(), C("20"));
    EXPECT_EQ(m.effetuaIncassoMultiplo(), "incasso minore del totale scontrino!");
    // Salda puts the residue on the given row, here the 20 missing.
    m.Salda(0);
    EXPECT_EQ(m.Residuo(), C("0"));
    // With a residue of 0 the row must keep the 30 already entered.
    m.Salda(1);  // nothing left to settle
    EXPECT_EQ(m.INCASSI()[1].CIFRA, C("30"));
    m.ImpostaCifra(1, C("40"));
    // 20 + 40 = 60 exceeds the 50 due, so a larger amount is refused as well, not returned as
    // change.
    EXPECT_EQ(m.effetuaIncassoMultiplo(), "incasso maggiore del totale scontrino!");
    m.ImpostaCifra(1, C("30"));
    EXPECT_EQ(m.effetuaIncassoMultiplo(), "");
    // Only kinds with an amount get a row; the third, left at 0, is not stored.
    EXPECT_EQ(Intero("SELECT COUNT(*) FROM DOCMAST_INCASSO"), 2);
    EXPECT_EQ(Valuta("SELECT SUM(CIFRA) FROM DOCMAST_INCASSO"), C("50"));
}

// A save the database refuses leaves the receipt unsaved and unsent; paying again saves and sends it.
TEST_F(RegCassaTest, AFailedSaveIsNeitherKeptNorSentAndALaterSaveWorks) {
    zel::testing::TempDir dir;
    amb.Impostazioni.RegCassa_NEcr = 6;
    amb.Impostazioni.fileComandiOli = dir.Path().string() + "/oli.txt";
    // The trigger refuses any new document head, so the save fails at its first insert.
    Esegui({"CREATE EXCEPTION E_PROVA_CASSA 'cassa bloccata'",
            "CREATE TRIGGER T_PROVA_CASSA FOR DOCMAST BEFORE INSERT AS BEGIN EXCEPTION E_PROVA_CASSA; END"});
    TRegCassaModello m(amb);
    m.AggiungiArticolo(601);
    m.IncassoSingolo(1);
    // The refusal may come out through either channel, the till's notices or the messages of the
    // record fixture; one of them must speak.
    EXPECT_FALSE(attenzioni.empty() && messaggi.empty());
    // The ID has to be back at 0, since a value above 0 marks a saved receipt and would stop the
    // second attempt.
    EXPECT_EQ(m.DOCMAST()->ID_DOC, 0);
    EXPECT_EQ(m.DOCDET().size(), 1u);  // still the open receipt
    EXPECT_EQ(Intero("SELECT COUNT(*) FROM DOCMAST"), 0);
    std::ifstream f(amb.Impostazioni.fileComandiOli, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    EXPECT_EQ(s.str(), "1029;1\r\n");  // the register's cancel batch, no sale
    // With the obstacle gone the same model is paid again, without entering the item anew.
    Esegui({"DROP TRIGGER T_PROVA_CASSA"});
    attenzioni.clear();
    m.IncassoSingolo(1);
    ASSERT_GT(m.DOCMAST()->ID_DOC, 0);
    // The exchange with the register runs on timers, fired here by hand until both are off. The
    // limit of 50 rounds keeps a link that never settles from hanging the test.
    for (int i = 0; i < 50 && (m.Ecr()->TxTimer.Enabled() || m.Ecr()->RxTimer.Enabled()); ++i)
        m.Ecr()->TxTimer.Enabled() ? m.Ecr()->TxTimer.Scatta() : m.Ecr()->RxTimer.Scatta();
    // With a register set, the lines are emptied only after this exchange, not at once as in the
    // cash test above.
    EXPECT_TRUE(m.DOCDET().empty());
    EXPECT_EQ(Intero("SELECT COUNT(*) FROM DOCMAST WHERE ID_TIPODOC = 11"), 1);
    // Paying the same saved receipt again is refused.
    EXPECT_FALSE(m.Salva());
}

// A receipt is kept only under the workstation's till document with its series:
// otherwise it is refused, saying which setting is missing, and nothing is numbered 0.
TEST_F(RegCassaTest, WithoutItsTillDocumentAReceiptIsRefusedAndNamesTheSetting) {
    Esegui({"INSERT INTO NOMEDOC (ID_NOMEDOC, NOMEDOC, ID_TIPODOC) VALUES (901, 'Cassa banco', 11)"});  // the firm's own till, no series
    const struct {
        int nomedoc;
        const char* avviso;
    } casi[] = {
        {0, "Impostare il registratore di cassa (documento) per questa postazione!"},
        {77, "Il registratore di cassa impostato per questa postazione (documento N° 77) non esiste: lo scontrino non è "
             "stato salvato. Sceglierlo in \"Opzioni registratore di cassa\" (\"Cassa\")."},
        {1, "Il documento \"DDT\" impostato per questa postazione non è un registratore di cassa: lo scontrino non "
            "è stato salvato. Sceglierlo in \"Opzioni registratore di cassa\" (\"Cassa\")."},
        {901, "Il registratore di cassa \"Cassa banco\" non ha una serie numerica: lo scontrino non è stato salvato. "
              "Assegnargliela in \"Impostazioni documenti\"."},
    };
    for (const auto& c : casi) {
        // Set before the model is built, and with a fresh model for each case, so no case sees the
        // receipt of the one before.
        amb.Impostazioni.ID_DocCassa = c.nomedoc;
        attenzioni.clear();
        TRegCassaModello m(amb);
        m.AggiungiArticolo(601);
        m.IncassoSingolo(1);
        // Exactly one notice: the reason is told once, without a second, general message about the
        // failed save.
        EXPECT_EQ(attenzioni, std::vector<std::string>{c.avviso}) << c.nomedoc;
        EXPECT_EQ(m.DOCMAST()->ID_DOC, 0) << c.nomedoc;
        EXPECT_EQ(m.DOCDET().size(), 1u) << c.nomedoc;  // still open, to be paid once it is set
    }
    // None of the attempts left a head behind, not even one without a number.
    EXPECT_EQ(Intero("SELECT COUNT(*) FROM DOCMAST"), 0);
    // The template's till numbers its receipts from 1.
    amb.Impostazioni.ID_DocCassa = 39;
    TRegCassaModello m(amb);
    m.AggiungiArticolo(601);
    m.IncassoSingolo(1);
    // The number is still 1, so the refused attempts did not use up any.
    EXPECT_EQ(Intero("SELECT NUMDOC FROM DOCMAST WHERE ID_NOMEDOC = 39"), 1);
}

}  // namespace
}  // namespace zelvora
