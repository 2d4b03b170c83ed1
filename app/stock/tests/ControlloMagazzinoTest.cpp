// The stock check's lists and repairs on a template copy: the items whose totals
// differ, duplicated keys and opening-stock rows, orphan sale and movement lines,
// supplier-order lines without their order.
#include "app/stock/U_ControlloMagazzino.h"
#include "app/stock/U_Magazzino.h"
#include "app/stock/tests/Fixture.h"

namespace zelvora::test {
namespace {

// Plants one kind of damage per test, checks that the matching list shows it, runs the repair and
// reads the list again. Rimanenza writes opening-stock rows and Lista turns one column of a list
// into strings, so each check compares keys as text. The tests hold the readers in small lambdas
// because the same list is read before and after the repair. Stock is compared through the
// fixture's helpers, which set the item total against its warehouse rows and movements.
class Controllo : public StockTest {
protected:
    // The values of one column of a list, in order.
    template <class Leggi>
    std::vector<std::string> Lista(Leggi leggi, const char* campo) {
        std::vector<std::string> v;
        // The dataset is walked while its transaction is still open, and only the copied strings
        // leave the lambda.
        UnitaDiLavoro(dati, [&](zel::db::Transaction& tr) {
            zel::db::Dataset d = leggi(tr);
            for (d.First(); !d.Eof(); d.Next()) v.push_back(d.FieldByName(campo).AsString());
        });
        return v;
    }
    // Quantity and price are pasted into the SQL as text, so they must be valid numeric literals.
    // The row hangs on key 0, not on a load document.
    void Rimanenza(int id, const char* q, const char* prezzo) {
        Esegui({std::string("INSERT INTO CARICO_DET (ID_CARICO, ID_AAA, CS, QUAN, PREZZO, ID_M) VALUES (0, ") +
                std::to_string(id) + ", 'RM', " + q + ", " + prezzo + ", 1)"});
    }
};

TEST_F(Controllo, ACleanDatabaseHasNoDuplicatedKeysInAnyOfTheFourTables) {
    std::vector<TRisultatoControlloMagazzino> v;
    Lettura(dati, [&](zel::db::Transaction& tr) { v = ControllaDoppi(tr); });
    EXPECT_EQ(v, (std::vector<TRisultatoControlloMagazzino>{
                     {"CARICO", "OK", 0}, {"CARICO_DET", "OK", 0}, {"DOCMAST", "OK", 0}, {"DOCDET", "OK", 0}}));
}

TEST_F(Controllo, OnePressRemovesOneSurplusOpeningRowPerGroup) {
    Rimanenza(10, "4", "2");
    Rimanenza(10, "4", "2");
    Rimanenza(10, "4", "3");  // another price: not a double
    for (int i = 0; i < 3; ++i) Rimanenza(11, "1", "1");
    const auto doppi = [](zel::db::Transaction& tr) { return LeggiRimanenzeDoppie(tr); };
    EXPECT_EQ(Lista(doppi, "ID_AAA"), (std::vector<std::string>{"10", "11"}));
    EXPECT_EQ(Lista(doppi, "N"), (std::vector<std::string>{"2", "3"}));
    // One row goes from each group, whatever its size: item 10 is down to a single row and leaves
    // the list, item 11 still has two of its three and needs another press.
    EXPECT_EQ(EliminaRimanenzeDoppie(dati), 2);
    EXPECT_EQ(Lista(doppi, "ID_AAA"), (std::vector<std::string>{"11"}));
    EXPECT_EQ(Lista(doppi, "N"), (std::vector<std::string>{"2"}));
    // Three rows of 4 less the one removed; the row at price 3 still counts.
    EXPECT_EQ(Giacenza(10), C("8"));
    EXPECT_EQ(Giacenza(11), C("2"));
    Coerente(10, "after the doubles");
}

TEST_F(Controllo, DifferingTotalsAreListedAndTheRecomputeClearsThem) {
    // The wrong totals are written after the movement, so 99 and 5 are what the lists find
    // whatever the insert did to the item.
    Esegui({"INSERT INTO CARICO_DET (ID_CARICO, ID_AAA, CS, QUAN, PREZZO, ID_M) VALUES (0, 10, 'C', 5, 1, 2)",
            "UPDATE AAA SET GIACENZA = 99, ORD_CLI = 5 WHERE ID_AAA = 10"});
    const auto giacenza = [](zel::db::Transaction& tr) { return LeggiControlloGiacenza(tr); };
    EXPECT_EQ(Lista(giacenza, "ID_AAA"), (std::vector<std::string>{"10"}));
    // The three trailing blanks belong to the expected text, as whole strings are compared.
    EXPECT_EQ(Lista(giacenza, "ARTICOLO"), (std::vector<std::string>{"Vite   "}));
    const auto clienti = [](zel::db::Transaction& tr) { return LeggiControlloOrdiniClienti(tr); };
    EXPECT_EQ(Lista(clienti, "ID_AAA"), (std::vector<std::string>{"10"}));
    // The item's history, newest first, with its party column.
    const auto storia = [](zel::db::Transaction& tr) { return LeggiStoriaArticolo(tr, 10); };
    EXPECT_EQ(Lista(storia, "MAGAZZINO"), (std::vector<std::string>{"Negozio"}));
    TFunzioniMagazzino(amb).RicalcolaTutteLeGiacenze();
    EXPECT_TRUE(Lista(giacenza, "ID_AAA").empty());
    // The movement was in warehouse 2, so the recomputed stock must appear there and not only in
    // the item total.
    EXPECT_EQ(GiacenzaM(10, 2), C("5"));
    Coerente(10, "after the recompute");
    Coerente(11, "an item without movements");
}

TEST_F(Controllo, OrphanSaleLinesGetTheirMovementAndOrphanMovementLinesGo) {
    Esegui({"INSERT INTO DOCMAST (ID_DOC, NUMDOC, DATDOC, CS) VALUES (500, 3, '2026-03-10', 'S')",
            "INSERT INTO DOCDET (ID_DOCDET, ID_DOC, ID_AAA, CS, QUANTITA, PREZZO, ID_M) VALUES (501, 500, 10, 'S', 2, 4, 1)",
            "DELETE FROM CARICO_DET WHERE ID_DOCDET = 501",
            "INSERT INTO CARICO_DET (ID_CARICO_DET, ID_CARICO, ID_AAA, CS, QUAN, PREZZO, ID_M) VALUES (900, 777, 11, 'C', 1, 1, 1)"});
    const auto vendite = [](zel::db::Transaction& tr) { return LeggiOrfaniVendite(tr); };
    const auto carichi = [](zel::db::Transaction& tr) { return LeggiOrfaniCarichi(tr); };
    EXPECT_EQ(Lista(vendite, "ID_DOCDET"), (std::vector<std::string>{"501"}));
    EXPECT_EQ(Lista(carichi, "ID_CARICO_DET"), (std::vector<std::string>{"900"}));
    int passi = 0;
    RigeneraOrfaniVendite(dati, {501}, [&] { ++passi; });
    // The callback reports progress per line, so one key gives one step.
    EXPECT_EQ(passi, 1);
    EXPECT_TRUE(Lista(vendite, "ID_DOCDET").empty());
    // A sale of 2 is stored as a movement of -2; a positive sign here would add stock instead of
    // taking it.
    EXPECT_EQ(Valuta("SELECT QUAN FROM CARICO_DET WHERE ID_DOCDET = 501"), C("-2"));
    EliminaOrfaniCarichi(dati, {900});
    EXPECT_TRUE(Lista(carichi, "ID_CARICO_DET").empty());
}

TEST_F(Controllo, SupplierOrderLinesWithoutTheirOrderAreCountedThenRemoved) {
    Esegui({"INSERT INTO ORDF (ID_ORD, NUMORD, DAT) VALUES (60, 1, '2026-03-01')",
            "INSERT INTO ORDFDET (ID_ORDFDET, ID_ORD, ID_AAA, QUAN) VALUES (61, 60, 10, 3)",
            "INSERT INTO ORDFDET (ID_ORDFDET, ID_ORD, ID_AAA, QUAN) VALUES (62, 6000, 10, 2)"});
    int n = 0;
    Lettura(dati, [&](zel::db::Transaction& tr) { n = RigheOrdiniSenzaOrdine(tr); });
    EXPECT_EQ(n, 1);
    EliminaRigheOrdiniSenzaOrdine(dati);
    EXPECT_EQ(Intero("SELECT COUNT(*) FROM ORDFDET"), 1);
    CorreggiOrdiniFornitori(dati);
    EXPECT_EQ(Valuta("SELECT ORD_FOR FROM AAA WHERE ID_AAA = 10"), C("3"));
    const auto fornitori = [](zel::db::Transaction& tr) { return LeggiControlloOrdiniFornitori(tr); };
    EXPECT_TRUE(Lista(fornitori, "ID_AAA").empty());
    // The item's order lines end with the balance row.
    const auto righe = [](zel::db::Transaction& tr) { return LeggiOrdinatoFornitore(tr, 10); };
    EXPECT_EQ(Lista(righe, "TIPO"), (std::vector<std::string>{"O", "SALDO"}));
}

}  // namespace
}  // namespace zelvora::test
