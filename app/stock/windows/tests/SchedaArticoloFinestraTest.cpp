// The item card as a new user fills it in: the sale price typed in the price grid
// (every invoice row and till sale starts from it), and a new item not lost to Esc.
#include <gtest/gtest.h>

#include "app/core/windows/U_RegistroFinestre.h"
#include "app/stock/windows/U_FArticoli.h"
#include "app/stock/windows/tests/MagazzinoDiProva.h"

using namespace zel::ui;

namespace {

// Drives the card through its controls and grid, then reads the saved rows back with SQL, so each
// test covers both what is shown and what is stored.
class SchedaArticolo : public FinestreMagazzinoDiProva {
protected:
    void SetUp() override {
        Ambiente(messaggi);
    }
    // Leaves the card on a new item that has a description but is not yet saved; the caller
    // decides whether to save it or press Esc.
    zelvora::TFArticoli* Nuovo() {
        auto* ed = dynamic_cast<zelvora::TFArticoli*>(zelvora::CreaFinestraUnaVolta("TFArticoli"));
        ed->Show();
        ed->BtnNuovo->Click();
        ed->DES->SetText("Tartaruga di legno");
        return ed;
    }
    // A missing field is recorded as a failure without stopping the test, and -1 goes back to the
    // caller.
    static int Colonna(const TDBGrid* g, const char* campo) {
        for (int c = 0; c < g->ColumnCount(); ++c)
            if (g->Columns(c).FieldName == campo) return c;
        ADD_FAILURE() << campo << " not a column";
        return -1;
    }
    // Reads list 1 only. The cast fixes two decimals, so the text compares as "25.00", with a
    // point where the grid shows a comma.
    std::string Listino(int id) {
        return Valore(0, "SELECT CAST(LISTINO AS NUMERIC(18,2)) FROM LISTINI_AAA WHERE ID_LISTINO = 1 AND ID_AAA = " +
                             std::to_string(id));
    }
    // Gives the new item only when called after the save, and relies on the new item having the
    // highest ID_AAA.
    int UltimoArticolo() { return std::stoi(Valore(0, "SELECT MAX(ID_AAA) FROM AAA")); }
};

TEST_F(SchedaArticolo, ASalePriceTypedInTheGridIsSavedAndMovesItsRow) {
    zelvora::TFArticoli* ed = Nuovo();
    ed->ACQ->SetText("20,00");
    // The exit handler is called by hand after the box is filled; 20,00 is the base for the
    // markups below.
    ed->ACQExit();
    TDBGrid* g = ed->GrigliaListini;
    ASSERT_EQ(g->RowCount(), 1) << "the template's default list";
    EXPECT_EQ(g->CellText(0, Colonna(g, "NOME")), "Listino base");
    EXPECT_FALSE(g->CanEditCell(Colonna(g, "NOME")));

    // Markup is 25 / 20 - 1 = 25 %, and the VAT-inclusive price is 25 x 1.22 = 30,50.
    ASSERT_TRUE(g->UserEditCell(0, Colonna(g, "LISTINO"), "25,00"));
    EXPECT_EQ(g->CellText(0, Colonna(g, "RS")), "25,00") << "the markup on 20,00";
    EXPECT_EQ(g->CellText(0, Colonna(g, "IVATO")), "30,50") << "the items' default VAT, the template's 22 %";
    // The VAT code picked on the card: the VAT-inclusive price follows, the net one stays.
    ASSERT_TRUE(ed->ID_IVA->UserSetKeyValue(zel::db::Value(8)));  // 10 %
    // 25 x 1.10 = 27,50: the VAT is worked out again from the net price.
    EXPECT_EQ(g->CellText(0, Colonna(g, "IVATO")), "27,50");
    EXPECT_EQ(g->CellText(0, Colonna(g, "LISTINO")), "25,00");
    ASSERT_TRUE(ed->ID_IVA->UserSetKeyValue(zel::db::Value(7)));
    EXPECT_EQ(g->CellText(0, Colonna(g, "IVATO")), "30,50");
    ed->SalvaClick();
    const int id = UltimoArticolo();
    EXPECT_EQ(Listino(id), "25.00");
    EXPECT_EQ(Valore(0, "SELECT ID_IVA FROM AAA WHERE ID_AAA = " + std::to_string(id)), "7");

    // A VAT-inclusive price: the net price follows.
    ASSERT_TRUE(g->UserEditCell(0, Colonna(g, "IVATO"), "36,60"));
    // The reverse way: 36,60 / 1.22 = 30,00.
    EXPECT_EQ(g->CellText(0, Colonna(g, "LISTINO")), "30,00");
    ed->SalvaClick();
    EXPECT_EQ(Listino(id), "30.00");
    // A markup typed gives the price.
    ASSERT_TRUE(g->UserEditCell(0, Colonna(g, "RS"), "10"));
    ed->SalvaClick();
    // 20 x 1.10 = 22: the markup applies to the purchase price, not to the 30,00 saved just
    // before.
    EXPECT_EQ(Listino(id), "22.00");
    for (const std::string& t : avvisi) ADD_FAILURE() << t;
}

// Discount mode: the official list's price typed in the grid moves the purchase price
// and every other list by its own discount, shown once the row is posted.
TEST_F(SchedaArticolo, InDiscountModeTheOfficialPriceTypedInTheGridMovesPurchaseAndLists) {
    // List 1 may already be in the template, so it is updated or inserted, whichever applies. The
    // seeded prices fix the discounts: 1 - 30 / 50 = 40 % for the purchase price and 1 - 40 / 50 =
    // 20 % for list 2.
    Esegui(0, {"UPDATE OR INSERT INTO NOME_LISTINI (ID_LISTINO, LISTINO, ACQ, CLIENTE) VALUES (1, 'Ufficiale', 1, -1) "
               "MATCHING (ID_LISTINO)",
               "UPDATE OR INSERT INTO NOME_LISTINI (ID_LISTINO, LISTINO, ACQ, CLIENTE) VALUES (2, 'Rivenditori', 0, -1) "
               "MATCHING (ID_LISTINO)",
               "INSERT INTO AAA (ID_AAA, N, DES, CODA, ID_M, ID_PADRE, D, RICARICO, ACQ, ID_IVA) "
               "VALUES (10, 10, 'Sedia', 'SEDIA', 1, -1, 0, 1, 30, 7)",
               "INSERT INTO LISTINI_AAA (ID_AAA, ID_LISTINO, LISTINO) VALUES (10, 1, 50)",
               "INSERT INTO LISTINI_AAA (ID_AAA, ID_LISTINO, LISTINO) VALUES (10, 2, 40)"});
    auto* ed = dynamic_cast<zelvora::TFArticoli*>(zelvora::CreaFinestraUnaVolta("TFArticoli"));
    ed->Show();
    ed->Mostra(10);
    TDBGrid* g = ed->GrigliaListini;
    ASSERT_EQ(g->RowCount(), 2);
    EXPECT_EQ(g->CellText(0, Colonna(g, "RS")), "40,00") << "the official list's discount to the purchase price";
    EXPECT_EQ(g->CellText(1, Colonna(g, "RS")), "20,00");
    ASSERT_TRUE(g->UserEditCell(0, Colonna(g, "LISTINO"), "100"));
    // The 40 % discount is kept: 100 x 0.60 = 60. This shows before the row is posted.
    EXPECT_EQ(ed->ACQ->Text(), "60,00");
    // Row 1 is read only after this post: 100 x 0.80 = 80,00 net, and 80 x 1.22 = 97,60 with VAT.
    ed->DsListini->DataSet()->Post();
    EXPECT_EQ(g->CellText(1, Colonna(g, "LISTINO")), "80,00");
    EXPECT_EQ(g->CellText(1, Colonna(g, "IVATO")), "97,60");
    ed->SalvaClick();
    EXPECT_EQ(Valore(0, "SELECT CAST(ACQ AS INTEGER) FROM AAA WHERE ID_AAA = 10"), "60");
    EXPECT_EQ(Listino(10), "100.00");
    EXPECT_EQ(Valore(0, "SELECT CAST(LISTINO AS INTEGER) FROM LISTINI_AAA WHERE ID_AAA = 10 AND ID_LISTINO = 2"), "80");
    for (const std::string& t : avvisi) ADD_FAILURE() << t;
}

TEST_F(SchedaArticolo, EscOnANewItemAsksToSaveItFirstAndLosesNothing) {
    zelvora::TFArticoli* ed = Nuovo();
    // Records are cleared so that the counts below start at zero, and the answer is set before the
    // key press that raises the question.
    ScriptedDialogPort().ClearRecords();
    ScriptedDialogPort().Answer(mrOk);
    ed->SetActiveControl(ed->DES);
    ed->PressKey(VK_ESCAPE);
    ASSERT_EQ(ScriptedDialogPort().Shown().size(), 1u);
    EXPECT_EQ(ScriptedDialogPort().Last().request.text, "Salvare le modifiche prima di chiudere la finestra !");
    EXPECT_TRUE(ed->Visible()) << "the new item stays on the card";
    EXPECT_EQ(ed->DES->Text(), "Tartaruga di legno");

    // Answering OK left the card open, so the save is made explicitly here.
    ed->SalvaClick();
    EXPECT_EQ(Valore(0, "SELECT DES FROM AAA WHERE ID_AAA = " + std::to_string(UltimoArticolo())), "Tartaruga di legno");
    ed->PressKey(VK_ESCAPE);
    EXPECT_FALSE(ed->Visible()) << "saved: Esc closes";
    // Still one dialog: the second Esc asked nothing, because there was nothing left to save.
    EXPECT_EQ(ScriptedDialogPort().Shown().size(), 1u);
}

}  // namespace
