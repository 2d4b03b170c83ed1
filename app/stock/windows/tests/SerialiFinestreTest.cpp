// The serial-number series window as the item card's series button opens it: on
// the item's series, its preview never moving the next number, changes saved at once.
#include <gtest/gtest.h>

#include "app/core/windows/U_RegistroFinestre.h"
#include "app/stock/windows/U_FArticoli.h"
#include "app/stock/windows/U_FCreaSeriale.h"
#include "app/stock/windows/tests/MagazzinoDiProva.h"

using namespace zel::ui;

namespace {

class SerialiFinestre : public FinestreMagazzinoDiProva {
protected:
    void SetUp() override {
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

    f->Quanti->SetText("3");
    f->cxTestClick();
    ASSERT_TRUE(f->Anteprima->Visible());
    ASSERT_EQ(f->Anteprima->Items().Count(), 3);
    EXPECT_EQ(f->Anteprima->Items()[0], "SN000042");
    EXPECT_EQ(f->Anteprima->Items()[2], "SN000044");
    EXPECT_EQ(Valore(0, "SELECT N FROM NSERIE WHERE ID_NSERIE = 103"), "42");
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
    const int nuova = s.FieldByName("ID_NSERIE").AsInteger();
    EXPECT_GT(nuova, 0);
    EXPECT_EQ(Valore(0, "SELECT DES || FISSA || N FROM NSERIE WHERE ID_NSERIE = " + std::to_string(nuova)), "NuovaX1");
    f->Close();
    ed->Close();
    app.ProcessMessages();
}

}  // namespace
