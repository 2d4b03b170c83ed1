// Quantities on order on a template copy: ORD_FOR is the open quantity of the
// item's supplier-order rows, ORD_CLI that of its customer-order rows (a variant's
// also on its parent), each row what it still owes and never below 0, rows with
// CP -1 left out. After every step of a scripted
// sequence the figures follow the rule and the checks of the stock window list
// nothing.
#include <string>

#include "app/stock/U_Magazzino.h"

#include "app/stock/tests/Fixture.h"

namespace zelvora::test {
namespace {

class Ordinato : public StockTest {
protected:
    void SetUp() override {
        StockTest::SetUp();
        Esegui({"INSERT INTO FORN (ID_FOR, RAG) VALUES (7, 'Ferramenta Srl')",
                "INSERT INTO AAA (ID_AAA, N, DES, ID_M, ID_PADRE, ACQ, D) VALUES (12, 12, 'Dado', 1, -1, 1, 0)"});
    }
    zel::Currency OrdFor(int id) { return Valuta("SELECT ORD_FOR FROM AAA WHERE ID_AAA = " + std::to_string(id)); }
    zel::Currency OrdCli(int id) { return Valuta("SELECT ORD_CLI FROM AAA WHERE ID_AAA = " + std::to_string(id)); }
    // The rule, read from the rows, holds for every item, and neither check lists one.
    void Regola(const std::string& passo) {
        EXPECT_EQ(Intero("SELECT COUNT(*) FROM AAA A WHERE COALESCE(A.ORD_FOR, 0) <> COALESCE((SELECT "
                         "SUM(MAXVALUE(COALESCE(R.QUAN, 0) - COALESCE(R.RICEVUTA, 0), 0)) FROM ORDFDET R WHERE R.ID_AAA = A.ID_AAA "
                         "AND COALESCE(R.CP, 0) <> -1), 0)"),
                  0)
            << passo;
        EXPECT_EQ(Intero("SELECT COUNT(*) FROM AAA A WHERE COALESCE(A.ORD_CLI, 0) <> COALESCE((SELECT "
                         "SUM(MAXVALUE(COALESCE(R.QUANTITA, 0) - COALESCE(R.QLORDA, 0), 0)) FROM DOCDET R JOIN AAA V ON V.ID_AAA = "
                         "R.ID_AAA WHERE R.CS = 'OC' AND COALESCE(R.CP, 0) <> -1 AND (V.ID_AAA = A.ID_AAA OR "
                         "V.ID_PADRE = A.ID_AAA AND A.ID_AAA > 0)), 0)"),
                  0)
            << passo;
        EXPECT_EQ(Intero("SELECT COUNT(*) FROM CTRL_ORD_FOR"), 0) << passo;
        EXPECT_EQ(Intero("SELECT COUNT(*) FROM CTRL_ORD_CLI"), 0) << passo;
    }
};

TEST_F(Ordinato, SupplierOrderRowsMoveTheOpenQuantityOfTheirItemsStepByStep) {
    Esegui({"INSERT INTO ORDF (ID_ORD, ID_FOR, NUMORD, DAT, FLAG, DIRET) VALUES (900, 7, 1, '2026-04-01', 0, 0)",
            "INSERT INTO ORDFDET (ID_ORDFDET, ID_ORD, ID_AAA, QUAN, RICEVUTA, CP) VALUES (901, 900, 10, 5, 0, 0)"});
    EXPECT_EQ(OrdFor(10), C("5"));
    Regola("inserita");
    Esegui({"UPDATE ORDFDET SET QUAN = 3 WHERE ID_ORDFDET = 901"});
    EXPECT_EQ(OrdFor(10), C("3"));  // 5 -> 3: -2
    Regola("quantita");
    // A new item takes the open quantity away from the old one.
    Esegui({"UPDATE ORDFDET SET ID_AAA = 11, QUAN = 4 WHERE ID_ORDFDET = 901"});
    EXPECT_EQ(OrdFor(10), C("0"));
    EXPECT_EQ(OrdFor(11), C("4"));
    Regola("articolo");
    Esegui({"UPDATE ORDFDET SET RICEVUTA = 1.5 WHERE ID_ORDFDET = 901"});
    EXPECT_EQ(OrdFor(11), C("2.5"));
    Regola("ricevuta in parte");
    Esegui({"UPDATE ORDFDET SET STOP_ORDINE = 1 WHERE ID_ORDFDET = 901"});
    EXPECT_EQ(OrdFor(11), C("2.5"));
    Regola("esaudito");
    // Item and received quantity changing together.
    Esegui({"UPDATE ORDFDET SET ID_AAA = 12, RICEVUTA = 1 WHERE ID_ORDFDET = 901"});
    EXPECT_EQ(OrdFor(11), C("0"));
    EXPECT_EQ(OrdFor(12), C("3"));
    Regola("articolo e ricevuta");
    // CP -1 and free-text rows count for nothing, whatever changes on them.
    Esegui({"INSERT INTO ORDFDET (ID_ORDFDET, ID_ORD, ID_AAA, QUAN, RICEVUTA, CP) VALUES (902, 900, 10, 6, 0, -1)",
            "INSERT INTO RL (ID_RL, RL) VALUES (77, 'Consegna al mattino')",
            "INSERT INTO ORDFDET (ID_ORDFDET, ID_ORD, ID_AAA, QUAN, RICEVUTA, CP) VALUES (903, 900, -77, 2, 0, 0)"});
    EXPECT_EQ(OrdFor(10), C("0"));
    Regola("cp -1 e riga libera");
    Esegui({"UPDATE ORDFDET SET QUAN = 7, ID_AAA = 11 WHERE ID_ORDFDET = 902"});
    EXPECT_EQ(OrdFor(11), C("0"));
    Esegui({"UPDATE ORDFDET SET CP = 0 WHERE ID_ORDFDET = 902"});
    EXPECT_EQ(OrdFor(11), C("7"));
    Regola("cp 0");
    Esegui({"UPDATE ORDFDET SET CP = -1 WHERE ID_ORDFDET = 902"});
    EXPECT_EQ(OrdFor(11), C("0"));
    Regola("cp -1");
    Esegui({"DELETE FROM ORDFDET WHERE ID_ORDFDET = 902"});
    EXPECT_EQ(OrdFor(11), C("0"));
    Esegui({"DELETE FROM ORDFDET WHERE ID_ORDFDET = 901"});
    EXPECT_EQ(OrdFor(12), C("0"));
    Regola("riga cancellata");
    Esegui({"INSERT INTO ORDFDET (ID_ORDFDET, ID_ORD, ID_AAA, QUAN, RICEVUTA, CP) VALUES (904, 900, 10, 3, 0, 0)"});
    EXPECT_EQ(OrdFor(10), C("3"));
    Esegui({"DELETE FROM ORDF WHERE ID_ORD = 900"});  // its rows go with it
    EXPECT_EQ(OrdFor(10), C("0"));
    EXPECT_EQ(Intero("SELECT COUNT(*) FROM ORDFDET WHERE ID_ORD = 900"), 0);
    Regola("ordine cancellato");
}

TEST_F(Ordinato, CustomerOrderAndItsDeliveryMoveTheOrderRowsItemAndItsParent) {
    Esegui({"UPDATE AAA SET ID_PADRE = 0 WHERE ID_AAA = 10", "UPDATE AAA SET ID_PADRE = 10 WHERE ID_AAA = 11",
            "INSERT INTO DOCMAST (ID_DOC, ID_TIPODOC, CS) VALUES (500, 6, 'OC')",
            "INSERT INTO DOCDET (ID_DOCDET, ID_DOC, ID_AAA, CS, QUANTITA, QLORDA) VALUES (501, 500, 11, 'OC', 10, 0)"});
    EXPECT_EQ(OrdCli(11), C("10"));
    EXPECT_EQ(OrdCli(10), C("10"));
    Regola("ordine");
    Esegui({"UPDATE DOCDET SET QUANTITA = 8 WHERE ID_DOCDET = 501"});
    EXPECT_EQ(OrdCli(11), C("8"));
    EXPECT_EQ(OrdCli(10), C("8"));
    Regola("quantita");
    // A delivery written on another item still lowers the order row's item.
    Esegui({"INSERT INTO DOCMAST (ID_DOC, ID_TIPODOC, CS) VALUES (600, 1, 'S')",
            "INSERT INTO DOCDET (ID_DOCDET, ID_DOC, ID_AAA, CS, QUANTITA, ID_M, ID_ORD) VALUES (601, 600, 12, 'S', 3, 1, 501)"});
    EXPECT_EQ(Valuta("SELECT QLORDA FROM DOCDET WHERE ID_DOCDET = 501"), C("3"));
    EXPECT_EQ(OrdCli(11), C("5"));
    EXPECT_EQ(OrdCli(10), C("5"));
    EXPECT_EQ(OrdCli(12), C("0"));
    Regola("consegna parziale");
    Coerente(12, "consegna parziale");
    Esegui({"UPDATE DOCDET SET QUANTITA = 4 WHERE ID_DOCDET = 601"});
    EXPECT_EQ(OrdCli(11), C("4"));
    Regola("consegna modificata");
    Coerente(12, "consegna modificata");
    // An order row whose delivered quantity was never written still takes deliveries.
    Esegui({"INSERT INTO DOCDET (ID_DOCDET, ID_DOC, ID_AAA, CS, QUANTITA) VALUES (502, 500, 12, 'OC', 2)",
            "INSERT INTO DOCDET (ID_DOCDET, ID_DOC, ID_AAA, CS, QUANTITA, ID_M, ID_ORD) VALUES (602, 600, 12, 'S', 1, 1, 502)"});
    EXPECT_EQ(OrdCli(12), C("1"));
    Regola("consegna di una riga senza consegnato");
    // A CP -1 order row moves nothing, nor does its delivery.
    Esegui({"INSERT INTO DOCDET (ID_DOCDET, ID_DOC, ID_AAA, CS, QUANTITA, QLORDA, CP) VALUES (503, 500, 11, 'OC', 9, 0, -1)",
            "INSERT INTO DOCDET (ID_DOCDET, ID_DOC, ID_AAA, CS, QUANTITA, ID_M, ID_ORD) VALUES (603, 600, 11, 'S', 2, 1, 503)"});
    EXPECT_EQ(OrdCli(11), C("4"));
    EXPECT_EQ(OrdCli(10), C("4"));
    Regola("cp -1");
    // Changing the order row's item moves its open quantity, parent included.
    Esegui({"UPDATE DOCDET SET ID_AAA = 12 WHERE ID_DOCDET = 501"});
    EXPECT_EQ(OrdCli(11), C("0"));
    EXPECT_EQ(OrdCli(10), C("0"));
    EXPECT_EQ(OrdCli(12), C("5"));
    Regola("articolo dell'ordine");
    Esegui({"DELETE FROM DOCMAST WHERE ID_DOC = 600"});
    EXPECT_EQ(Valuta("SELECT QLORDA FROM DOCDET WHERE ID_DOCDET = 501"), C("0"));
    EXPECT_EQ(OrdCli(12), C("10"));
    Regola("consegna cancellata");
    Coerente(12, "consegna cancellata");
    Esegui({"DELETE FROM DOCMAST WHERE ID_DOC = 500"});
    for (int id : {10, 11, 12}) EXPECT_EQ(OrdCli(id), C("0")) << id;
    Regola("ordine cancellato");
}

// The repairs set the figures the rule gives, which the checks then agree with.
TEST_F(Ordinato, RepairsRebuildBothQuantitiesByTheSameRule) {
    Esegui({"UPDATE AAA SET ID_PADRE = 0 WHERE ID_AAA = 10", "UPDATE AAA SET ID_PADRE = 10 WHERE ID_AAA = 11",
            "INSERT INTO ORDF (ID_ORD, ID_FOR, NUMORD, DAT, FLAG, DIRET) VALUES (900, 7, 1, '2026-04-01', 0, 0)",
            "INSERT INTO ORDFDET (ID_ORDFDET, ID_ORD, ID_AAA, QUAN, RICEVUTA, CP) VALUES (901, 900, 12, 5, 1, 0)",
            "INSERT INTO ORDFDET (ID_ORDFDET, ID_ORD, ID_AAA, QUAN, RICEVUTA, CP) VALUES (902, 900, 12, 8, 0, -1)",
            "INSERT INTO DOCMAST (ID_DOC, ID_TIPODOC, CS) VALUES (500, 6, 'OC')",
            "INSERT INTO DOCDET (ID_DOCDET, ID_DOC, ID_AAA, CS, QUANTITA, QLORDA) VALUES (501, 500, 11, 'OC', 6, 2)",
            "INSERT INTO DOCDET (ID_DOCDET, ID_DOC, ID_AAA, CS, QUANTITA, QLORDA, CP) VALUES (502, 500, 11, 'OC', 9, 0, -1)",
            "UPDATE AAA SET ORD_FOR = 99, ORD_CLI = 99"});
    EXPECT_EQ(Intero("SELECT COUNT(*) FROM CTRL_ORD_FOR"), 3);
    EXPECT_EQ(Intero("SELECT COUNT(*) FROM CTRL_ORD_CLI"), 3);
    Esegui({"EXECUTE PROCEDURE CORREGGI_ORDINI_FORNITORI", "EXECUTE PROCEDURE CORREGGI_ORDINI_CLIENTI"});
    EXPECT_EQ(OrdFor(12), C("4"));
    EXPECT_EQ(OrdCli(11), C("4"));
    EXPECT_EQ(OrdCli(10), C("4"));
    EXPECT_EQ(OrdCli(12), C("0"));
    Regola("corretto");
}

// A row received or delivered beyond its quantity owes nothing: it neither makes
// the figure negative nor hides what the item's other rows still owe.
TEST_F(Ordinato, RowsReceivedOrDeliveredBeyondTheirQuantityCountForNothing) {
    Esegui({"INSERT INTO ORDF (ID_ORD, ID_FOR, NUMORD, DAT, FLAG, DIRET) VALUES (900, 7, 1, '2026-04-01', 0, 0)",
            "INSERT INTO ORDFDET (ID_ORDFDET, ID_ORD, ID_AAA, QUAN, RICEVUTA, CP) VALUES (901, 900, 12, 10, 0, 0)",
            "UPDATE ORDFDET SET RICEVUTA = 12 WHERE ID_ORDFDET = 901"});
    EXPECT_EQ(OrdFor(12), C("0"));
    Esegui({"INSERT INTO ORDFDET (ID_ORDFDET, ID_ORD, ID_AAA, QUAN, RICEVUTA, CP) VALUES (902, 900, 12, 4, 0, 0)"});
    EXPECT_EQ(OrdFor(12), C("4"));
    Regola("ricevuto oltre l'ordinato");
    Esegui({"UPDATE ORDFDET SET QUAN = 13 WHERE ID_ORDFDET = 901"});  // owes 1 again
    EXPECT_EQ(OrdFor(12), C("5"));
    Esegui({"UPDATE ORDFDET SET ID_AAA = 10 WHERE ID_ORDFDET = 901", "DELETE FROM ORDFDET WHERE ID_ORDFDET = 902"});
    EXPECT_EQ(OrdFor(12), C("0"));
    EXPECT_EQ(OrdFor(10), C("1"));
    Regola("articolo cambiato");

    Esegui({"INSERT INTO DOCMAST (ID_DOC, ID_TIPODOC, CS) VALUES (500, 6, 'OC')",
            "INSERT INTO DOCDET (ID_DOCDET, ID_DOC, ID_AAA, CS, QUANTITA, QLORDA) VALUES (501, 500, 12, 'OC', 3, 0)",
            "INSERT INTO DOCDET (ID_DOCDET, ID_DOC, ID_AAA, CS, QUANTITA, QLORDA) VALUES (502, 500, 12, 'OC', 4, 0)",
            "INSERT INTO DOCMAST (ID_DOC, ID_TIPODOC, CS) VALUES (600, 1, 'S')",
            "INSERT INTO DOCDET (ID_DOCDET, ID_DOC, ID_AAA, CS, QUANTITA, ID_M, ID_ORD) VALUES (601, 600, 12, 'S', 5, 1, 501)"});
    EXPECT_EQ(OrdCli(12), C("4"));  // 5 on the row of 3: the other order's 4 still owed
    Regola("consegnato oltre l'ordinato");
    Esegui({"UPDATE DOCDET SET QUANTITA = 2 WHERE ID_DOCDET = 601"});
    EXPECT_EQ(OrdCli(12), C("5"));
    Esegui({"DELETE FROM DOCMAST WHERE ID_DOC = 600"});
    EXPECT_EQ(OrdCli(12), C("7"));
    Regola("consegna cancellata");
}

// "Sistema ..." of the stock window mends what the former counting left: a
// negative ORD_FOR and an ORD_CLI short by an over-delivered row.
TEST_F(Ordinato, SystemRepairsMendWhatTheOverCountingLeft) {
    Esegui({"INSERT INTO ORDF (ID_ORD, ID_FOR, NUMORD, DAT, FLAG, DIRET) VALUES (900, 7, 1, '2026-04-01', 0, 0)",
            "INSERT INTO ORDFDET (ID_ORDFDET, ID_ORD, ID_AAA, QUAN, RICEVUTA, CP) VALUES (901, 900, 12, 10, 12, 0)",
            "INSERT INTO DOCMAST (ID_DOC, ID_TIPODOC, CS) VALUES (500, 6, 'OC')",
            "INSERT INTO DOCDET (ID_DOCDET, ID_DOC, ID_AAA, CS, QUANTITA, QLORDA) VALUES (501, 500, 12, 'OC', 3, 5)",
            "INSERT INTO DOCDET (ID_DOCDET, ID_DOC, ID_AAA, CS, QUANTITA, QLORDA) VALUES (502, 500, 12, 'OC', 4, 0)",
            "UPDATE AAA SET ORD_FOR = -2, ORD_CLI = 2 WHERE ID_AAA = 12"});
    EXPECT_EQ(Intero("SELECT COUNT(*) FROM CTRL_ORD_FOR WHERE ID_AAA = 12"), 1);
    EXPECT_EQ(Intero("SELECT COUNT(*) FROM CTRL_ORD_CLI WHERE ID_AAA = 12"), 1);
    TFunzioniMagazzino m(amb);
    m.SistemaOrdiniFornitori(false);
    m.SistemaOrdiniClienti(false);
    EXPECT_EQ(OrdFor(12), C("0"));
    EXPECT_EQ(OrdCli(12), C("4"));
    Regola("sistemato");
}

}  // namespace
}  // namespace zelvora::test
