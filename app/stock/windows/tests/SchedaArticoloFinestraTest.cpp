// The item card as a new user fills it in: the sale price typed in the price grid
// (every invoice row and till sale starts from it), and a new item not lost to Esc.
#include <gtest/gtest.h>

#include "app/core/windows/U_RegistroFinestre.h"
#include "app/stock/windows/U_FArticoli.h"
#include "app/stock/windows/tests/MagazzinoDiProva.h"

using namespace zel::ui;

namespace {

class SchedaArticolo : public FinestreMagazzinoDiProva {
protected:
    void SetUp() override {
        Esegui(0, {"INSERT INTO IVA (ID_IVA, IV_A, ALIVA) VALUES (90, 'IVA 22% ordinaria', 22)"});
        Ambiente(messaggi);
    }
    zelvora::TFArticoli* Nuovo() {
        auto* ed = dynamic_cast<zelvora::TFArticoli*>(zelvora::CreaFinestraUnaVolta("TFArticoli"));
        ed->Show();
        ed->BtnNuovo->Click();
        ed->DES->SetText("Tartaruga di legno");
        return ed;
    }
    static int Colonna(const TDBGrid* g, const char* campo) {
        for (int c = 0; c < g->ColumnCount(); ++c)
            if (g->Columns(c).FieldName == campo) return c;
        ADD_FAILURE() << campo << " not a column";
        return -1;
    }
    std::string Listino(int id) {
        return Valore(0, "SELECT CAST(LISTINO AS NUMERIC(18,2)) FROM LISTINI_AAA WHERE ID_LISTINO = 1 AND ID_AAA = " +
                             std::to_string(id));
    }
    int UltimoArticolo() { return std::stoi(Valore(0, "SELECT MAX(ID_AAA) FROM AAA")); }
};

TEST_F(SchedaArticolo, ASalePriceTypedInTheGridIsSavedAndMovesItsRow) {
    zelvora::TFArticoli* ed = Nuovo();
    ed->ACQ->SetText("20,00");
    ed->ACQExit();
    TDBGrid* g = ed->GrigliaListini;
    ASSERT_EQ(g->RowCount(), 1) << "the template's default list";
    EXPECT_EQ(g->CellText(0, Colonna(g, "NOME")), "Listino base");
    EXPECT_FALSE(g->CanEditCell(Colonna(g, "NOME")));

    ASSERT_TRUE(g->UserEditCell(0, Colonna(g, "LISTINO"), "25,00"));
    EXPECT_EQ(g->CellText(0, Colonna(g, "RS")), "25,00") << "the markup on 20,00";
    EXPECT_EQ(g->CellText(0, Colonna(g, "IVATO")), "25,00") << "no VAT code yet";
    // The VAT code picked on the card: the VAT-inclusive price follows, the net one stays.
    ASSERT_TRUE(ed->ID_IVA->UserSetKeyValue(zel::db::Value(90)));
    EXPECT_EQ(g->CellText(0, Colonna(g, "IVATO")), "30,50");
    EXPECT_EQ(g->CellText(0, Colonna(g, "LISTINO")), "25,00");
    ed->SalvaClick();
    const int id = UltimoArticolo();
    EXPECT_EQ(Listino(id), "25.00");
    EXPECT_EQ(Valore(0, "SELECT ID_IVA FROM AAA WHERE ID_AAA = " + std::to_string(id)), "90");

    // A VAT-inclusive price: the net price follows.
    ASSERT_TRUE(g->UserEditCell(0, Colonna(g, "IVATO"), "36,60"));
    EXPECT_EQ(g->CellText(0, Colonna(g, "LISTINO")), "30,00");
    ed->SalvaClick();
    EXPECT_EQ(Listino(id), "30.00");
    // A markup typed gives the price.
    ASSERT_TRUE(g->UserEditCell(0, Colonna(g, "RS"), "10"));
    ed->SalvaClick();
    EXPECT_EQ(Listino(id), "22.00");
    for (const std::string& t : avvisi) ADD_FAILURE() << t;
}

TEST_F(SchedaArticolo, EscOnANewItemAsksToSaveItFirstAndLosesNothing) {
    zelvora::TFArticoli* ed = Nuovo();
    ScriptedDialogPort().ClearRecords();
    ScriptedDialogPort().Answer(mrOk);
    ed->SetActiveControl(ed->DES);
    ed->PressKey(VK_ESCAPE);
    ASSERT_EQ(ScriptedDialogPort().Shown().size(), 1u);
    EXPECT_EQ(ScriptedDialogPort().Last().request.text, "Salvare le modifiche prima di chiudere la finestra !");
    EXPECT_TRUE(ed->Visible()) << "the new item stays on the card";
    EXPECT_EQ(ed->DES->Text(), "Tartaruga di legno");

    ed->SalvaClick();
    EXPECT_EQ(Valore(0, "SELECT DES FROM AAA WHERE ID_AAA = " + std::to_string(UltimoArticolo())), "Tartaruga di legno");
    ed->PressKey(VK_ESCAPE);
    EXPECT_FALSE(ed->Visible()) << "saved: Esc closes";
    EXPECT_EQ(ScriptedDialogPort().Shown().size(), 1u);
}

}  // namespace
