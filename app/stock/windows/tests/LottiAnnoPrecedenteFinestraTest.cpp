// "Sincronizza Lotti Anno Precedente" of the movement summary on a company with
// two years: the batches whose descriptors differ, the copy of descriptors and
// the move of marked movements to a new batch.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "app/core/windows/U_Main.h"
#include "app/core/windows/U_RegistroFinestre.h"
#include "app/records/windows/testing/RicercheDiProva.h"
#include "app/stock/windows/U_FLottiAnnoPrecedente.h"
#include "app/stock/windows/U_FRiepilogoCarico.h"
#include "app/stock/windows/tests/MagazzinoDiProva.h"

using zel::ui::TDBGrid;

namespace {

class LottiAnnoPrecedente : public FinestreMagazzinoDiProva {
protected:
    void SetUp() override {
        CartellaProgramma();
        // Batch 40 differs by its date only, 41 is alike, 42 lives in the year before only.
        for (int anno : {0, 1})
            Esegui(anno, {"INSERT INTO AAA (ID_AAA, N, DES, ID_M, ID_PADRE, D) VALUES (20, 20, 'Vite', 1, -1, 0)",
                          std::string("INSERT INTO LOTTO (ID_LOTTO, ID_AAA, LOTTO, NSERIE, DATA) VALUES (40, 20, 'L40', 'S1', '") +
                              (anno == 1 ? "2025-02-01" : "2025-02-02") + "')",
                          "INSERT INTO LOTTO (ID_LOTTO, ID_AAA, LOTTO, DATA) VALUES (41, 20, 'L41', '2025-03-01')",
                          "INSERT INTO CARICO (ID_CARICO, DATDOC, CS) VALUES (900, '2025-03-01', 'C')",
                          "INSERT INTO CARICO_DET (ID_CARICO, ID_AAA, CS, QUAN, PREZZO, ID_M, ID_LOTTO) VALUES (900, 20, 'C', 4, 1, 1, 40)",
                          "INSERT INTO CARICO_DET (ID_CARICO, ID_AAA, CS, QUAN, PREZZO, ID_M, ID_LOTTO) VALUES (900, 20, 'C', 2, 1, 1, 40)",
                          "INSERT INTO CARICO_DET (ID_CARICO, ID_AAA, CS, QUAN, PREZZO, ID_M, ID_LOTTO) VALUES (900, 20, 'C', 3, 1, 1, 41)"});
        Esegui(1, {"INSERT INTO LOTTO (ID_LOTTO, ID_AAA, LOTTO) VALUES (42, 20, 'L42')",
                   "INSERT INTO CARICO_DET (ID_CARICO, ID_AAA, CS, QUAN, PREZZO, ID_M, ID_LOTTO) VALUES (900, 20, 'C', 1, 1, 1, 42)"});
        Ambiente(messaggi);
    }
    void TearDown() override {
        FinestreMagazzinoDiProva::TearDown();
        ::unsetenv("ZELVORA_DIR");
    }
    // The window as "Riepilogo movimenti"'s button "Sincronizza Lotti Anno Precedente" opens it.
    zelvora::TFLottiAnnoPrecedente* Apri() {
        if (!main) main = app.CreateForm<zelvora::TFormMain>();
        main->Azione("RiepilogoCarico")->Execute();
        auto* r = dynamic_cast<zelvora::TFRiepilogoCarico*>(zelvora::IstanzaFinestra("TFRiepilogoCarico"));
        if (!r) return nullptr;
        r->BtnLotti->Click();
        return dynamic_cast<zelvora::TFLottiAnnoPrecedente*>(zelvora::IstanzaFinestra("TFLottiAnnoPrecedente"));
    }
    static std::string Marche(zel::db::Dataset& ds, int n) {
        std::string s;
        for (const char* c : {"D_NSERIE", "D_LOTTO", "D_ALTRO", "D_DATA"}) s += ds.RowValue(n, c).GetIf<bool>() && *ds.RowValue(n, c).GetIf<bool>() ? "1" : "0";
        return s;
    }

    zelvora::TFormMain* main = nullptr;
};

TEST_F(LottiAnnoPrecedente, ADateOnlyDifferenceIsListedAndCopiedIntoTheOpenYear) {
    zelvora::TFLottiAnnoPrecedente* f = Apri();
    ASSERT_NE(f, nullptr);
    EXPECT_FALSE(f->LabNonDisponibile->Visible());
    f->cxCaricaLotti->Click();
    ASSERT_EQ(f->Lotti().RecordCount(), 1);
    EXPECT_EQ(*f->Lotti().RowValue(1, "ID").GetIf<std::int64_t>(), 40);
    EXPECT_EQ(Marche(f->Lotti(), 1), "0001");
    // Only the two date cells ("Data" of each year, columns 3 and 8: the copy
    // buttons' column stands between the years) in the error style.
    std::vector<int> evidenziate;
    for (int c = 0; c < f->gLotti->ColumnCount(); ++c)
        if (f->gLotti->CellStyle(0, c) != zel::ui::TCellStyle{}) evidenziate.push_back(c);
    EXPECT_EQ(evidenziate, (std::vector<int>{3, 8}));
    EXPECT_EQ(f->MovimentiAnnoInCorso().RecordCount(), 2);  // the focused batch's movements

    f->BtnVersoCorrente->Click();
    EXPECT_EQ(domande, (std::vector<std::string>{"Copiare descrizioni lotto \nda Anno precedente ad anno in corso --->"}));
    EXPECT_EQ(Valore(0, "SELECT COUNT(*) FROM LOTTO WHERE ID_LOTTO = 40 AND DATA = '2025-02-01'"), "1");
    EXPECT_EQ(f->Lotti().RecordCount(), 0);
    f->cxCaricaLotti->Click();
    EXPECT_EQ(f->Lotti().RecordCount(), 0);
    for (const std::string& t : avvisi) ADD_FAILURE() << t;
}

TEST_F(LottiAnnoPrecedente, TheComparisonGridHasTheYearsBandsAndTheHiddenDifferences) {
    zelvora::TFLottiAnnoPrecedente* f = Apri();
    ASSERT_NE(f, nullptr);
    using B = std::vector<std::pair<std::string, std::vector<std::string>>>;
    EXPECT_EQ(BandeDi(*f->gLotti), (B{{"Anno precedente", {"N° serie", "Lotto", "Altro", "Data"}},
                                      {"<---------->", {"Copia Lotto"}},
                                      {"Anno in corso", {"N° serie", "Lotto", "Altro", "Data"}},
                                      {"Differenze (nascosta)", {"N° serie", "Lotto", "Altro", "Data"}}}));
    f->cxCaricaLotti->Click();
    // The marks are there for whoever shows their band.
    f->gLotti->SetBandVisible(3, true);
    int data = -1;
    for (int c = 0; c < f->gLotti->ColumnCount(); ++c)
        if (f->gLotti->Columns(c).FieldName == "D_DATA") data = c;
    ASSERT_GE(data, 0);
    EXPECT_TRUE(f->gLotti->ColumnShown(data));
    EXPECT_EQ(f->gLotti->CellStyle(0, data), zel::ui::TCellStyle{});
    EXPECT_NE(f->gLotti->CellText(0, data), f->gLotti->CellText(0, data - 1)) << "the date mark, not the lot mark";
}

TEST_F(LottiAnnoPrecedente, MarkedOpenYearMovementsMoveToANewBatchAndUnmarkedOnesStay) {
    zelvora::TFLottiAnnoPrecedente* f = Apri();
    ASSERT_NE(f, nullptr);
    f->cxCaricaLotti->Click();
    f->cxImporta->Click();  // nothing marked: no batch
    EXPECT_EQ(Valore(0, "SELECT COUNT(*) FROM LOTTO"), "2");

    zel::db::Dataset& m = f->MovimentiAnnoInCorso();
    ASSERT_EQ(m.RecordCount(), 2);
    m.SetRecNo(1);
    const std::int64_t riga = *m.RowValue(1, "ID_CARICO_DET").GetIf<std::int64_t>();
    m.Edit();
    m.FieldByName("NUOVO").SetValue(zel::db::Value(std::int64_t{1}));
    f->cxImporta->Click();  // the pending edit is posted first
    const std::string nuovo = Valore(0, "SELECT ID_LOTTO FROM CARICO_DET WHERE ID_CARICO_DET = " + std::to_string(riga));
    EXPECT_NE(nuovo, "40");
    EXPECT_EQ(Valore(0, "SELECT LOTTO || '/' || NSERIE || '/' || DATA FROM LOTTO WHERE ID_LOTTO = " + nuovo), "L40/S1/2025-02-02");
    EXPECT_EQ(Valore(0, "SELECT COUNT(*) FROM CARICO_DET WHERE ID_LOTTO = 40"), "1");
    EXPECT_EQ(m.RecordCount(), 1);  // the lists reloaded
    for (const std::string& t : avvisi) ADD_FAILURE() << t;
}

// Each row carries its own copy buttons between the two years, the footer counts
// the rows and the movement lists sum their quantities.
TEST_F(LottiAnnoPrecedente, TheRowsCopyButtonsCopyThatRowAndTheFooterCountsTheRows) {
    Esegui(0, {"UPDATE LOTTO SET ALTRO = 'Scaffale' WHERE ID_LOTTO = 41"});
    zelvora::TFLottiAnnoPrecedente* f = Apri();
    ASSERT_NE(f, nullptr);
    f->cxCaricaLotti->Click();
    TDBGrid& g = *f->gLotti;
    ASSERT_EQ(f->Lotti().RecordCount(), 2);
    auto colonna = [](TDBGrid& g, const std::string& campo) {
        for (int c = 0; c < g.ColumnCount(); ++c)
            if (g.Columns(c).FieldName == campo) return c;
        return -1;
    };
    const int copia = colonna(g, "COPIA");
    ASSERT_GE(copia, 0);
    EXPECT_EQ(g.Columns(copia).Buttons, (std::vector<std::string>{"<<<-", "->>>"}));
    EXPECT_EQ(g.FooterText(copia), "2");
    const int riga41 = *f->Lotti().RowValue(1, "ID").GetIf<std::int64_t>() == 41 ? 0 : 1;
    g.UserCellClick(riga41, colonna(g, "NSERIE"));  // a plain cell copies nothing
    g.UserCellClick(riga41, copia);                  // nor the cell beside its buttons
    EXPECT_TRUE(domande.empty());
    TDBGrid& m0 = *f->gMovA0;
    EXPECT_EQ(m0.FooterText(colonna(m0, "QUAN")), "3") << "batch 41's one movement of 3";
    EXPECT_EQ(m0.FooterText(colonna(m0, "NUOVO")), "0");

    // "<<<-" of batch 41's row: the open year's descriptors go to the year before.
    g.UserButtonClick(riga41, copia, 0);
    EXPECT_EQ(domande, (std::vector<std::string>{"Copiare descrizioni lotto \n<--- da Anno in corso ad anno precedente"}));
    EXPECT_EQ(Valore(1, "SELECT ALTRO FROM LOTTO WHERE ID_LOTTO = 41"), "Scaffale");
    ASSERT_EQ(f->Lotti().RecordCount(), 1);
    EXPECT_EQ(*f->Lotti().RowValue(1, "ID").GetIf<std::int64_t>(), 40);
    EXPECT_EQ(g.FooterText(copia), "1");
    // "->>>" of batch 40's row: the year before's date comes into the open year.
    g.UserButtonClick(0, copia, 1);
    EXPECT_EQ(Valore(0, "SELECT COUNT(*) FROM LOTTO WHERE ID_LOTTO = 40 AND DATA = '2025-02-01'"), "1");
    EXPECT_EQ(f->Lotti().RecordCount(), 0);
    EXPECT_EQ(g.FooterText(copia), "0");
    for (const std::string& t : avvisi) ADD_FAILURE() << t;
}

TEST_F(LottiAnnoPrecedente, WithoutThePreviousYearTheLabelShowsAndNothingLoads) {
    a.Percorso = [this](int c) { return c == 0 ? azienda.Params(0).database : std::string("/nessuna/cartella/DB.FDB"); };
    zelvora::ImpostaAmbienteMagazzino(a);
    zelvora::TFLottiAnnoPrecedente* f = Apri();
    ASSERT_NE(f, nullptr);
    EXPECT_TRUE(f->LabNonDisponibile->Visible());
    f->cxCaricaLotti->Click();
    EXPECT_EQ(f->Lotti().RecordCount(), 0);
    EXPECT_TRUE(avvisi.empty());
}

}  // namespace
