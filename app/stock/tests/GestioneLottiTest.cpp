// Batch repair on a template copy: zeroing a batch writes one adjustment per
// warehouse holding it, a merge moves only the item's own lines, duplicates are
// found by the ticked attributes and merged batches deleted only when unused.
#include <algorithm>
#include <map>

#include "app/stock/U_GestioneLotti.h"
#include "app/stock/tests/Fixture.h"

namespace zelvora::test {
namespace {

// Works on one set of batches shared by two items, so that each repair can be seen to touch the
// chosen item and leave the other alone. SetUp loads the batches and sells from 602 for both
// items; Scrivi runs a repair in a committed transaction and returns its result; QLotto then reads
// what an item holds of a batch. The tests follow the repairs from reading, through zeroing and
// merging by hand, to merging all duplicates and editing a batch row. Item 10 is also checked for
// agreement between its total, warehouse rows and movements.
class GestioneLotti : public StockTest {
protected:
    void SetUp() override {
        StockTest::SetUp();
        // Item 10: batch 601 "A" 5 in warehouse 1; 602 "A" (a duplicate) 3 in 1 and
        // 2 in 2; 603 "B" −2; one line without a batch. Item 11 sells from 602 too.
        Esegui({"INSERT INTO LOTTO (ID_LOTTO, LOTTO, DATA) VALUES (601, 'A', '2026-01-05')",
                "INSERT INTO LOTTO (ID_LOTTO, LOTTO, DATA) VALUES (602, 'A', '2026-01-05')",
                "INSERT INTO LOTTO (ID_LOTTO, LOTTO, DATA) VALUES (603, 'B', '2026-02-01')",
                "INSERT INTO LOTTO (ID_LOTTO, LOTTO, DATA) VALUES (604, 'A', '2026-03-01')",
                "INSERT INTO CARICO (ID_CARICO, CS, DATDOC) VALUES (900, 'CM', '2026-01-10')",
                "INSERT INTO CARICO_DET (ID_CARICO, ID_AAA, ID_LOTTO, CS, QUAN, PREZZO, ID_M) VALUES (900, 10, 601, 'CM', 5, 1, 1)",
                "INSERT INTO CARICO_DET (ID_CARICO, ID_AAA, ID_LOTTO, CS, QUAN, PREZZO, ID_M) VALUES (900, 10, 602, 'CM', 3, 1, 1)",
                "INSERT INTO CARICO_DET (ID_CARICO, ID_AAA, ID_LOTTO, CS, QUAN, PREZZO, ID_M) VALUES (900, 10, 602, 'CM', 2, 1, 2)",
                "INSERT INTO CARICO_DET (ID_CARICO, ID_AAA, ID_LOTTO, CS, QUAN, PREZZO, ID_M) VALUES (900, 10, 603, 'SM', -2, 1, 1)",
                "INSERT INTO CARICO_DET (ID_CARICO, ID_AAA, ID_LOTTO, CS, QUAN, PREZZO, ID_M) VALUES (900, 10, 604, 'CM', 1, 1, 1)",
                "INSERT INTO CARICO_DET (ID_CARICO, ID_AAA, CS, QUAN, PREZZO, ID_M) VALUES (900, 10, 'CM', 4, 1, 1)",
                "INSERT INTO CARICO_DET (ID_CARICO, ID_AAA, ID_LOTTO, CS, QUAN, PREZZO, ID_M) VALUES (900, 11, 602, 'CM', 6, 1, 1)",
                "INSERT INTO DOCMAST (ID_DOC, NUMDOC, DATDOC, CS) VALUES (500, 3, '2026-03-10', 'S')",
                "INSERT INTO DOCDET (ID_DOCDET, ID_DOC, ID_AAA, ID_LOTTO, CS, QUANTITA, PREZZO, ID_M) "
                "VALUES (501, 500, 10, 602, 'S', 1, 4, 1)",
                "INSERT INTO DOCDET (ID_DOCDET, ID_DOC, ID_AAA, ID_LOTTO, CS, QUANTITA, PREZZO, ID_M) "
                "VALUES (502, 500, 11, 602, 'S', 1, 4, 1)"});
    }
    // Sums over all warehouses, so a zero here can hide opposite amounts in two of them. COALESCE
    // turns the null sum of a batch without lines into 0.
    zel::Currency QLotto(int aaa, int lotto) {
        return Valuta("SELECT COALESCE(SUM(QUAN), 0) FROM CARICO_DET WHERE ID_AAA = " + std::to_string(aaa) +
                      " AND ID_LOTTO = " + std::to_string(lotto));
    }
    template <class F>
    auto Scrivi(F f) {
        // Commit is reached only if f returns, so an exception leaves the work uncommitted. The
        // result goes through a variable, so f must return a value even when the caller has no use
        // for it.
        TTransazioneDati t(dati);
        auto r = f(t.Tr());
        t.Commit();
        return r;
    }
};

TEST_F(GestioneLotti, TheItemsBatchesIncludeItsLinesWithoutABatchAndTheirMovements) {
    std::vector<TLottoDiArticolo> v;
    std::vector<TMovimentoDiLotto> m;
    std::vector<TLottoMultiplo> multipli;
    Lettura(dati, [&](zel::db::Transaction& tr) {
        v = LottiDiArticolo(tr, 10);
        m = MovimentiDiLotto(tr, 10, 602);
        multipli = LottiMultipli(tr);
    });
    ASSERT_EQ(multipli.size(), 1U);
    // 602 is the only batch here with lines of both items, 10 and 11.
    EXPECT_EQ(multipli[0].ID_LOTTO, 602);
    EXPECT_EQ(multipli[0].CONTA, 2);
    std::map<int, zel::Currency> q;
    // Key 0 gathers the lines without a batch. A batch listed twice would keep only its last
    // quantity in the map.
    for (const TLottoDiArticolo& l : v) q[l.ID_LOTTO] = l.Q;
    EXPECT_EQ(q, (std::map<int, zel::Currency>{{0, C("4")}, {601, C("5")}, {602, C("4")}, {603, C("-2")}, {604, C("1")}}))
        << "602: 3 + 2 loaded, 1 sold";
    ASSERT_EQ(m.size(), 3U) << "this item's lines only";
    const auto venduta = std::find_if(m.begin(), m.end(), [](const TMovimentoDiLotto& r) { return r.ID_DOCDET == 501; });
    // This has to stop the test, because the next lines dereference the iterator.
    ASSERT_NE(venduta, m.end());
    EXPECT_EQ(venduta->NUMDOC, 3);
    EXPECT_EQ(venduta->QUAN, C("-1"));
}

TEST_F(GestioneLotti, ZeroingWritesOneAdjustmentPerWarehouseOfItsOwnSign) {
    const zel::TDateTime oggi = zel::EncodeDate(2026, 5, 2);
    // 601 holds 5 in warehouse 1 alone, so one adjustment of -5 brings it to 0. Batch 603 below
    // stands at -2 and gets the opposite kind, a load of 2.
    EXPECT_EQ(Scrivi([&](zel::db::Transaction& tr) { return AzzeraLotto(tr, 10, 601, oggi); }), 1);
    // Every line from SetUp's load hangs on header 900, so leaving it out shows just the row that
    // zeroing wrote.
    EXPECT_EQ(Testo("SELECT R.CS || ' ' || R.QUAN || ' ' || H.NOTE FROM CARICO_DET R JOIN CARICO H ON H.ID_CARICO = "
                    "R.ID_CARICO WHERE R.ID_LOTTO = 601 AND H.ID_CARICO <> 900"),
              "SM -5.0000 Retifica manuale");
    EXPECT_EQ(Scrivi([&](zel::db::Transaction& tr) { return AzzeraLotto(tr, 10, 603, oggi); }), 1);
    EXPECT_EQ(Testo("SELECT H.CS || ' ' || R.QUAN FROM CARICO_DET R JOIN CARICO H ON H.ID_CARICO = R.ID_CARICO "
                    "WHERE R.ID_LOTTO = 603 AND H.ID_CARICO <> 900"),
              "CM 2.0000");
    // 602: 2 in each warehouse after the sale (3 − 1 in 1, 2 in 2).
    EXPECT_EQ(Scrivi([&](zel::db::Transaction& tr) { return AzzeraLotto(tr, 10, 602, oggi); }), 2);
    // Each warehouse is checked apart: a single adjustment of -4 in warehouse 1 would also bring
    // the total to 0, but leave -2 there and 2 in the other.
    for (int m : {1, 2})
        EXPECT_EQ(Valuta("SELECT COALESCE(SUM(QUAN), 0) FROM CARICO_DET WHERE ID_AAA = 10 AND ID_LOTTO = 602 AND ID_M = " +
                         std::to_string(m)),
                  zel::Currency{})
            << "warehouse " << m;
    // 6 loaded less 1 sold.
    EXPECT_EQ(QLotto(11, 602), C("5")) << "the other item's stock of the batch is its own";
    EXPECT_EQ(Scrivi([&](zel::db::Transaction& tr) { return AzzeraLotto(tr, 10, 601, oggi); }), 0) << "already 0";
    Coerente(10, "after zeroing");
}

TEST_F(GestioneLotti, AMergeMovesOnlyTheItemsOwnLines) {
    Scrivi([](zel::db::Transaction& tr) {
        // The 0 in the list stands for the item's lines without a batch, which are moved into 601
        // as well. The return value only serves Scrivi.
        SostituisciLotti(tr, 10, 601, {602, 0});
        return 0;
    });
    EXPECT_EQ(QLotto(10, 601), C("13")) << "5 + 4 from 602 + 4 without a batch";
    EXPECT_EQ(QLotto(10, 602), zel::Currency{});
    // The sale line follows its movement, so both name the same batch after the merge.
    EXPECT_EQ(Intero("SELECT ID_LOTTO FROM DOCDET WHERE ID_DOCDET = 501"), 601);
    EXPECT_EQ(Intero("SELECT ID_LOTTO FROM DOCDET WHERE ID_DOCDET = 502"), 602) << "item 11's sale keeps its batch";
    EXPECT_EQ(QLotto(11, 602), C("5"));
    EXPECT_EQ(Intero("SELECT COUNT(*) FROM LOTTO WHERE ID_LOTTO = 602"), 1) << "a merge deletes no batch";
    Coerente(10, "after the merge");
}

TEST_F(GestioneLotti, DuplicatesFollowTheTickedAttributes) {
    std::vector<TGruppoLottiDoppi> soloCodice, codiceData;
    Lettura(dati, [&](zel::db::Transaction& tr) {
        soloCodice = TrovaDoppi(tr, {.LOTTO = true});
        codiceData = TrovaDoppi(tr, {.LOTTO = true, .DATA = true});
        // With no attribute ticked nothing is compared, and the answer is no groups instead of one
        // group of all batches.
        EXPECT_TRUE(TrovaDoppi(tr, {}).empty());
    });
    ASSERT_EQ(soloCodice.size(), 1U);
    EXPECT_EQ(soloCodice[0].N, 3) << "601, 602, 604 all coded A";
    ASSERT_EQ(codiceData.size(), 1U) << "604 has another date";
    EXPECT_EQ(codiceData[0].N, 2);

    const TFiltroDoppi f{.LOTTO = true, .DATA = true};
    EXPECT_EQ(Scrivi([&](zel::db::Transaction& tr) { return SistemaTuttiDoppi(tr, f); }), 1);
    // 5 + 4 from 602. The 4 without a batch stay where they are, unlike in the merge by hand,
    // which named 0 explicitly.
    EXPECT_EQ(QLotto(10, 601), C("9"));
    EXPECT_EQ(Intero("SELECT COUNT(*) FROM LOTTO WHERE ID_LOTTO = 602"), 1) << "item 11 still names it";
    // 602 is still in the table, yet no group is found: item 10 has no line left on it and item 11
    // has none on 601.
    EXPECT_EQ(Scrivi([&](zel::db::Transaction& tr) { return static_cast<int>(TrovaDoppi(tr, f).size()); }), 0);

    // Once item 11's lines leave 602 as well, the next merge deletes it.
    Esegui({"INSERT INTO LOTTO (ID_LOTTO, LOTTO) VALUES (605, 'Z')",
            "INSERT INTO CARICO_DET (ID_CARICO, ID_AAA, ID_LOTTO, CS, QUAN, PREZZO, ID_M) VALUES (900, 11, 605, 'CM', 1, 1, 1)",
            "UPDATE LOTTO SET LOTTO = 'Z' WHERE ID_LOTTO = 602"});
    // Item 11 now has lines on 602 and 605, both coded Z. No other item uses 605, so unlike 602 in
    // the first merge it can be deleted.
    Scrivi([&](zel::db::Transaction& tr) { return SistemaTuttiDoppi(tr, {.LOTTO = true}); });
    EXPECT_EQ(Intero("SELECT COUNT(*) FROM LOTTO WHERE ID_LOTTO = 605"), 0) << "605 merged into 602 and unused";
    // 6 loaded less 1 sold, plus the 1 taken over from 605.
    EXPECT_EQ(QLotto(11, 602), C("6"));
}

TEST_F(GestioneLotti, AnEmptyBatchIsNotSaved) {
    TRigaLotto l;
    // The dereference relies on batch 603 being there from SetUp.
    Lettura(dati, [&](zel::db::Transaction& tr) { l = *LeggiLotto(tr, 603); });
    EXPECT_EQ(l.LOTTO, "B");
    l.LOTTO.clear();
    l.DATA.reset();
    // With neither code nor date nor serial number the save is refused with false, and the stored
    // row keeps its old code.
    EXPECT_FALSE(Scrivi([&](zel::db::Transaction& tr) { return SalvaRigaLotto(tr, l); }));
    EXPECT_EQ(Testo("SELECT LOTTO FROM LOTTO WHERE ID_LOTTO = 603"), "B");
    l.NSERIE = "SN7";
    // A serial number alone is enough to save, and then the cleared code is written too.
    EXPECT_TRUE(Scrivi([&](zel::db::Transaction& tr) { return SalvaRigaLotto(tr, l); }));
    EXPECT_EQ(Testo("SELECT COALESCE(LOTTO, '') || '/' || NSERIE FROM LOTTO WHERE ID_LOTTO = 603"), "/SN7");
}

}  // namespace
}  // namespace zelvora::test
