// The serial-number series window as the item card's series button opens it: on
// the item's series, its preview never moving the next number, changes saved at once.
#include <gtest/gtest.h>

#include "app/core/windows/U_RegistroFinestre.h"
#include "app/stock/windows/U_FArticoli.h"
#include "app/stock/windows/U_FCreaSeriale.h"
#include "app/stock/windows/U_FGeneraNumeroSerie.h"
#include "app/stock/windows/U_FProduzione.h"
#include "app/stock/windows/tests/MagazzinoDiProva.h"
#include "platform/ui/Headless.h"

using namespace zel::ui;

namespace {

// Drives the serial-number windows through their controls, then checks the database, the captions
// and the dialogs shown. The fixture seeds two series and an item bound to the second, 103. One
// test goes from the item card to the series window and follows its preview, a refused count and
// edits posted on the dataset the window shares with the card's sample label. The other opens a
// production document, builds a range of serials and loads it, then tries two ranges that must be
// refused. Both close their windows and process messages at the end.
class SerialiFinestre : public FinestreMagazzinoDiProva {
protected:
    void SetUp() override {
        // Series 102 sorts before 103, so opening on 103 can't be mistaken for opening on the
        // first row. 102 is also the row that s.First() reaches later in the test.
        Esegui(0, {"INSERT INTO NSERIE (ID_NSERIE, FISSA, LUNG, RIEMP, N, DES) VALUES (102, 'A', 0, '0', 7, 'Altra')",
                   "INSERT INTO NSERIE (ID_NSERIE, FISSA, LUNG, RIEMP, N, DES) VALUES (103, 'SN', 8, '0', 42, 'Seriali')",
                   "INSERT INTO AAA (ID_AAA, N, DES, CODA, ID_M, ID_PADRE, ID_NSERIE, D) VALUES (10, 10, 'Vite', 'VT', 1, -1, 103, 0)"});
        Ambiente(messaggi);
    }
};

TEST_F(SerialiFinestre, TheSeriesButtonOpensTheSeriesOnTheItemsOwn) {
    auto* ed = dynamic_cast<zelvora::TFArticoli*>(zelvora::CreaFinestraUnaVolta("TFArticoli"));
    ASSERT_NE(ed, nullptr);
    ed->Show();
    ed->Mostra(10);
    ed->BtnGeneratoreSeriale->Click();
    auto* f = dynamic_cast<zelvora::TFCreaSeriale*>(zelvora::IstanzaFinestra("TFCreaSeriale"));
    ASSERT_NE(f, nullptr) << (avvisi.empty() ? "" : avvisi.back());
    EXPECT_TRUE(f->Visible());
    EXPECT_EQ(f->Caption(), "Crea modello n° serie");
    zel::db::Dataset& s = f->Serie();
    EXPECT_EQ(s.FieldByName("ID_NSERIE").AsInteger(), 103);

    // LUNG counts the prefix: with FISSA "SN", LUNG 8 and N 42, six digits remain, giving
    // SN000042. Three numbers run from 42 to 44, while N in the table stays 42.
    f->Quanti->SetText("3");
    f->cxTestClick();
    ASSERT_TRUE(f->Anteprima->Visible());
    ASSERT_EQ(f->Anteprima->Items().Count(), 3);
    EXPECT_EQ(f->Anteprima->Items()[0], "SN000042");
    EXPECT_EQ(f->Anteprima->Items()[2], "SN000044");
    EXPECT_EQ(Valore(0, "SELECT N FROM NSERIE WHERE ID_NSERIE = 103"), "42");
    EXPECT_EQ(ed->ESEMPIO->Caption(), "SN000042");
    // A count that is not a whole number is refused, the preview left as it was.
    f->Quanti->SetText("2x");
    // Shown() accumulates, so the count is taken first and compared after the click. The answer is
    // queued ahead because the click itself raises the dialog.
    const std::size_t mostrati = ScriptedDialogPort().Shown().size();
    ScriptedDialogPort().Answer(mrOk);
    f->cxTestClick();
    ASSERT_EQ(ScriptedDialogPort().Shown().size(), mostrati + 1);
    EXPECT_EQ(ScriptedDialogPort().Last().request.text, "Valore non valido: 2x");
    EXPECT_EQ(f->Anteprima->Items().Count(), 3);
    s.Edit();  // the card shows the new next serial at once
    s.FieldByName("N").SetValue(50);
    s.Post();
    EXPECT_EQ(ed->ESEMPIO->Caption(), "SN000050");
    // From here the current row is 102, so the LUNG edit below goes to that series and leaves the
    // item's own alone.
    s.First();  // another series: the preview goes
    EXPECT_FALSE(f->Anteprima->Visible());

    // a changed series and a new one are written at once
    s.Edit();
    s.FieldByName("LUNG").SetValue(4);
    s.Post();
    EXPECT_EQ(Valore(0, "SELECT LUNG FROM NSERIE WHERE ID_NSERIE = 102"), "4");
    s.Append();
    s.FieldByName("DES").SetValue(std::string("Nuova"));
    s.FieldByName("FISSA").SetValue(std::string("X"));
    s.FieldByName("N").SetValue(1);
    s.Post();
    // The test sets no key before Post. The one read back afterwards must be positive and must
    // find the same row in the table.
    const int nuova = s.FieldByName("ID_NSERIE").AsInteger();
    EXPECT_GT(nuova, 0);
    EXPECT_EQ(Valore(0, "SELECT DES || FISSA || N FROM NSERIE WHERE ID_NSERIE = " + std::to_string(nuova)), "NuovaX1");
    f->Close();
    ed->Close();
    app.ProcessMessages();
}

// "*" of the older production window: a range for the produced row, written once.
TEST_F(SerialiFinestre, TheProductionStarLoadsARangeOfSerialsOnce) {
    // The produced row has no lot, so the join in the count below leaves it out and sees just the
    // rows made by the generator.
    Esegui(0, {"INSERT INTO CARICO (ID_CARICO, CS, DATDOC, NOTE) VALUES (700, 'PR', '2026-04-01', 'Produzione di 1 Vite')",
               "INSERT INTO CARICO_DET (ID_CARICO, ID_AAA, QUAN, PREZZO, ID_M, CS) VALUES (700, 10, 1, 3, 1, 'PR')"});
    auto* w = dynamic_cast<zelvora::TFProduzione*>(zelvora::CreaFinestraUnaVolta("TFProduzione"));
    ASSERT_NE(w, nullptr);
    w->Show();
    w->Mostra(700);
    w->BtnSerie->Click();
    auto* g = dynamic_cast<zelvora::TFGeneraNumeroSerie*>(zelvora::IstanzaFinestra("TFGeneraNumeroSerie"));
    ASSERT_NE(g, nullptr) << (avvisi.empty() ? "" : avvisi.back());
    EXPECT_TRUE(g->Visible());
    EXPECT_EQ(g->Articolo->Caption(), "Vite");
    g->FISSAnSerie->SetText("SN");
    // The last number includes the first: 98 + 5 - 1 = 102. With length 5 and the two letters
    // "SN", three digits are left, hence SN098.
    g->DALnSerie->SetText("98");
    g->PERnSerie->SetText("5");
    Word k = VK_RETURN;
    g->PERnSerieKeyDown(k, {});
    EXPECT_EQ(g->ALnSerie->Text(), "102");
    g->LUNGnSerie->SetText("5");
    g->cxGeneraSerieClick();
    ASSERT_EQ(g->Lista->Items().Count(), 5);
    EXPECT_EQ(g->Lista->Items()[0], "SN098");
    EXPECT_EQ(g->Lista->Items()[4], "SN102");
    g->LOTTO->SetText("L7");
    g->cxInserisciSerieClick();
    EXPECT_EQ(messaggi, std::vector<std::string>{"Fatto"});
    // Records are cleared so that the final list holds just the two refusals below, and one answer
    // is queued for each.
    ScriptedDialogPort().ClearRecords();
    ScriptedDialogPort().Answer(mrOk);
    ScriptedDialogPort().Answer(mrOk);
    // Each serial must become its own row that repeats the produced row's quantity 1, price 3 and
    // ID_M, linked to a lot "L7" of item 10. Five serials therefore count 5.
    const std::string righe =
        "SELECT COUNT(*) FROM CARICO_DET D JOIN LOTTO L ON L.ID_LOTTO = D.ID_LOTTO WHERE D.ID_CARICO = 700 AND "
        "D.CS = 'PR' AND D.QUAN = 1 AND D.PREZZO = 3 AND D.ID_M = 1 AND L.ID_AAA = 10 AND L.LOTTO = 'L7'";
    EXPECT_EQ(Valore(0, righe), "5");
    g->cxInserisciSerieClick();  // the same range again: refused, nothing doubled
    EXPECT_EQ(Valore(0, righe), "5");
    EXPECT_EQ(messaggi.size(), 1u);
    w->Mostra(700);
    EXPECT_EQ(w->Quantita->Text(), "1,00") << "the produced row stays the first";

    // "SN" plus "100" takes five characters and only four are allowed, so generation is refused
    // and the five serials listed before remain.
    g->LUNGnSerie->SetText("4");
    g->DALnSerie->SetText("100");
    g->cxGeneraSerieClick();  // refused: the list stays
    EXPECT_EQ(g->Lista->Items().Count(), 5);
    std::vector<std::string> mostrati;
    for (const DialogRecord& d : ScriptedDialogPort().Shown()) mostrati.push_back(d.request.text);
    EXPECT_EQ(mostrati, (std::vector<std::string>{"N° di serie già presente nell'archivio: SN098",
                                                  "Il primo n° di serire è troppo lungo"}));
    g->Close();
    w->Close();
    app.ProcessMessages();
}

}  // namespace
