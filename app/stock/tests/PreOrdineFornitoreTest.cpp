// The reorder proposal on a template copy: the quantities on order realigned
// before the proposal, the quantity proposed from availability, minimum and
// reorder quantity, and one order per chosen supplier with its number taken only
// when there is something to order.
#include "app/stock/U_PreOrdineFornitore.h"
#include "app/stock/tests/Fixture.h"

namespace zelvora::test {
namespace {

class PreOrdineFornitore : public StockTest {
protected:
    void SetUp() override {
        StockTest::SetUp();
        Esegui({"INSERT INTO FORN (ID_FOR, RAG, ID_PAG) VALUES (7, 'Ferramenta Srl', 1)",
                "INSERT INTO FORN (ID_FOR, RAG) VALUES (8, 'Altro Srl')",
                // item 10: stock 2, 1 on order from a supplier, 4 on a customer's order
                "UPDATE AAA SET FOR_PRE = 7, GIACENZA = 2, SCORTA = 5, RIORD = 3, EVAS = 0 WHERE ID_AAA = 10",
                "UPDATE AAA SET FOR_PRE = 7, SCORTA = 5, RIORD = 10, EVAS = 7 WHERE ID_AAA = 11",
                "INSERT INTO ORDF (ID_ORD, ID_FOR, NUMORD, DAT, FLAG, DIRET) VALUES (900, 8, 1, '2026-01-01', 0, 0)",
                "INSERT INTO ORDFDET (ID_ORDFDET, ID_ORD, ID_AAA, QUAN, RICEVUTA, CP) VALUES (901, 900, 10, 1, 0, 0)",
                "INSERT INTO DOCMAST (ID_DOC, ID_TIPODOC, CS) VALUES (500, 6, 'OC')",
                "INSERT INTO DOCDET (ID_DOCDET, ID_DOC, ID_AAA, CS, QUANTITA, QLORDA) VALUES (501, 500, 10, 'OC', 4, 0)",
                // figures gone out of step: the proposal realigns them first
                "UPDATE AAA SET ORD_FOR = 9, ORD_CLI = 0 WHERE ID_AAA = 10"});
        nomedoc = static_cast<int>(Intero("SELECT FIRST 1 N.ID_NOMEDOC FROM NOMEDOC N JOIN NUMERAZIONE U ON U.ID_NUM = "
                                          "N.ID_NUM WHERE N.ID_TIPODOC = 8 AND U.NUM > 0 ORDER BY N.ID_NOMEDOC"));
        ASSERT_GT(nomedoc, 0);
    }
    std::int64_t Numero() {
        return Intero("SELECT U.NUM FROM NOMEDOC N JOIN NUMERAZIONE U ON U.ID_NUM = N.ID_NUM WHERE N.ID_NOMEDOC = " +
                      std::to_string(nomedoc));
    }
    // The position of supplier ID_FOR in the proposal.
    std::size_t Fornitore(TPreOrdineFornitore& p, int id) {
        for (std::size_t i = 0; i < p.Fornitori().size(); ++i)
            if (p.Fornitori()[i].ID_FOR == id) return i;
        ADD_FAILURE() << "fornitore " << id << " non proposto";
        return 0;
    }
    int nomedoc = 0;
    const zel::TDateTime oggi = zel::EncodeDate(2026, 5, 4);
};

TEST_F(PreOrdineFornitore, BelowTheMinimumTheLargerOfShortfallAndReorderQuantityIsOrderedDeliveredAfterEvas) {
    TPreOrdineFornitore p(amb);
    EXPECT_TRUE(p.Apri().empty());
    ASSERT_EQ(p.Fornitori().size(), 1u);  // supplier 8 has no item of its own to reorder
    const std::size_t f = Fornitore(p, 7);
    auto& a = p.Articoli(f);
    ASSERT_EQ(a.size(), 2u);
    const auto& vite = a[0].ID_AAA == 10 ? a[0] : a[1];
    const auto& bullone = a[0].ID_AAA == 10 ? a[1] : a[0];
    EXPECT_EQ(vite.GIACENZA, C("2"));
    EXPECT_EQ(vite.ORD_FOR, C("1"));
    EXPECT_EQ(vite.ORD_CLI, C("4"));
    EXPECT_EQ(vite.DA_ORDINARE, C("6"));     // available 2 + 1 - 4 = -1: 5 - (-1) = 6 beats 3
    EXPECT_EQ(bullone.DA_ORDINARE, C("10"));  // short by 5: the reorder quantity 10 wins

    const std::int64_t n = Numero();
    p.Scegli(f, true);
    const TEsitoPreOrdine e = p.Genera(oggi, nomedoc, 0);
    EXPECT_TRUE(e.Errori.empty()) << e.Errori.front();
    ASSERT_EQ(e.Ordini.size(), 1u);
    EXPECT_EQ(e.PrimoOrdine, e.Ordini[0]);
    const std::string id = std::to_string(e.PrimoOrdine);
    EXPECT_EQ(Intero("SELECT NUMORD FROM ORDF WHERE ID_ORD = " + id), n);
    EXPECT_EQ(Numero(), n + 1);
    EXPECT_EQ(Intero("SELECT ID_FOR FROM ORDF WHERE ID_ORD = " + id), 7);
    EXPECT_EQ(Intero("SELECT ID_PAG FROM ORDF WHERE ID_ORD = " + id), 1);
    EXPECT_EQ(Intero("SELECT COUNT(*) FROM ORDF WHERE ID_ORD = " + id + " AND DAT = '2026-05-04'"), 1);
    EXPECT_EQ(Valuta("SELECT TOTORD FROM ORDF WHERE ID_ORD = " + id), C("22"));  // 6 x 2 + 10 x 1
    EXPECT_EQ(Valuta("SELECT QUAN FROM ORDFDET WHERE ID_ORD = " + id + " AND ID_AAA = 10"), C("6"));
    EXPECT_EQ(Valuta("SELECT PREZZO FROM ORDFDET WHERE ID_ORD = " + id + " AND ID_AAA = 10"), C("2"));
    // EVAS 0: delivery today; 7: a week later.
    EXPECT_EQ(Intero("SELECT COUNT(*) FROM ORDFDET WHERE ID_ORD = " + id + " AND ID_AAA = 10 AND DATACON = '2026-05-04'"), 1);
    EXPECT_EQ(Intero("SELECT COUNT(*) FROM ORDFDET WHERE ID_ORD = " + id + " AND ID_AAA = 11 AND DATACON = '2026-05-11'"), 1);
    EXPECT_EQ(Valuta("SELECT ORD_FOR FROM AAA WHERE ID_AAA = 10"), C("7"));
    EXPECT_EQ(Valuta("SELECT ORD_FOR FROM AAA WHERE ID_AAA = 11"), C("10"));
}

TEST_F(PreOrdineFornitore, NothingToOrderWritesNoOrderAndTakesNoNumberAFailedOrderIsReported) {
    // Supplier 9 has no name: its order cannot be saved.
    Esegui({"INSERT INTO FORN (ID_FOR, RAG) VALUES (9, '')",
            "INSERT INTO AAA (ID_AAA, N, DES, ID_M, ID_PADRE, ACQ, D, FOR_PRE, SCORTA) VALUES (12, 12, 'Dado', 1, -1, 1, 0, 9, 2)"});
    TPreOrdineFornitore p(amb);
    p.Apri();
    const std::size_t f = Fornitore(p, 7), g = Fornitore(p, 9);
    const std::int64_t n = Numero();
    const std::int64_t ordini = Intero("SELECT COUNT(*) FROM ORDF");
    p.Scegli(f, true);
    for (auto& a : p.Articoli(f)) a.ORDINA = 0;  // N = 0
    EXPECT_EQ(p.N(f), 0);
    TEsitoPreOrdine e = p.Genera(oggi, nomedoc, 0);
    EXPECT_TRUE(e.Ordini.empty());
    EXPECT_EQ(e.PrimoOrdine, 0);
    EXPECT_EQ(Numero(), n);
    EXPECT_EQ(Intero("SELECT COUNT(*) FROM ORDF"), ordini);

    // Ticked again: all its items are; a ticked item without quantity gets no line.
    p.Scegli(f, false);
    EXPECT_TRUE(p.Scelti().empty());
    p.Scegli(g, true);
    p.Scegli(f, true);
    EXPECT_EQ(p.N(f), 2);
    p.Articoli(f)[1].DA_ORDINARE = C("0");
    e = p.Genera(oggi, nomedoc, 0);
    ASSERT_EQ(e.Errori.size(), 1u);
    EXPECT_NE(e.Errori[0].find("non scritto"), std::string::npos) << e.Errori[0];
    ASSERT_EQ(e.Ordini.size(), 1u);  // supplier 7's order is written all the same
    EXPECT_EQ(Intero("SELECT COUNT(*) FROM ORDFDET WHERE ID_ORD = " + std::to_string(e.Ordini[0])), 1);
    EXPECT_EQ(Intero("SELECT COUNT(*) FROM ORDF WHERE ID_FOR = 9"), 0);
    EXPECT_EQ(Numero(), n + 1);  // only the order written took a number
}

}  // namespace
}  // namespace zelvora::test
