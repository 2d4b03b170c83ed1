// The variant editor's rules: the copies from a parent into its children on a
// template copy, and the price tab's arithmetic by markup and by discount.
#include <gtest/gtest.h>

#include "app/stock/U_GestioneVarianti.h"
#include "app/stock/tests/Fixture.h"

namespace zelvora {
namespace {

using zel::Currency;

// Checks two separate parts of the variant editor. The price tests work in memory: Riga builds
// rows with only a list and a price, and TPrezziVariante derives percentages and prices with VAT,
// then carries each typed value on to the fields that depend on it. Those tests are chains, so
// every step starts from the values the previous one left. The copy tests work on the database,
// where a parent's values are written into its children and read back as one string.
TRigaPrezzoVariante Riga(int listino, const char* L) {
    TRigaPrezzoVariante r;
    r.ID_LISTINO = listino;
    r.LISTINO = Currency::Parse(L);
    return r;
}

TEST(PrezziVariante, ByMarkupAPurchasePriceMovesEveryListAndAPercentageTypedMovesItsOwn) {
    // ACQ 10, list 15 at 22 %: 50 % markup.
    TPrezziVariante p(0, Currency::FromInt(10), Currency::Parse("1.22"), 1, 1, 2, {Riga(1, "15"), Riga(2, "0")});
    // (15 - 10) / 10 is 50 % on the purchase price, and 15 x 1.22 gives the 18.30 with VAT.
    EXPECT_DOUBLE_EQ(p.Righe()[0].Perc, 50);
    EXPECT_EQ(p.Righe()[0].PrezzoIvato, Currency::Parse("18.30"));
    EXPECT_EQ(p.Righe()[1].Prezzo, Currency{}) << "an empty row stays empty";
    p.AcquistoCambiato(Currency::FromInt(12));
    // The percentage is held and the price follows: 12 x 1.5 = 18, and 18 x 1.22 = 21.96.
    EXPECT_EQ(p.Righe()[0].LISTINO, Currency::Parse("18"));
    EXPECT_EQ(p.Righe()[0].PrezzoIvato, Currency::Parse("21.96"));
    EXPECT_EQ(p.Righe()[1].LISTINO, Currency{}) << "no percentage, no price";
    p.PercentualeDigitata(0, 25);
    // 25 % on the purchase price of 12, no longer on the first 10.
    EXPECT_EQ(p.Righe()[0].Prezzo, Currency::Parse("15.00"));
    p.PrezzoIvatoDigitato(0, Currency::Parse("24.40"));
    // 24.40 / 1.22 = 20, and from there the markup is (20 - 12) / 12.
    EXPECT_EQ(p.Righe()[0].LISTINO, Currency::Parse("20"));
    EXPECT_EQ(p.Righe()[0].PrezzoIvato, Currency::Parse("24.40")) << "kept as typed";
    EXPECT_NEAR(p.Righe()[0].Perc, 66.6667, 1e-3);
    p.PrezzoDigitato(0, Currency::Parse("18"));
    EXPECT_DOUBLE_EQ(p.Righe()[0].Perc, 50);
    p.PercentualeDigitata(0, 0);
    // A percentage of 0 means no price: the row is emptied, not set to the purchase price of 12.
    EXPECT_EQ(p.Righe()[0].LISTINO, Currency{});
    EXPECT_EQ(p.Righe()[0].PrezzoIvato, Currency{});
}

TEST(PrezziVariante, ByDiscountANewBasePriceMovesThePurchasePriceAndEveryOtherList) {
    // Base list 1 at 100 over ACQ 60: 40 % off; list 2 at 90: 10 % off the base; list 3 empty.
    TPrezziVariante p(1, Currency::FromInt(60), Currency::Parse("1.10"), 1, 2, 2,
                      {Riga(1, "100"), Riga(2, "90"), Riga(3, "0")});
    // In this mode the base row's percentage is the purchase price's distance from the base, (100
    // - 60) / 100, while other rows measure their own price against the base, (100 - 90) / 100.
    EXPECT_DOUBLE_EQ(p.Righe()[0].Perc, 40);
    EXPECT_DOUBLE_EQ(p.Righe()[1].Perc, 10);
    p.PrezzoDigitato(0, Currency::FromInt(200));
    // The percentages stay and the amounts move: 200 less 40 % is 120, 200 less 10 % is 180, and
    // 180 x 1.10 is 198.
    EXPECT_EQ(p.ACQ(), Currency::FromInt(120));
    EXPECT_EQ(p.Righe()[1].LISTINO, Currency::FromInt(180));
    EXPECT_EQ(p.Righe()[1].PrezzoIvato, Currency::FromInt(198));
    EXPECT_EQ(p.Righe()[2].LISTINO, Currency{});
    p.PercentualeDigitata(0, 50);  // the base row's percentage sets the purchase price
    // 200 less 50 %; the base price itself does not move.
    EXPECT_EQ(p.ACQ(), Currency::FromInt(100));
    p.PercentualeDigitata(1, 20);
    // 20 % off the base of 200, not off the row's former price.
    EXPECT_EQ(p.Righe()[1].LISTINO, Currency::FromInt(160));
    // A new purchase price recomputes only the default list's percentage.
    p.AcquistoCambiato(Currency::FromInt(80));
    // (160 - 80) / 160 is 50 %. The base row would come to 60 % if it were recomputed, but keeps
    // the 50 typed before.
    EXPECT_DOUBLE_EQ(p.Righe()[1].Perc, 50);
    EXPECT_DOUBLE_EQ(p.Righe()[0].Perc, 50);
    EXPECT_EQ(p.Righe()[1].LISTINO, Currency::FromInt(160));
}

// Sets up parent 10 with a shown child and a deleted one. List 905 belongs to a customer, and the
// parent has a price on list 906 for which child 61 has no row, so the tests can tell updating a
// row from adding one. Copia passes 61 as the only child shown, so any change to 62 comes from a
// copy that goes by the parent and not by that list.
class CopieVarianti : public test::StockTest {
protected:
    void SetUp() override {
        StockTest::SetUp();
        // Parent 10 with children 61 (shown) and 62 (deleted); 61 has list 1 only.
        Esegui({"UPDATE AAA SET ID_PADRE = 0, CODA = 'MAGLIA', CODN = '800', ID_MARCA = 4 WHERE ID_AAA = 10",
                "INSERT INTO NOME_LISTINI (ID_LISTINO, LISTINO, CLIENTE) VALUES (905, 'Cliente Rossi', 3)",
                "INSERT INTO AAA (ID_AAA, N, DES, ID_M, ID_PADRE, ACQ, D) VALUES (61, 61, 'Maglia', 1, 10, 2, 0)",
                "INSERT INTO AAA (ID_AAA, N, DES, ID_M, ID_PADRE, ACQ, D) VALUES (62, 62, 'Maglia', 1, 10, 2, 1)",
                "INSERT INTO LISTINI_AAA (ID_LAAA, ID_AAA, ID_LISTINO, LISTINO, PROVV) VALUES (9001, 10, 1, 15, 3)",
                "INSERT INTO NOME_LISTINI (ID_LISTINO, LISTINO, CLIENTE) VALUES (906, 'Ingrosso', 0)",
                "INSERT INTO LISTINI_AAA (ID_LAAA, ID_AAA, ID_LISTINO, LISTINO) VALUES (9002, 10, 906, 14)",
                "INSERT INTO LISTINI_AAA (ID_LAAA, ID_AAA, ID_LISTINO, LISTINO) VALUES (9003, 10, 905, 9)",
                "INSERT INTO LISTINI_AAA (ID_LAAA, ID_AAA, ID_LISTINO, LISTINO) VALUES (9011, 61, 1, 0)",
                "INSERT INTO LISTINI_AAA (ID_LAAA, ID_AAA, ID_LISTINO, LISTINO) VALUES (9012, 61, 905, 1)"});
    }
    void Copia(TCopiaVarianti c, const TTestaVarianti& t = {}) {
        UnitaDiLavoro(dati, [&](zel::db::Transaction& tr) { CopiaNeiFigli(tr, 10, c, t, {61}); });
    }
};

TEST_F(CopieVarianti, HeadAndParentValuesReachEveryChildDeletedOnesIncluded) {
    TTestaVarianti t;
    t.ID_M = 2;
    t.ACQ = Currency::FromInt(9);
    t.SCONTO1 = Currency::FromInt(5);
    t.QUA_1 = Currency::FromInt(10);
    for (TCopiaVarianti c : {TCopiaVarianti::Magazzino, TCopiaVarianti::CodiceNumerico, TCopiaVarianti::CodiceAlfa,
                             TCopiaVarianti::PrezzoAcquisto, TCopiaVarianti::Marca, TCopiaVarianti::Sconti})
        Copia(c, t);
    // Each child reads 2, 800, MAGLIA, 9, 4, 5, 10 run together: warehouse, purchase price,
    // discount and quantity come from the head, codes and brand from the parent row. 62 changes
    // too, though only 61 was passed.
    EXPECT_EQ(Testo("SELECT LIST(ID_M || CODN || CODA || CAST(ACQ AS INTEGER) || ID_MARCA || CAST(SCONTO1 AS INTEGER)"
                    " || CAST(QUA_1 AS INTEGER)) FROM AAA WHERE ID_PADRE = 10"),
              "2800MAGLIA94510,2800MAGLIA94510");
    EXPECT_EQ(Testo("SELECT ID_M || CODA FROM AAA WHERE ID_AAA = 10"), "1MAGLIA") << "the parent keeps its own";
}

TEST_F(CopieVarianti, ListsAreCopiedOnlyOntoRowsTheChildrenHaveAndNeverFromACustomersList) {
    Copia(TCopiaVarianti::Listini);
    // Row 9011 takes price 15 and commission 3. The customer's row 9012 keeps 1 although the
    // parent has 9, and no row appears for list 906.
    EXPECT_EQ(Testo("SELECT LIST(ID_LAAA || ':' || CAST(LISTINO AS INTEGER) || ':' || COALESCE(CAST(PROVV AS INTEGER), 0))"
                    " FROM (SELECT * FROM LISTINI_AAA WHERE ID_AAA IN (61, 62) ORDER BY ID_LAAA)"),
              "9011:15:3,9012:1:0");
}

TEST_F(CopieVarianti, DescriptionsAndTheFirstSupplierGoToTheChildrenShownUpdatedOrAdded) {
    Copia(TCopiaVarianti::Fornitore);
    EXPECT_EQ(Testo("SELECT COUNT(*) FROM AAA_FOR"), "0") << "a parent without suppliers changes nothing";
    Esegui({"INSERT INTO FORN (ID_FOR, RAG, D) VALUES (7, 'Tessuti', 0)",
            "INSERT INTO AAA_FOR (ID_AAA_FOR, ID_AAA, ID_FOR, CODF, ACQ, DATACQ) VALUES (801, 10, 7, 'T-1', 4, '2026-02-01')",
            "INSERT INTO AAA_FOR (ID_AAA_FOR, ID_AAA, ID_FOR, CODF, ACQ) VALUES (802, 61, 7, 'VECCHIO', 1)",
            "INSERT INTO AAA_DES (ID_AAA_DES, ID_AAA, ID_LING, DES, ESTESA) VALUES (701, 10, 1, 'Maglia', 'Cotone')",
            "INSERT INTO AAA_DES (ID_AAA_DES, ID_AAA, ID_LING, DES, ESTESA) VALUES (702, 10, 2, 'Shirt', 'Cotton')",
            "INSERT INTO AAA_DES (ID_AAA_DES, ID_AAA, ID_LING, DES) VALUES (703, 61, 1, 'Vecchia')"});
    Copia(TCopiaVarianti::Fornitore);
    Copia(TCopiaVarianti::DescEstese);
    // The row child 61 already had for supplier 7 is overwritten, not doubled. The query takes in
    // all items but the parent, so a row given to 62 would show up.
    EXPECT_EQ(Testo("SELECT LIST(ID_AAA || ':' || CODF || ':' || CAST(ACQ AS INTEGER) || ':' || DATACQ) FROM AAA_FOR"
                    " WHERE ID_AAA <> 10"),
              "61:T-1:4:2026-02-01");
    // Language 1 existed on the child and is replaced; language 2 did not and is added.
    EXPECT_EQ(Testo("SELECT LIST(ID_LING || ':' || DES || ':' || CAST(ESTESA AS VARCHAR(20))) FROM "
                    "(SELECT * FROM AAA_DES WHERE ID_AAA = 61 ORDER BY ID_LING)"),
              "1:Maglia:Cotone,2:Shirt:Cotton");
    EXPECT_EQ(Testo("SELECT COUNT(*) FROM AAA_DES WHERE ID_AAA = 62 AND ESTESA IS NOT NULL"), "0") << "not shown, not copied";
}

TEST_F(CopieVarianti, AChildAddedInTheEditorStartsWithTheParentsCodesAndItsNonCustomerPrices) {
    TNuovoFiglio n;
    UnitaDiLavoro(dati, [&](zel::db::Transaction& tr) { n = NuovoFiglio(tr, {}, 10, 32, 41, 0); });
    // A key of 0 means the child was not created; the test stops here because the queries below
    // need the key.
    ASSERT_GT(n.ID_AAA, 0) << n.Errore;
    const std::string k = std::to_string(n.ID_AAA);
    EXPECT_EQ(Testo("SELECT CODA || '|' || CODN || '|' || ID_MARCA || '|' || ID_PADRE || '|' || D FROM AAA WHERE ID_AAA = " + k),
              "MAGLIA|800|4|10|0");
    // A new child has no price rows yet, so here they are added, including the one for list 906
    // that the list copy leaves out.
    EXPECT_EQ(Testo("SELECT LIST(ID_LISTINO || ':' || CAST(LISTINO AS INTEGER) || ':' || COALESCE(CAST(PROVV AS INTEGER), 0))"
                    " FROM (SELECT * FROM LISTINI_AAA WHERE ID_AAA = " + k + " ORDER BY ID_LISTINO)"),
              "1:15:3,906:14:0")
        << "not the customer's list";
    // The same combination again is refused with key 0 and a message, not with an exception.
    UnitaDiLavoro(dati, [&](zel::db::Transaction& tr) { n = NuovoFiglio(tr, {}, 10, 32, 41, 0); });
    EXPECT_EQ(n.ID_AAA, 0);
    EXPECT_EQ(n.Errore, "La variante esiste già.");
}

TEST_F(CopieVarianti, APriceTabIsReadWithoutCustomersListsAndWrittenBack) {
    Esegui({"UPDATE AAA SET ID_IVA = 1 WHERE ID_AAA = 61"});
    UnitaDiLavoro(dati, [&](zel::db::Transaction& tr) {
        TPrezziVariante p = TPrezziVariante::Leggi(tr, 61, 1, 1, 2);
        // Child 61 has rows on lists 1 and 905; only the first is read, so index 0 below is row
        // 9011.
        ASSERT_EQ(p.Righe().size(), 1u);
        EXPECT_EQ(p.ACQ(), Currency::FromInt(2));
        p.PercentualeDigitata(0, 50);
        p.Scrivi(tr, 61);
    });
    // The purchase price of 2 plus 50 %, stored in the existing row 9011.
    EXPECT_EQ(Testo("SELECT CAST(LISTINO AS INTEGER) FROM LISTINI_AAA WHERE ID_LAAA = 9011"), "3");
}

}  // namespace
}  // namespace zelvora
