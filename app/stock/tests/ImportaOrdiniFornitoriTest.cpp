// Supplier orders received into goods receipts on a template copy: the lines on
// offer, "Ricevuto tutto", "Carica Ordine" writing the receipt in one transaction,
// and the received quantity following the receipt rows that exist.
#include "app/stock/U_CaricoMerci.h"
#include "app/stock/U_ImportaOrdiniFornitori.h"
#include "app/stock/U_RiepilogoOrdini.h"
#include "app/stock/tests/Fixture.h"

namespace zelvora::test {
namespace {

class ImportaOrdini : public StockTest {
protected:
    void SetUp() override {
        StockTest::SetUp();
        Esegui({"INSERT INTO FORN (ID_FOR, RAG) VALUES (7, 'Ferramenta Srl')",
                "INSERT INTO ORDF (ID_ORD, ID_FOR, NUMORD, DAT, FLAG, DIRET) VALUES (900, 7, 1, '2026-04-01', 1, 0)",
                // 10 ordered, 3 already received by an earlier receipt row
                "INSERT INTO ORDFDET (ID_ORDFDET, ID_ORD, ID_AAA, QUAN, RICEVUTA, CP, PREZZO, STOP_ORDINE) "
                "VALUES (901, 900, 10, 10, 0, 0, 0, 0)",
                "INSERT INTO CARICO (ID_CARICO, ID_FOR, CS, DATDOC) VALUES (800, 7, 'C', '2026-04-02')",
                "INSERT INTO CARICO_DET (ID_CARICO, ID_AAA, QUAN, PREZZO, ID_M, CS, ID_ORDFDET) VALUES (800, 10, 3, 2, 1, 'C', 901)",
                "INSERT INTO ORDFDET (ID_ORDFDET, ID_ORD, ID_AAA, QUAN, RICEVUTA, CP, PREZZO, STOP_ORDINE) "
                "VALUES (902, 900, 11, 5, 0, 0, 1.25, 1)"});
    }
    zel::Currency Ricevuta(int id) {
        return Valuta("SELECT RICEVUTA FROM ORDFDET WHERE ID_ORDFDET = " + std::to_string(id));
    }
    std::vector<TRigaDaRicevere> Righe(int vmerce) {
        std::vector<TRigaDaRicevere> v;
        Lettura(dati, [&](zel::db::Transaction& tr) { v = RigheDaRicevere(tr, 900, vmerce); });
        return v;
    }
};

TEST_F(ImportaOrdini, APartialReceiptRaisesTheReceivedQuantityAndLeavesTheLineOpen) {
    EXPECT_EQ(Ricevuta(901), C("3"));
    EXPECT_EQ(Valuta("SELECT ORD_FOR FROM AAA WHERE ID_AAA = 10"), C("7"));
    std::vector<TOrdineDaRicevere> ordini;
    Lettura(dati, [&](zel::db::Transaction& tr) { ordini = OrdiniDaRicevere(tr, 0); });
    ASSERT_EQ(ordini.size(), 1u);
    auto righe = Righe(0);  // the fulfilled line is not offered
    ASSERT_EQ(righe.size(), 1u);
    EXPECT_EQ(Righe(1).size(), 2u);
    righe[0].RICEVO_ORA = C("4");
    EXPECT_FALSE(AvvisoRicevoOra(righe[0]));
    const int id = CaricaOrdine(dati, ordini[0], righe, zel::EncodeDate(2026, 4, 5));
    ASSERT_GT(id, 0);
    EXPECT_EQ(Ricevuta(901), C("7"));  // 3 + 4, still open
    EXPECT_EQ(Valuta("SELECT ORD_FOR FROM AAA WHERE ID_AAA = 10"), C("3"));
    EXPECT_EQ(Giacenza(10), C("7"));
    // Warehouse and price 0 on the line: the item's warehouse and purchase price.
    EXPECT_EQ(Intero("SELECT ID_M FROM CARICO_DET WHERE ID_CARICO = " + std::to_string(id)), 1);
    EXPECT_EQ(Valuta("SELECT PREZZO FROM CARICO_DET WHERE ID_CARICO = " + std::to_string(id)), C("2"));
    EXPECT_EQ(Valuta("SELECT PREZZO FROM ORDFDET WHERE ID_ORDFDET = 901"), C("0"));
    EXPECT_EQ(Intero("SELECT FLAG FROM ORDF WHERE ID_ORD = 900"), 0);
    EXPECT_EQ(Intero("SELECT ID_FOR FROM CARICO WHERE ID_CARICO = " + std::to_string(id)), 7);

    righe = Righe(0);
    ASSERT_EQ(righe.size(), 1u);
    RicevutoTutto(righe);
    EXPECT_EQ(righe[0].RICEVO_ORA, C("3"));
    auto tutte = Righe(2);
    RicevutoTutto(tutte);
    EXPECT_EQ(tutte[1].RICEVO_ORA, C("0"));  // "Esaudito" left alone
    tutte[0].RICEVO_ORA = C("4");
    EXPECT_EQ(AvvisoRicevoOra(tutte[0]).value_or(""), "");
    tutte[0].RICEVO_ORA = C("11");
    EXPECT_EQ(AvvisoRicevoOra(tutte[0]).value_or(""), "Quantità ricevuta superiore della quantità ordinata!?");
}

// 12 received on a line of 10 (3 before, 9 now): the line owes nothing, and the
// item's quantity on order is what its other lines owe.
TEST_F(ImportaOrdini, ReceivingMoreThanOrderedLeavesNothingOnOrder) {
    Esegui({"INSERT INTO ORDFDET (ID_ORDFDET, ID_ORD, ID_AAA, QUAN, RICEVUTA, CP, PREZZO, STOP_ORDINE) "
            "VALUES (903, 900, 10, 4, 0, 0, 0, 1)"});
    EXPECT_EQ(Valuta("SELECT ORD_FOR FROM AAA WHERE ID_AAA = 10"), C("11"));
    std::vector<TOrdineDaRicevere> ordini;
    Lettura(dati, [&](zel::db::Transaction& tr) { ordini = OrdiniDaRicevere(tr, 0); });
    ASSERT_EQ(ordini.size(), 1u);
    auto righe = Righe(0);
    ASSERT_EQ(righe.size(), 1u);
    righe[0].RICEVO_ORA = C("9");
    ASSERT_GT(CaricaOrdine(dati, ordini[0], righe, zel::EncodeDate(2026, 4, 5)), 0);
    EXPECT_EQ(Ricevuta(901), C("12"));
    EXPECT_EQ(Valuta("SELECT ORD_FOR FROM AAA WHERE ID_AAA = 10"), C("4"));
    EXPECT_EQ(Intero("SELECT COUNT(*) FROM CTRL_ORD_FOR"), 0);
}

TEST_F(ImportaOrdini, NothingToReceiveWritesNothing) {
    const std::int64_t prima = Intero("SELECT COUNT(*) FROM CARICO");
    TOrdineDaRicevere o{900, 1, {}, "", "", 7};
    EXPECT_EQ(CaricaOrdine(dati, o, Righe(2), zel::EncodeDate(2026, 4, 5)), 0);
    EXPECT_EQ(Intero("SELECT COUNT(*) FROM CARICO"), prima);
    EXPECT_EQ(Ricevuta(901), C("3"));
}

// The received quantity is what the receipt rows hold: changing or deleting a row,
// or its receipt, takes it back, and the quantity on order follows.
TEST_F(ImportaOrdini, TheReceivedQuantityFollowsTheReceiptRows) {
    Esegui({"UPDATE CARICO_DET SET QUAN = 2 WHERE ID_ORDFDET = 901"});
    EXPECT_EQ(Ricevuta(901), C("2"));
    EXPECT_EQ(Valuta("SELECT ORD_FOR FROM AAA WHERE ID_AAA = 10"), C("8"));
    Esegui({"UPDATE CARICO_DET SET ID_ORDFDET = 902 WHERE ID_ORDFDET = 901"});
    EXPECT_EQ(Ricevuta(901), C("0"));
    EXPECT_EQ(Ricevuta(902), C("2"));
    Esegui({"DELETE FROM CARICO WHERE ID_CARICO = 800"});
    EXPECT_EQ(Ricevuta(902), C("0"));
    EXPECT_EQ(Valuta("SELECT ORD_FOR FROM AAA WHERE ID_AAA = 10"), C("10"));
    EXPECT_EQ(Valuta("SELECT ORD_FOR FROM AAA WHERE ID_AAA = 11"), C("5"));
    EXPECT_EQ(Intero("SELECT COUNT(*) FROM CTRL_ORD_FOR"), 0);
    EXPECT_EQ(Giacenza(10), C("0"));
}

TEST_F(ImportaOrdini, OrphanLinesGoAndFulfilledIsWrittenAtOnce) {
    Esegui({"INSERT INTO ORDFDET (ID_ORDFDET, ID_ORD, ID_AAA, QUAN, RICEVUTA, CP) VALUES (990, 999, 10, 1, 0, 0)"});
    UnitaDiLavoro(dati, [](zel::db::Transaction& tr) {
        EXPECT_EQ(CancellaRigheOrfane(tr), 1u);
        ImpostaEsaudito(tr, 901, true);
    });
    EXPECT_EQ(Intero("SELECT COUNT(*) FROM ORDFDET"), 2);
    EXPECT_EQ(Intero("SELECT STOP_ORDINE FROM ORDFDET WHERE ID_ORDFDET = 901"), 1);
    EXPECT_TRUE(Righe(0).empty());
}

}  // namespace
}  // namespace zelvora::test

namespace zelvora::test {
namespace {

// "Ordinato a fornitore": order lines, the receipt rows against them, and the
// balance row that keeps only its name and balance.
TEST_F(ImportaOrdini, TheSupplierSummaryEndsWithItsBalanceOnly) {
    std::vector<TRigaRiepilogoFornitore> v;
    TTestaRiepilogo t, nessuno;
    Lettura(dati, [&](zel::db::Transaction& tr) {
        v = RiepilogoOrdineFornitore(tr, 10);
        t = TestaRiepilogo(tr, 10);
        nessuno = TestaRiepilogo(tr, 4242);
    });
    ASSERT_EQ(v.size(), 3u);  // the line, its receipt row, the balance
    EXPECT_EQ(v[0].TIPO, "O");
    EXPECT_EQ(v[0].ORDINATO, C("10"));
    EXPECT_EQ(v[0].RICEVUTO, C("3"));
    EXPECT_FALSE(v[0].SALDO);
    EXPECT_EQ(v[0].FORNITORE, "Ferramenta Srl");
    EXPECT_EQ(v[1].TIPO, "C");
    EXPECT_EQ(v[1].RICEVUTO, C("3"));
    EXPECT_EQ(v[1].ID_CARICO, 800);
    ASSERT_TRUE(v[2].Saldo());
    EXPECT_EQ(v[2].SALDO, C("7"));
    EXPECT_FALSE(v[2].ORDINATO);
    EXPECT_FALSE(v[2].RICEVUTO);
    EXPECT_FALSE(v[2].PREZZO);
    EXPECT_FALSE(v[2].STOP_ORDINE);
    EXPECT_EQ(t.DES, "Vite");
    EXPECT_FALSE(t.Variante);
    EXPECT_TRUE(nessuno.DES.empty());
    EXPECT_FALSE(nessuno.Variante);
}

}  // namespace
}  // namespace zelvora::test
