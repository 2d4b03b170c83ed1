// "Inventario" from the main window's command on a copy of the template company:
// the list, the recomputation of the chosen values, and from a row's button the
// closing-stock card with its load-by-load breakdowns.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>

#include "app/core/U_ZelRisorseGrafiche.h"
#include "app/core/windows/U_Main.h"
#include "app/core/windows/U_RegistroFinestre.h"
#include "app/records/windows/testing/RicercheDiProva.h"
#include "app/stock/windows/U_FInventario.h"
#include "app/stock/windows/tests/MagazzinoDiProva.h"

using namespace zel::ui;

namespace {

class Inventario : public FinestreMagazzinoDiProva {
protected:
    void SetUp() override {
        CartellaProgramma();
        // A: stock 10 from 10 @ 1.00 then 4 @ 2.00; B: stock 5 from 10 @ 1 then 10 @ 3; C: no movements.
        Esegui(0, {"INSERT INTO AAA (ID_AAA, N, DES, ID_M, ID_PADRE, D, ACQ) VALUES (30, 30, 'A vite', 1, -1, 0, 2)",
                   "INSERT INTO AAA (ID_AAA, N, DES, ID_M, ID_PADRE, D, ACQ) VALUES (31, 31, 'B dado', 1, -1, 0, 3)",
                   "INSERT INTO AAA (ID_AAA, N, DES, ID_M, ID_PADRE, D, FIFO, LIFO, CMEDIO) VALUES (32, 32, 'C rondella', 1, -1, 0, 7, 9, 11)",
                   "INSERT INTO CARICO (ID_CARICO, DATDOC, CS) VALUES (900, '2026-02-01', 'C')",
                   "INSERT INTO CARICO (ID_CARICO, DATDOC, CS) VALUES (901, '2026-03-01', 'C')",
                   "INSERT INTO CARICO (ID_CARICO, DATDOC, CS) VALUES (902, '2026-04-01', 'SM')",
                   "INSERT INTO CARICO_DET (ID_CARICO, ID_AAA, CS, QUAN, PREZZO, ID_M) VALUES (900, 30, 'C', 10, 1, 1)",
                   "INSERT INTO CARICO_DET (ID_CARICO, ID_AAA, CS, QUAN, PREZZO, ID_M) VALUES (901, 30, 'C', 4, 2, 1)",
                   "INSERT INTO CARICO_DET (ID_CARICO, ID_AAA, CS, QUAN, PREZZO, ID_M) VALUES (902, 30, 'SM', -4, 1, 1)",
                   "INSERT INTO CARICO_DET (ID_CARICO, ID_AAA, CS, QUAN, PREZZO, ID_M) VALUES (900, 31, 'C', 10, 1, 1)",
                   "INSERT INTO CARICO_DET (ID_CARICO, ID_AAA, CS, QUAN, PREZZO, ID_M) VALUES (901, 31, 'C', 10, 3, 1)",
                   "INSERT INTO CARICO_DET (ID_CARICO, ID_AAA, CS, QUAN, PREZZO, ID_M) VALUES (902, 31, 'SM', -15, 1, 1)"});
        Ambiente(messaggi);
    }
    void TearDown() override {
        FinestreMagazzinoDiProva::TearDown();
        ::unsetenv("ZELVORA_DIR");
    }
    zelvora::TFInventario* Apri() {
        if (!main) main = app.CreateForm<zelvora::TFormMain>();
        main->Azione("Inventario")->Execute();
        return dynamic_cast<zelvora::TFInventario*>(zelvora::IstanzaFinestra("TFInventario"));
    }
    std::vector<std::string> Descrizioni(zelvora::TFInventario& f) {
        std::vector<std::string> v;
        for (int r = 0; r < f.gInventario->RowCount(); ++r) v.push_back(f.gInventario->CellText(r, 1));
        return v;
    }
    std::string Valori(int id) {
        return Valore(0, "SELECT CAST(FIFO AS NUMERIC(18,2)) || '/' || CAST(LIFO AS NUMERIC(18,2)) || '/' || "
                         "CAST(CMEDIO AS NUMERIC(18,2)) FROM AAA WHERE ID_AAA = " + std::to_string(id));
    }
    static std::vector<std::string> Colonna(zel::db::Dataset& ds, const char* campo) {
        std::vector<std::string> v;
        for (int n = 1; n <= ds.RecordCount(); ++n) v.push_back(ds.RowValue(n, campo).GetIf<zel::Currency>()->ToString());
        return v;
    }
    zelvora::TFormMain* main = nullptr;
};

TEST_F(Inventario, OnlyTheChosenValueIsRecomputedAndTheListHidesEmptyStockOnRequest) {
    zelvora::TFInventario* f = Apri();
    ASSERT_NE(f, nullptr);
    ASSERT_NE(main->ZelBmp(), nullptr);
    // The picture-only buttons wear the standard print and export faces.
    EXPECT_EQ(f->BtnStampa->AnimGlyph(), main->ZelBmp()->BtnStampa());
    EXPECT_EQ(f->BtnEsporta->AnimGlyph(), main->ZelBmp()->BtnEsporta());
    EXPECT_FALSE(f->BtnStampa->AnimGlyph().Empty());
    ASSERT_EQ(Descrizioni(*f).size(), 3u);
    f->cxInventario->SetChecked(false);
    f->InventarioClick();
    EXPECT_EQ(Descrizioni(*f), (std::vector<std::string>{"A vite", "B dado"}));

    const std::string prima = Valori(32);
    f->cxCalcola->Click();  // no method chosen: not even the zeroing
    EXPECT_EQ(Valori(32), prima);

    f->cxFIFO->SetChecked(true);
    f->cxCalcola->Click();
    EXPECT_EQ(Valori(30), "14.00/0.00/0.00");
    EXPECT_EQ(Valori(31), "15.00/0.00/0.00");
    EXPECT_EQ(Valori(32), "0.00/9.00/11.00");  // no movements: FIFO 0, the others untouched
    for (const std::string& t : avvisi) ADD_FAILURE() << t;
}

// The recomputation lets messages through as its bar moves: a close that comes then
// (the window's close box) waits for the values, then the window goes.
TEST_F(Inventario, AWindowClosedWhileTheValuesAreRecomputedGoesOnceTheyAre) {
    zelvora::TFInventario* f = Apri();
    ASSERT_NE(f, nullptr);
    f->cxFIFO->SetChecked(true);
    bool chiesta = false;
    app.Post([&] {
        chiesta = true;
        f->Close();
    });
    f->cxCalcola->Click();
    ASSERT_TRUE(chiesta) << "the close came while the values were recomputed";
    EXPECT_EQ(Valori(30), "14.00/0.00/0.00");
    EXPECT_EQ(zelvora::IstanzaFinestra("TFInventario"), f) << "the window outlived the recomputation";
    EXPECT_FALSE(f->Visible());
    app.ProcessPosted();
    EXPECT_EQ(zelvora::IstanzaFinestra("TFInventario"), nullptr);
    for (const std::string& t : avvisi) ADD_FAILURE() << t;
}

TEST_F(Inventario, TheCardsBreakdownsShowHowEachValueIsMadeUp) {
    zelvora::TFInventario* f = Apri();
    ASSERT_NE(f, nullptr);
    f->gInventario->UserCellClick(0, 0);  // "A vite"'s button
    auto* card = dynamic_cast<zelvora::TFRimanenze*>(zelvora::IstanzaFinestra("TFRimanenze"));
    ASSERT_NE(card, nullptr);
    EXPECT_EQ(card->Articolo(), 30);
    EXPECT_EQ(card->cxGStoriaArticolo->RowCount(), 3);
    card->BtnFIFO->Click();
    auto* calcolo = dynamic_cast<zelvora::TFCalcolo_valore_rimanenze*>(zelvora::IstanzaFinestra("TFCalcolo_valore_rimanenze"));
    ASSERT_NE(calcolo, nullptr);
    EXPECT_EQ(calcolo->Caption(), "FI.FO.");
    EXPECT_EQ(Colonna(calcolo->Righe(), "Rimanenza"), (std::vector<std::string>{"4", "6"}));
    EXPECT_EQ(calcolo->Righe().Sum("Valore").GetIf<zel::Currency>()->ToString(), "14");

    f->gInventario->UserCellClick(1, 0);  // the card and the breakdown are reused
    EXPECT_EQ(card->Articolo(), 31);
    card->BtnCostoMedio->Click();
    EXPECT_EQ(calcolo->Caption(), "Costo medio");
    EXPECT_EQ(calcolo->LabCostoMedio->Caption(), "Costo medio: 10");
    EXPECT_EQ(calcolo->LabPrezzoMedio->Caption(), "P.zzo medio: 2");
    for (const std::string& t : avvisi) ADD_FAILURE() << t;
}

}  // namespace

// Not loaded whole, the list reads a page of rows at a time as the grid asks for
// more, with neither sorting nor filtering; loaded whole, every row at once.
TEST_F(Inventario, UntickedTheListReadsItsRowsAPageAtATimeAsTheGridAsks) {
    Esegui(0, {"EXECUTE BLOCK AS DECLARE I INTEGER = 0; BEGIN WHILE (I < 250) DO BEGIN "
               "INSERT INTO AAA (ID_AAA, N, DES, ID_M, ID_PADRE, D, ACQ) VALUES (1000 + :I, 1000 + :I, 'Bullone', 1, -1, 0, 1); "
               "I = I + 1; END END"});
    const int tutte = std::stoi(Valore(0, "SELECT COUNT(*) FROM AAA WHERE D = 0"));
    ASSERT_GT(tutte, 2 * zelvora::TFInventario::kPagina);
    zelvora::TFInventario* f = Apri();
    ASSERT_NE(f, nullptr);
    TDBGrid& g = *f->gInventario;
    ASSERT_FALSE(f->cxCD->Checked());
    EXPECT_EQ(g.RowCount(), zelvora::TFInventario::kPagina);
    EXPECT_FALSE(g.ColumnSorting());
    ASSERT_TRUE(g.CanFetchMore());
    g.SetRow(10);
    EXPECT_TRUE(g.FetchMore());
    EXPECT_EQ(g.RowCount(), 2 * zelvora::TFInventario::kPagina);
    EXPECT_EQ(g.Row(), 10) << "the user stays on the row";
    while (g.CanFetchMore()) g.FetchMore();
    ASSERT_EQ(g.RowCount(), tutte);
    // Many rows share one description: the key keeps pages from repeating or skipping.
    std::set<std::int64_t> chiavi;
    for (int r = 1; r <= f->Lista().RecordCount(); ++r)
        if (const auto* id = f->Lista().RowValue(r, "ID_AAA").GetIf<std::int64_t>()) chiavi.insert(*id);
    EXPECT_EQ(static_cast<int>(chiavi.size()), tutte) << "no item read twice";

    // Recomputing or changing the stock choice starts again from the first page.
    f->cxInventario->SetChecked(false);
    f->InventarioClick();
    EXPECT_EQ(Descrizioni(*f), (std::vector<std::string>{"A vite", "B dado"}));
    EXPECT_FALSE(g.CanFetchMore());
    f->cxInventario->SetChecked(true);
    f->InventarioClick();
    EXPECT_EQ(g.RowCount(), zelvora::TFInventario::kPagina);

    f->cxCD->SetChecked(true);
    f->CDClick();
    EXPECT_EQ(g.RowCount(), tutte);
    EXPECT_FALSE(g.CanFetchMore());
    EXPECT_TRUE(g.ColumnSorting());
    f->cxCD->SetChecked(false);
    f->CDClick();
    EXPECT_EQ(g.RowCount(), zelvora::TFInventario::kPagina);
    EXPECT_TRUE(g.CanFetchMore());
    EXPECT_FALSE(g.ColumnSorting());
    for (const std::string& t : avvisi) ADD_FAILURE() << t;
}
