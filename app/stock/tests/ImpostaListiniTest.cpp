// Price lists in bulk on a template copy: the lists' flags and deletion, rows for
// many items, raises and fills, the review after a new purchase price, category
// commissions.
#include <gtest/gtest.h>

#include "app/stock/U_ImpostaListini.h"
#include "app/stock/tests/Fixture.h"

namespace {

using zelvora::test::C;

// Each test starts from the same lists, customers, categories and items, adds its prices with
// Prezzi, and changes them through Lavoro. The checks placed after a Lavoro call read what that
// unit of work left behind. CLIENTE is -1 on a general list and holds the customer's key on list
// 7. The two customers hold lists 2 and 3 in opposite order, so a change to either of their list
// columns can be told apart.
class ImpostaListini : public zelvora::test::StockTest {
protected:
    void SetUp() override {
        StockTest::SetUp();
        // Lists 1 (default, official), 2, 3 (default); a customer's list 7.
        // Categories: Ferramenta 1 with Viti 2 under it. Items: 10 (cat 1, supplier
        // 5, ACQ 2), 11 (cat 2, ACQ 1), 12 deleted (cat 1, supplier 5, ACQ 4).
        Esegui({"DELETE FROM LISTINI_AAA", "DELETE FROM NOME_LISTINI",
                "INSERT INTO NOME_LISTINI (ID_LISTINO, LISTINO, CASSA, ECOM, CLIENTE, ACQ, PREDEFINITO) "
                "VALUES (1, 'Base', 1, 1, -1, 1, 1)",
                "INSERT INTO NOME_LISTINI (ID_LISTINO, LISTINO, CASSA, ECOM, CLIENTE, ACQ, PREDEFINITO) "
                "VALUES (2, 'Ingrosso', 0, 0, -1, 0, 0)",
                "INSERT INTO NOME_LISTINI (ID_LISTINO, LISTINO, CASSA, ECOM, CLIENTE, ACQ, PREDEFINITO) "
                "VALUES (3, 'Negozio', 0, 0, -1, 0, 1)",
                "INSERT INTO NOME_LISTINI (ID_LISTINO, LISTINO, CASSA, ECOM, CLIENTE, ACQ, PREDEFINITO) "
                "VALUES (7, 'Lis. Rossi', 0, 0, 4, 0, 1)",
                "INSERT INTO CCC (ID_CLI, RAG, ID_LISTINO, ID_LISTINO2) VALUES (4, 'Rossi', 2, 3)",
                "INSERT INTO CCC (ID_CLI, RAG, ID_LISTINO, ID_LISTINO2) VALUES (5, 'Verdi', 3, 2)",
                "INSERT INTO CAT (ID_CAT, PADRE) VALUES (1, -1)", "INSERT INTO CAT (ID_CAT, PADRE) VALUES (2, 1)",
                "INSERT INTO FORN (ID_FOR, RAG, D) VALUES (5, 'Minuterie', 0)",
                "UPDATE AAA SET ID_CAT = 1, FOR_PRE = 5 WHERE ID_AAA = 10",
                "UPDATE AAA SET ID_CAT = 2, FOR_PRE = 0 WHERE ID_AAA = 11",
                "INSERT INTO AAA (ID_AAA, N, DES, ID_M, ID_PADRE, ACQ, D, ID_CAT, FOR_PRE) "
                "VALUES (12, 12, 'Chiodo', 1, -1, 4, 1, 1, 5)"});
    }
    // One call is one unit of work: an exception thrown inside f undoes everything f wrote and
    // then reaches the test.
    void Lavoro(const std::function<void(zel::db::Transaction&)>& f) { zelvora::UnitaDiLavoro(dati, f); }
    // Each entry is item, list, price. The price is text pasted into the SQL, so a value such as
    // 5.555 arrives exactly, without passing through a floating-point number.
    void Prezzi(std::initializer_list<std::tuple<int, int, const char*>> righe) {
        std::vector<std::string> sql;
        for (auto [a, l, p] : righe)
            sql.push_back("INSERT INTO LISTINI_AAA (ID_AAA, ID_LISTINO, LISTINO) VALUES (" + std::to_string(a) + ", " +
                          std::to_string(l) + ", " + p + ")");
        Esegui(sql);
    }
    zel::Currency Prezzo(int a, int l) {
        return Valuta("SELECT LISTINO FROM LISTINI_AAA WHERE ID_AAA = " + std::to_string(a) +
                      " AND ID_LISTINO = " + std::to_string(l));
    }
    zel::Currency Acq(int a) { return Valuta("SELECT ACQ FROM AAA WHERE ID_AAA = " + std::to_string(a)); }
    std::int64_t Righe(int l) { return Intero("SELECT COUNT(*) FROM LISTINI_AAA WHERE ID_LISTINO = " + std::to_string(l)); }
};

TEST_F(ImpostaListini, FlagsAreExclusiveAndANewListGetsAKeyAndNoCustomer) {
    zelvora::TNomeListino nuovo;
    nuovo.LISTINO = "Fiera";
    // 0 is no customer's key here; the save is expected to store it as -1, the mark of a general
    // list.
    nuovo.CLIENTE = 0;
    Lavoro([&](zel::db::Transaction& tr) { zelvora::SalvaNomeListino(tr, nuovo); });
    // The save writes the new key back into the object passed to it, so the key can be used in the
    // queries that follow.
    EXPECT_GT(nuovo.ID_LISTINO, 0);
    EXPECT_EQ(Intero("SELECT CLIENTE FROM NOME_LISTINI WHERE ID_LISTINO = " + std::to_string(nuovo.ID_LISTINO)), -1);

    Lavoro([&](zel::db::Transaction& tr) {
        auto l = zelvora::NomiListini(tr, false);
        ASSERT_EQ(l.size(), 4u) << "the customer's list 7 is not shown";
        // The lists come in key order, so index 2 is list 3. Setting ACQ and CASSA here must clear
        // both on list 1, while ECOM, left unset on list 3, stays with list 1.
        l[2].ACQ = true;  // list 3 becomes the official list
        l[2].CASSA = true;
        zelvora::SalvaNomeListino(tr, l[2]);
    });
    EXPECT_EQ(Intero("SELECT ACQ FROM NOME_LISTINI WHERE ID_LISTINO = 1"), 0);
    EXPECT_EQ(Intero("SELECT CASSA FROM NOME_LISTINI WHERE ID_LISTINO = 1"), 0);
    EXPECT_EQ(Intero("SELECT ECOM FROM NOME_LISTINI WHERE ID_LISTINO = 1"), 1) << "a flag not set stays elsewhere";
    // Each flag is 0 or 1, so a sum of 2 means both are set.
    EXPECT_EQ(Intero("SELECT ACQ + CASSA FROM NOME_LISTINI WHERE ID_LISTINO = 3"), 2);
}

TEST_F(ImpostaListini, TheDefaultListStaysAnotherTakesItsRowsAndHandsItsCustomersToTheDefault) {
    Prezzi({{10, 2, "5"}, {11, 2, "6"}, {10, 3, "7"}});
    Lavoro([&](zel::db::Transaction& tr) {
        // The last argument is the list that takes over the customers. List 1 is refused as a
        // result value, not an exception, so the same unit of work can go on to delete list 2.
        EXPECT_EQ(zelvora::CancellaNomeListino(tr, 1, 1), zelvora::TEsitoCancellaListino::Predefinito);
        EXPECT_EQ(zelvora::CancellaNomeListino(tr, 2, 1), zelvora::TEsitoCancellaListino::Cancellato);
    });
    // One row left of the two: list 1 is still there and list 2 is gone.
    EXPECT_EQ(Intero("SELECT COUNT(*) FROM NOME_LISTINI WHERE ID_LISTINO IN (1, 2)"), 1);
    EXPECT_EQ(Righe(2), 0);
    EXPECT_EQ(Righe(3), 1);
    // Both list columns are packed into one number. Customer 4 had lists 2 and 3 and now has 1 and
    // 3, so 13; customer 5 had 3 and 2 and now has 3 and 1, so 31. The column that did not name
    // list 2 is untouched.
    EXPECT_EQ(Intero("SELECT ID_LISTINO * 10 + ID_LISTINO2 FROM CCC WHERE ID_CLI = 4"), 13);
    EXPECT_EQ(Intero("SELECT ID_LISTINO * 10 + ID_LISTINO2 FROM CCC WHERE ID_CLI = 5"), 31);
}

TEST_F(ImpostaListini, RowsForManyItemsAreAddedOnceAndCategoriesDoNotTakeTheirSubcategories) {
    Prezzi({{10, 3, "9"}});
    std::vector<std::pair<int, int>> passi;
    int aggiunte = 0;
    Lavoro([&](zel::db::Transaction& tr) {
        const auto art = zelvora::ArticoliDelleCategorie(tr, {1});
        EXPECT_EQ(art, (std::vector<int>{10, 12})) << "live and deleted, not Viti's item 11";
        // Two items by two lists make four pairs; item 10 already has its row in list 3, so three
        // rows are added. The callback gets the step reached and the total.
        aggiunte = zelvora::AggiungiRigheListini(tr, art, {3, 2},
                                                 [&](int p, int m) { passi.emplace_back(p, m); });
    });
    EXPECT_EQ(aggiunte, 3) << "item 10 had its row in list 3";
    EXPECT_EQ((passi), (std::vector<std::pair<int, int>>{{1, 2}, {2, 2}}));
    EXPECT_EQ(Prezzo(10, 3), C("9")) << "an existing row keeps its price";
    // Added rows start at price 0, so item 12 has one such row in each of the two lists.
    EXPECT_EQ(Intero("SELECT COUNT(*) FROM LISTINI_AAA WHERE LISTINO = 0 AND ID_AAA = 12"), 2);
    Lavoro([&](zel::db::Transaction& tr) {
        // The same call again finds all four rows in place and adds none. The progress callback
        // can be left out.
        EXPECT_EQ(zelvora::AggiungiRigheListini(tr, zelvora::ArticoliDelleCategorie(tr, {1}), {3, 2}), 0);
        EXPECT_EQ(zelvora::ArticoliDelFornitore(tr, 5), (std::vector<int>{10})) << "live items only";
        EXPECT_TRUE(zelvora::ArticoliDelFornitore(tr, 99).empty());
        EXPECT_EQ(zelvora::TuttiGliArticoli(tr).size(), 3u);
    });
}

TEST_F(ImpostaListini, APurchaseRaiseTakesTheLiveItemsOfTheCategoryItselfAndOptionallyTheirPrices) {
    Prezzi({{10, 1, "5"}, {10, 2, "3"}, {11, 1, "8"}, {12, 1, "10"}});
    // The factor is 1 + percentage / 100, so a negative percentage gives a cut: -5 becomes 0.95.
    EXPECT_EQ(zelvora::FattoreRicarico(C("10")), C("1.1"));
    EXPECT_EQ(zelvora::FattoreRicarico(C("-5")), C("0.95"));
    Lavoro([&](zel::db::Transaction& tr) {
        // The filter is supplier, then category, with 0 for no limit. Category 1 holds item 10 and
        // the deleted item 12, so one item is raised, together with its rows in lists 1 and 2.
        const auto e = zelvora::AggiornaAcquisto(tr, C("1.1"), {0, 1}, true);
        EXPECT_EQ(e.Articoli, 1u);
        EXPECT_EQ(e.Righe, 2u);
    });
    EXPECT_EQ(Acq(10), C("2.2"));
    EXPECT_EQ(Prezzo(10, 1), C("5.5"));
    EXPECT_EQ(Prezzo(10, 2), C("3.3"));
    EXPECT_EQ(Acq(11), C("1")) << "a subcategory's item";
    EXPECT_EQ(Acq(12), C("4")) << "a deleted item";
    EXPECT_EQ(Prezzo(12, 1), C("10"));
    // An empty filter reaches the live items of both categories. Raises build on each other: item
    // 10 goes from 2 to 2.2 and now to 2.42.
    Lavoro([&](zel::db::Transaction& tr) { zelvora::AggiornaAcquisto(tr, C("1.1"), {}, false); });
    EXPECT_EQ(Acq(10), C("2.42"));
    EXPECT_EQ(Acq(11), C("1.1"));
    EXPECT_EQ(Prezzo(10, 1), C("5.5")) << "purchase prices only";
}

TEST_F(ImpostaListini, AFailedListRaiseKeepsThePurchasePricesToo) {
    Prezzi({{10, 1, "5"}});
    Esegui({"CREATE EXCEPTION E_PROVA_LISTINI 'rifiutato'"});
    // The trigger refuses updates but not inserts, and it sits on the price rows alone. The
    // purchase prices can therefore be written before the list statement fails, which is the case
    // to be undone.
    Esegui({"CREATE TRIGGER T_PROVA_LISTINI FOR LISTINI_AAA BEFORE UPDATE AS BEGIN EXCEPTION E_PROVA_LISTINI; END"});
    bool listini = false;
    try {
        Lavoro([&](zel::db::Transaction& tr) { zelvora::AggiornaAcquisto(tr, C("1.1"), {}, true); });
        ADD_FAILURE() << "the refused update reached no error";
    } catch (const zelvora::EAggiornaAcquisto& e) {
        // Listini tells which of the two statements failed. The handler stands outside Lavoro, so
        // the rollback is over by the time the prices are read again.
        listini = e.Listini;
    }
    EXPECT_TRUE(listini) << "the list statement failed";
    EXPECT_EQ(Acq(10), C("2")) << "the purchase prices went back with it";
    EXPECT_EQ(Prezzo(10, 1), C("5"));
}

// The source price is rounded to two decimals before the factor is applied, and the product keeps
// its further decimals: 2.345 becomes 2.35, and 2.35 x 1.3 is stored as 3.055.
TEST_F(ImpostaListini, AListIsFilledFromAnotherOrFromThePurchasePrice) {
    Esegui({"UPDATE AAA SET ACQ = 2.345 WHERE ID_AAA = 10", "UPDATE AAA SET ACQ = 1.005 WHERE ID_AAA = 11"});
    Prezzi({{10, 1, "5.555"}, {11, 1, "8"}, {12, 1, "4"}, {10, 2, "1"}, {12, 2, "1"}, {10, 3, "0"}, {11, 3, "0"},
            {12, 3, "0"}});
    // filtro is supplier, then category, with 0 or an empty filter for no limit. attesi holds
    // item, list and expected price.
    struct Caso {
        int dest, sorg;
        const char* perc;
        zelvora::TFiltroListini filtro;
        std::vector<std::tuple<int, int, const char*>> attesi;
    };
    const std::vector<Caso> casi = {
        // From the purchase price +30: ArrotondaImporto(ACQ) x 1.3; deleted item 12 is no source.
        {3, zelvora::SorgenteAcquisto, "30", {}, {{10, 3, "3.055"}, {11, 3, "1.313"}, {12, 3, "0"}}},
        // A clone of list 1 (rounded) into list 2, which lacks item 11; deleted items are sources.
        {2, 1, "0", {}, {{10, 2, "5.56"}, {12, 2, "4"}}},
        // Its own source -10.
        {2, 2, "-10", {}, {{10, 2, "5.004"}, {12, 2, "3.6"}}},
        // The category limit takes the subcategory (Viti) too.
        {3, 1, "0", {0, 1}, {{10, 3, "5.56"}, {11, 3, "8"}}},
        // Supplier 5: items 10 and 12.
        {1, 1, "100", {5, 0}, {{10, 1, "11.12"}, {11, 1, "8"}, {12, 1, "8"}}},
    };
    // The cases run in order on the same rows, and each starts from the prices the earlier ones
    // left. The third needs the second: list 2 holds 5.56 and 4 by then, and 10 % less gives 5.004
    // and 3.6. Moving or removing a case changes the figures of those after it.
    for (const Caso& c : casi) {
        Lavoro([&](zel::db::Transaction& tr) {
            zelvora::RiempiListino(tr, c.dest, c.sorg, zelvora::FattoreRicarico(C(c.perc)), c.filtro, 2);
        });
        for (auto [a, l, p] : c.attesi)
            EXPECT_EQ(Prezzo(a, l), C(p)) << "list " << c.dest << " from " << c.sorg << " " << c.perc << ": item " << a;
    }
    Lavoro([&](zel::db::Transaction& tr) {
        // The purchase price can be a source but not a destination: the call returns 0 and does
        // not throw.
        EXPECT_EQ(zelvora::RiempiListino(tr, zelvora::ListinoAcquisto, 1, C("1"), {}, 2), 0)
            << "the purchase pseudo-row has no list";
    });
}

TEST_F(ImpostaListini, TheReviewKeepsEachMarkupOverTheNewPurchasePrice) {
    Esegui({"UPDATE AAA SET ACQ = 10, ID_IVA = 7 WHERE ID_AAA = 10"});  // the template's 22 %
    Prezzi({{10, 1, "15"}, {10, 2, "10"}});
    zelvora::TCambioListini c;
    // The review is built in memory in one unit of work and saved in a later one; the edits in
    // between touch only c.
    Lavoro([&](zel::db::Transaction& tr) {
        c = zelvora::PreparaCambioListini(tr, 10, C("12"), 5, zel::EncodeDate(2026, 3, 2), 2);
    });
    ASSERT_EQ(c.Righe.size(), 2u);
    // 15 over the old purchase price of 10 is a 50 % markup, and with 22 % tax it is 18.3. Kept
    // over the new price of 12, the markup proposes 18, or 21.96 with tax.
    EXPECT_EQ(c.Righe[0].OldP, C("50"));
    EXPECT_EQ(c.Righe[0].OldIvato, C("18.3"));
    ASSERT_TRUE(c.Righe[0].NewListino);
    EXPECT_EQ(*c.Righe[0].NewListino, C("18"));
    EXPECT_EQ(*c.Righe[0].NewIvato, C("21.96"));
    EXPECT_FALSE(c.Righe[1].NewListino) << "a price equal to the purchase price has no proposal";
    // The change in purchase price from 10 to 12 is given both as an amount, 2, and as a
    // percentage of the old price, 20.
    EXPECT_EQ(*c.dACQ, C("2"));
    EXPECT_EQ(*c.dpACQ, C("20"));
    ASSERT_TRUE(c.Fornitore);
    EXPECT_EQ(c.Fornitore->RAG, "Minuterie");
    // 0 means that the supplier has no row for this item yet; the save will insert one.
    EXPECT_EQ(c.Fornitore->ID_AAA_FOR, 0);

    // Each of the three edits recomputes the other two figures from the new purchase price of 12,
    // not the old 10: 25 % gives 15, and 15 x 1.22 is 18.3.
    zelvora::CambiaPercentuale(c, c.Righe[0], C("25"));
    EXPECT_EQ(*c.Righe[0].NewListino, C("15"));
    EXPECT_EQ(*c.Righe[0].NewIvato, C("18.3"));
    zelvora::CambiaPrezzo(c, c.Righe[0], C("18"));
    EXPECT_EQ(c.Righe[0].NewP, C("50"));
    // Working backwards, 24.4 / 1.22 is 20, and 20 over 12 is a markup of 66.6667 %, kept to four
    // decimals.
    zelvora::CambiaIvato(c, c.Righe[0], C("24.4"));
    EXPECT_EQ(*c.Righe[0].NewListino, C("20"));
    EXPECT_EQ(c.Righe[0].NewP, C("66.6667"));

    // The first flag writes the list prices, the second the item's purchase price. The supplier's
    // row is written in both saves of this test, with the new price and the date.
    Lavoro([&](zel::db::Transaction& tr) { zelvora::SalvaCambioListini(tr, c, true, false); });
    EXPECT_EQ(Prezzo(10, 1), C("20"));
    EXPECT_EQ(Prezzo(10, 2), C("10")) << "no proposal: the price stays";
    EXPECT_EQ(Acq(10), C("10")) << "list prices only";
    EXPECT_EQ(Valuta("SELECT ACQ FROM AAA_FOR WHERE ID_AAA = 10 AND ID_FOR = 5"), C("12"));
    EXPECT_EQ(Intero("SELECT EXTRACT(DAY FROM DATACQ) FROM AAA_FOR WHERE ID_AAA = 10 AND ID_FOR = 5"), 2);

    Lavoro([&](zel::db::Transaction& tr) {
        // The second review finds the supplier's row left by the first save, so saving updates it
        // to 13 and the count stays at one.
        c = zelvora::PreparaCambioListini(tr, 10, C("13"), 5, zel::EncodeDate(2026, 3, 9), 2);
        EXPECT_GT(c.Fornitore->ID_AAA_FOR, 0) << "the supplier's row is found";
        zelvora::SalvaCambioListini(tr, c, false, true);
    });
    EXPECT_EQ(Acq(10), C("13"));
    EXPECT_EQ(Prezzo(10, 1), C("20"));
    EXPECT_EQ(Intero("SELECT COUNT(*) FROM AAA_FOR WHERE ID_AAA = 10"), 1);
    EXPECT_EQ(Valuta("SELECT ACQ FROM AAA_FOR WHERE ID_AAA = 10 AND ID_FOR = 5"), C("13"));
}

TEST_F(ImpostaListini, WithoutAnOldPurchasePriceTheReviewProposesNothing) {
    // A markup over 0 cannot be worked out, so neither the list price nor the differences get a
    // value.
    Esegui({"UPDATE AAA SET ACQ = 0 WHERE ID_AAA = 11"});
    Prezzi({{11, 1, "15"}});
    Lavoro([&](zel::db::Transaction& tr) {
        // Supplier 0 means none, so the review has no supplier part and the empty date is not
        // needed.
        auto c = zelvora::PreparaCambioListini(tr, 11, C("12"), 0, {}, 2);
        EXPECT_FALSE(c.Righe[0].NewListino);
        EXPECT_FALSE(c.dACQ);
        EXPECT_FALSE(c.dpACQ);
        EXPECT_FALSE(c.Fornitore);
        // The list flag is on, yet a row without a proposal keeps its price of 15.
        zelvora::SalvaCambioListini(tr, c, true, false);
    });
    EXPECT_EQ(Prezzo(11, 1), C("15"));
}

TEST_F(ImpostaListini, CommissionsGoToTheCategoryItselfAndToItsRowsOfOneList) {
    // Item 13 has ID_CAT 0, which is how an item without a category is stored.
    Esegui({"INSERT INTO AAA (ID_AAA, N, DES, ID_M, ID_PADRE, ACQ, D, ID_CAT) VALUES (13, 13, 'Senza', 1, -1, 1, 0, 0)"});
    Prezzi({{10, 1, "5"}, {10, 2, "5"}, {11, 1, "5"}, {13, 1, "5"}});
    // All rows start at 4, so a row changed by mistake would show up in the last checks.
    Esegui({"UPDATE LISTINI_AAA SET PROVV = 4"});
    Lavoro([&](zel::db::Transaction& tr) {
        EXPECT_EQ(zelvora::ProvvigioneCategoria(tr, 1, C("7.5")), 2u) << "items 10 and the deleted 12";
        // A commission of 0 is written like any other value. One row changes, that of item 10 in
        // list 1: item 12 has no price rows here and item 11 belongs to the subcategory.
        EXPECT_EQ(zelvora::ProvvigioneListinoCategoria(tr, 1, 1, C("0")), 1u);
        EXPECT_EQ(zelvora::ProvvigioneCategoria(tr, 0, C("3")), 1u) << "no category: the items without one";
    });
    EXPECT_EQ(Valuta("SELECT PROVVIG FROM AAA WHERE ID_AAA = 10"), C("7.5"));
    EXPECT_EQ(Valuta("SELECT PROVVIG FROM AAA WHERE ID_AAA = 11"), C("0")) << "Viti is untouched";
    EXPECT_EQ(Valuta("SELECT PROVVIG FROM AAA WHERE ID_AAA = 13"), C("3"));
    EXPECT_EQ(Valuta("SELECT PROVV FROM LISTINI_AAA WHERE ID_AAA = 10 AND ID_LISTINO = 1"), C("0"));
    EXPECT_EQ(Valuta("SELECT PROVV FROM LISTINI_AAA WHERE ID_AAA = 10 AND ID_LISTINO = 2"), C("4"));
    EXPECT_EQ(Valuta("SELECT PROVV FROM LISTINI_AAA WHERE ID_AAA = 11 AND ID_LISTINO = 1"), C("4"));
}

}  // namespace
