// The item card's "..." beside "Ordinato da clienti": the customer-order lines behind
// the item's quantity on customer order, ending with the balance row, which shows its
// name and balance only; the footer counts every quantity once.
#include <gtest/gtest.h>

#include "app/core/windows/U_RegistroFinestre.h"
#include "app/stock/windows/U_FArticoli.h"
#include "app/stock/windows/U_FRiepilogoOrdineCliente.h"
#include "app/stock/windows/tests/MagazzinoDiProva.h"

using namespace zel::ui;

namespace {

// Seeds one customer order with two lines for a single item. The test then goes from the item card
// to the summary window, so both must work out the same balance from these rows.
class RiepilogoOrdineClienteFinestra : public FinestreMagazzinoDiProva {
protected:
    void SetUp() override {
        // The balance the test expects comes from these lines: 10 ordered less 4 delivered leaves
        // 6, and 3 less 0 leaves 3, so 9 in all. The second line has STOP_ORDINE set to 1 and
        // still counts towards that 9. Changing a quantity here changes the card's figure and the
        // footer checks together.
        Esegui(0, {"INSERT INTO CCC (ID_CLI, RAG) VALUES (8, 'Bianchi Srl')",
                   "INSERT INTO AAA (ID_AAA, N, CODA, DES, ID_M, ID_PADRE, D) VALUES (10, 10, 'VITE', 'Vite', 1, -1, 0)",
                   "INSERT INTO DOCMAST (ID_DOC, ID_TIPODOC, ID_NOMEDOC, ID_CLI, NUMDOC, DATDOC, CS) "
                   "VALUES (500, 6, 38, 8, 12, '2026-03-02', 'OC')",
                   "INSERT INTO DOCDET (ID_DOCDET, ID_DOC, ORD, ID_AAA, QUANTITA, QLORDA, CS, STOP_ORDINE, CP) "
                   "VALUES (5000, 500, 1, 10, 10, 4, 'OC', 0, 0)",
                   "INSERT INTO DOCDET (ID_DOCDET, ID_DOC, ORD, ID_AAA, QUANTITA, QLORDA, CS, STOP_ORDINE, CP) "
                   "VALUES (5001, 500, 2, 10, 3, 0, 'OC', 1, 0)"});
        Ambiente(messaggi);
    }
};

TEST_F(RiepilogoOrdineClienteFinestra, TheBalanceRowShowsItsNameAndBalanceOnly) {
    auto* card = dynamic_cast<zelvora::TFArticoli*>(zelvora::CreaFinestraUnaVolta("TFArticoli"));
    ASSERT_NE(card, nullptr);
    card->Show();
    card->Mostra(10);
    EXPECT_EQ(card->ORD_CLI->Text(), "9,00");
    // Calls the button's handler directly; the summary window is then looked up by its registered
    // name, because the handler's result is not used here.
    card->butORD_CLIClick();
    auto* f = dynamic_cast<zelvora::TFRiepilogoOrdineCliente*>(zelvora::IstanzaFinestra("TFRiepilogoOrdineCliente"));
    ASSERT_NE(f, nullptr) << (avvisi.empty() ? "" : avvisi.back());
    EXPECT_TRUE(f->Visible());
    EXPECT_EQ(f->Caption(), "Ordinato da clienti");
    EXPECT_EQ(f->CODA->Text(), "VITE");
    EXPECT_FALSE(f->PanelVarianti->Visible());
    // Two order lines plus the closing balance row, which sits at index 2.
    ASSERT_EQ(f->Griglia->RowCount(), 3);
    // Finds a column by its field name, so the checks survive a change in column order. A missing
    // field gives -1, which the callers pass on without testing it.
    const auto colonna = [f](const char* campo) {
        for (int i = 0; i < f->Griglia->ColumnCount(); ++i)
            if (f->Griglia->Columns(i).FieldName == campo) return i;
        return -1;
    };
    EXPECT_EQ(f->Griglia->CellText(0, colonna("NOMEDOC")), "Ordine cliente");  // the template's
    EXPECT_EQ(f->Griglia->CellText(0, colonna("CLIENTE")), "Bianchi Srl");
    EXPECT_NE(f->Griglia->CellText(0, colonna("ORDINATO")), "");
    EXPECT_EQ(f->Griglia->CellText(0, colonna("SALDO")), "") << "a line shows no balance";
    // Row 1 is the line seeded with ORD 2, the only one with STOP_ORDINE set to 1.
    EXPECT_EQ(f->Griglia->CellText(1, colonna("STOP_ORDINE")), "Sì");
    EXPECT_EQ(f->Griglia->CellText(2, colonna("NOMEDOC")), "SALDO");
    for (const char* c : {"CLIENTE", "NUMDOC", "DATDOC", "ORDINATO", "CONSEGNATO", "STOP_ORDINE"})
        EXPECT_EQ(f->Griglia->CellText(2, colonna(c)), "") << c;
    EXPECT_NE(f->Griglia->CellText(2, colonna("SALDO")), "");
    // Hidden columns with a caption may be shown by the user, those without may not.
    EXPECT_FALSE(f->Griglia->Columns(colonna("NUMORD")).Visible);
    EXPECT_TRUE(f->Griglia->Columns(colonna("NUMORD")).VisibleForCustomization);
    EXPECT_FALSE(f->Griglia->Columns(colonna("ID_DOCDET")).VisibleForCustomization);
    // The footer: 13 ordered, 4 delivered, and the one balance of 9.
    EXPECT_EQ(f->Griglia->FooterText(colonna("ORDINATO")), "13");
    EXPECT_EQ(f->Griglia->FooterText(colonna("CONSEGNATO")), "4");
    EXPECT_EQ(f->Griglia->FooterText(colonna("SALDO")), "9");

    // Asked for another item, the same window shows it.
    Esegui(0, {"INSERT INTO AAA (ID_AAA, N, CODA, DES, ID_M, ID_PADRE, D) VALUES (11, 11, 'DADO', 'Dado', 1, -1, 0)"});
    // Item 11 has no order lines, so only the balance row is left. The pointer comparison below
    // shows that the window was reused, which also keeps the f captured by colonna valid for the
    // last check.
    zelvora::ApriRiepilogoOrdineCliente(11);
    EXPECT_EQ(zelvora::IstanzaFinestra("TFRiepilogoOrdineCliente"), f);
    EXPECT_EQ(f->FID_AAA, 11);
    EXPECT_EQ(f->CODA->Text(), "DADO");
    ASSERT_EQ(f->Griglia->RowCount(), 1);
    EXPECT_EQ(f->Griglia->CellText(0, colonna("NOMEDOC")), "SALDO");
    f->Close();
    card->Close();
}

}  // namespace
