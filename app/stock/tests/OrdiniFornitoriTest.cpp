// The supplier order on a template copy: line prices from list and discount chain,
// the item's prices, the document-name check, and the save that writes header and
// lines together with the number taken from the numbering.
#include "app/stock/U_OrdiniFornitori.h"
#include "app/stock/tests/Fixture.h"

namespace zelvora::test {
namespace {

TEST(PrezzoRigaOrdine, ListPriceLessTheChainRoundedToTheAmountDecimals) {
    struct Caso {
        const char *listino, *prezzo, *sconto, *atteso;
        int decimali;
    } casi[] = {
        {"10", "0", "14.5", "8.55", 2},      // 10+5
        {"0", "7.3", "14.5", "7.3", 2},      // no list price: the price stays
        {"10", "0", "0", "10", 2},
        {"3.33", "0", "50", "1.67", 2},      // 1.665: halves away from zero
        {"3.33", "0", "50", "1.665", 3},
        {"9.99", "0", "33.333", "6.66", 2},  // the percentage counts to 2 decimals
    };
    for (const Caso& c : casi)
        EXPECT_EQ(PrezzoRigaOrdine(C(c.listino), C(c.prezzo), C(c.sconto), c.decimali), C(c.atteso))
            << c.listino << " " << c.sconto;
    // The taxable amount is quantity by unit price, rounded to cents like the price: 3 x 8.55 is
    // exactly 25.65, while 0.5 x 0.05 = 0.025 is a half and goes up to 0.03.
    EXPECT_EQ(ImponibileRigaOrdine(C("3"), C("8.55")), C("25.65"));
    EXPECT_EQ(ImponibileRigaOrdine(C("0.5"), C("0.05")), C("0.03"));
}

// Supplier 7 and its price records are added to the items of the base fixture. The name and the
// number of the order are read from the template rather than fixed here.
class OrdiniFornitori : public StockTest {
protected:
    void SetUp() override {
        StockTest::SetUp();
        // Supplier 7 has a record for both items but a price for item 11 alone. The 0 on item 10
        // is what sends its order line back to the item's own purchase price.
        Esegui({"INSERT INTO FORN (ID_FOR, RAG, ID_PAG) VALUES (7, 'Ferramenta Srl', 1)",
                "INSERT INTO AAA_FOR (ID_AAA_FOR, ID_AAA, ID_FOR, CODF, ACQ, DATACQ) VALUES (70, 11, 7, 'B-11', 1.5, '2026-01-10')",
                "INSERT INTO AAA_FOR (ID_AAA_FOR, ID_AAA, ID_FOR, CODF, ACQ, DATACQ) VALUES (71, 10, 7, 'V-10', 0, '2026-01-10')"});
        // The lowest ID among the type 8 names whose series is above 0. The replacement test
        // expects the order to pick this same name, so the condition and the sort both matter.
        nomedoc = static_cast<int>(Intero("SELECT FIRST 1 N.ID_NOMEDOC FROM NOMEDOC N JOIN NUMERAZIONE U ON U.ID_NUM = "
                                          "N.ID_NUM WHERE N.ID_TIPODOC = 8 AND U.NUM > 0 ORDER BY N.ID_NOMEDOC"));
        ASSERT_GT(nomedoc, 0);
    }
    // NUM holds the number the next order will get, not the last one used, so a saved order
    // carries the value read before it and leaves the series one higher.
    std::int64_t Numero() {
        return Intero("SELECT U.NUM FROM NOMEDOC N JOIN NUMERAZIONE U ON U.ID_NUM = N.ID_NUM WHERE N.ID_NOMEDOC = " +
                      std::to_string(nomedoc));
    }
    int nomedoc = 0;
};

TEST_F(OrdiniFornitori, ANewOrderTakesItsNumberAtTheSaveWithItsLines) {
    const std::int64_t n = Numero();
    TOrdineFornitore o(amb);
    o.Nuovo(zel::EncodeDate(2026, 4, 1), nomedoc);
    EXPECT_EQ(o.Testata().NUMORD, n);  // a preview: nothing taken yet
    o.CambiaFornitore(7);
    EXPECT_EQ(o.Testata().FOR_RAG, "Ferramenta Srl");
    EXPECT_EQ(o.Testata().ID_PAG, 1);
    o.NuovaRiga();
    // Lines are addressed by their position from 0, in the order they were added.
    o.ScegliArticolo(0, 10);
    o.CambiaQuantita(0, C("5"));
    o.NuovaRiga();
    o.ScegliArticolo(1, 11);
    o.CambiaQuantita(1, C("3"));
    // The list price replaces the 1.5 that comes from the supplier's record: 10 x 0.90 x 0.95 =
    // 8.55, which is one discount of 14.5 percent.
    o.CambiaListino(1, C("10"));
    o.CambiaSconto(1, "10+5");
    EXPECT_EQ(Numero(), n);
    EXPECT_EQ(Intero("SELECT COUNT(*) FROM ORDFDET"), 0);  // nothing written before the save
    ASSERT_EQ(o.Salva(), TEsitoSalvaOrdine::Salvato);
    const std::string id = std::to_string(o.Testata().ID_ORD);
    EXPECT_EQ(Intero("SELECT NUMORD FROM ORDF WHERE ID_ORD = " + id), n);
    EXPECT_EQ(Numero(), n + 1);
    EXPECT_EQ(Valuta("SELECT ORD_FOR FROM AAA WHERE ID_AAA = 10"), C("5"));
    EXPECT_EQ(Valuta("SELECT ORD_FOR FROM AAA WHERE ID_AAA = 11"), C("3"));
    // Item 10: no price from the supplier, its purchase price; item 11: list less chain.
    EXPECT_EQ(Valuta("SELECT PREZZO FROM ORDFDET WHERE ID_AAA = 10"), C("2"));
    EXPECT_EQ(Valuta("SELECT SCONTOCAL FROM ORDFDET WHERE ID_AAA = 11"), C("14.5"));
    EXPECT_EQ(Valuta("SELECT PREZZO FROM ORDFDET WHERE ID_AAA = 11"), C("8.55"));
    EXPECT_EQ(Valuta("SELECT IMPONIBILE FROM ORDFDET WHERE ID_AAA = 11"), C("25.65"));
    // 5 x 2 for item 10 plus 3 x 8.55 for item 11: 10 + 25.65 = 35.65.
    EXPECT_EQ(Valuta("SELECT TOTORD FROM ORDF WHERE ID_ORD = " + id), C("35.65"));
    EXPECT_EQ(Intero("SELECT ID_AAA_FOR FROM ORDFDET WHERE ID_AAA = 11"), 70);

    // Edited: 5 -> 3 lowers the item's quantity on order by 2; a deleted line by its own.
    TOrdineFornitore e(amb);
    // A second object reads the order back, so the edits start from what was stored and not from
    // what the first object still holds.
    e.Apri(o.Testata().ID_ORD);
    ASSERT_EQ(e.Righe().size(), 2u);
    e.CambiaQuantita(0, C("3"));
    e.CancellaRiga(1);
    ASSERT_EQ(e.Salva(), TEsitoSalvaOrdine::Salvato);
    EXPECT_EQ(Valuta("SELECT ORD_FOR FROM AAA WHERE ID_AAA = 10"), C("3"));
    EXPECT_EQ(Valuta("SELECT ORD_FOR FROM AAA WHERE ID_AAA = 11"), C("0"));
    EXPECT_EQ(Intero("SELECT NUMORD FROM ORDF WHERE ID_ORD = " + id), n);  // a saved order keeps its number
    EXPECT_EQ(Numero(), n + 1);
    // Deleting needs no save after it: header and remaining line go at once, and the 3 still on
    // order for item 10 goes with them.
    e.Cancella();
    EXPECT_EQ(Intero("SELECT COUNT(*) FROM ORDF"), 0);
    EXPECT_EQ(Valuta("SELECT ORD_FOR FROM AAA WHERE ID_AAA = 10"), C("0"));
}

TEST_F(OrdiniFornitori, ANewOrderWithoutSupplierOrLinesLeavesNothingAndTakesNoNumber) {
    const std::int64_t n = Numero();
    TOrdineFornitore o(amb);
    o.Nuovo(zel::EncodeDate(2026, 4, 1), nomedoc);
    o.NuovaRiga();
    o.ScegliArticolo(0, 10);
    o.CambiaQuantita(0, C("5"));
    EXPECT_EQ(o.Salva(), TEsitoSalvaOrdine::Scartato);
    // The same object starts over, and the line entered above must not survive. If it did,
    // supplier 7 plus that line would make a complete order and the save below would write it.
    o.Nuovo(zel::EncodeDate(2026, 4, 1), nomedoc);
    o.CambiaFornitore(7);
    EXPECT_EQ(o.Salva(), TEsitoSalvaOrdine::Scartato);
    // A new order is dropped silently. The warnings belong to an order already stored, as the next
    // test shows.
    EXPECT_TRUE(avvisi.empty());
    EXPECT_EQ(Intero("SELECT COUNT(*) FROM ORDF"), 0);
    EXPECT_EQ(Intero("SELECT COUNT(*) FROM ORDFDET"), 0);
    EXPECT_EQ(Valuta("SELECT ORD_FOR FROM AAA WHERE ID_AAA = 10"), C("0"));
    EXPECT_EQ(Numero(), n);
}

TEST_F(OrdiniFornitori, ASavedOrderWithoutSupplierOrLinesIsRefusedWithItsWarning) {
    TOrdineFornitore o(amb);
    o.Nuovo(zel::EncodeDate(2026, 4, 1), nomedoc);
    o.CambiaFornitore(7);
    o.NuovaRiga();
    o.ScegliArticolo(0, 11);
    o.CambiaQuantita(0, C("2"));
    ASSERT_EQ(o.Salva(), TEsitoSalvaOrdine::Salvato);
    EXPECT_EQ(o.Righe()[0].PREZZO, C("1.5"));  // the last purchase price from this supplier
    o.CambiaFornitore(0);
    EXPECT_EQ(o.Salva(), TEsitoSalvaOrdine::Annullato);
    // The supplier is put back so that the next refusal has a single cause, the missing lines.
    o.CambiaFornitore(7);
    o.CancellaRiga(0);
    EXPECT_EQ(o.Salva(), TEsitoSalvaOrdine::Annullato);
    EXPECT_EQ(avvisi, (std::vector<std::string>{"Impossibile salvare l'ordine perchè manca il fornitore",
                                                "Impossibile salvare l'ordine perchè non è stato ordinato niente"}));
    // The line was removed from the object but the refused save did not reach the table, so the
    // stored order still has its row.
    EXPECT_EQ(Intero("SELECT COUNT(*) FROM ORDFDET"), 1);
}

TEST_F(OrdiniFornitori, ADocumentNameNotForSupplierOrdersIsReplacedByOneThatIs) {
    const int fattura = static_cast<int>(Intero("SELECT FIRST 1 ID_NOMEDOC FROM NOMEDOC WHERE ID_TIPODOC <> 8 ORDER BY ID_NOMEDOC"));
    TOrdineFornitore o(amb);
    o.Nuovo(zel::EncodeDate(2026, 4, 1), nomedoc);
    const auto a = o.CambiaNomeDocumento(fattura);
    EXPECT_EQ(a, (std::vector<std::string>{"Il documento scelto non è fatto per l'ordine a fornitore ne propongo un altro"}));
    EXPECT_EQ(o.Testata().ID_NOMEDOC, nomedoc);
    // The number shown follows the replacement name, so it is again the preview of that name's
    // series.
    EXPECT_EQ(o.Testata().NUMORD, Numero());
    // With no name for supplier orders left, both warnings and the chosen name stays.
    Esegui({"UPDATE NUMERAZIONE SET NUM = 0 WHERE ID_NUM IN (SELECT ID_NUM FROM NOMEDOC WHERE ID_TIPODOC = 8)"});
    // A series at 0 makes a name unusable for new orders, so there is nothing to propose. The
    // warnings are returned to the caller in the order they arise.
    const auto b = o.CambiaNomeDocumento(fattura);
    EXPECT_EQ(b, (std::vector<std::string>{
                     "Il documento scelto non è fatto per l'ordine a fornitore ne propongo un altro",
                     "Controllare i documenti per l'ordine fornitore e inserirne almeno uno con serie numerica > 0"}));
    // The header keeps the name just asked for and does not fall back to the valid one it held
    // before the call.
    EXPECT_EQ(o.Testata().ID_NOMEDOC, fattura);
}

}  // namespace
}  // namespace zelvora::test
