// Bills of materials on screen, headless, on a template copy: the item card's page
// writes its rows at once and its price follows them, refuses a loop, copies a bill
// through the picker; the tools list opens the list of every bill, which shows an
// item in the card; the shortage window opens only when a component is short.
#include <gtest/gtest.h>

#include "app/core/windows/U_RegistroFinestre.h"
#include "app/stock/windows/U_FArticoli.h"
#include "app/stock/windows/U_FDistinta.h"
#include "app/records/windows/testing/RicercheDiProva.h"
#include "app/stock/windows/tests/MagazzinoDiProva.h"
#include "platform/ui/Menus.h"

using namespace zel::ui;

namespace {

// Gives each test two plain components, a bracket without a bill and a shelf whose bill takes 8 of
// each component. The helpers open the item card and add a component as a user would, through the
// picker, the quantity box and the button.
class DistintaFinestre : public FinestreMagazzinoDiProva {
protected:
    void SetUp() override {
        // The costs and stocks are picked for the sums below: Vite costs 2 with 5 in stock, Dado
        // costs 0.50 with 1 in stock. Staffa (20) starts with no rows in DISTINTA, so tests can
        // build its bill from nothing.
        Esegui(0, {"INSERT INTO AAA (ID_AAA, N, DES, UDES, ID_M, ID_PADRE, ACQ, D, DISTBASE, GIACENZA) VALUES (10, 10, 'Vite', 'VITE', 1, -1, 2, 0, 0, 5)",
                   "INSERT INTO AAA (ID_AAA, N, DES, UDES, ID_M, ID_PADRE, ACQ, D, DISTBASE, GIACENZA) VALUES (11, 11, 'Dado', 'DADO', 1, -1, 0.5, 0, 0, 1)",
                   "INSERT INTO AAA (ID_AAA, N, DES, UDES, ID_M, ID_PADRE, ACQ, D, DISTBASE, GIACENZA) VALUES (20, 20, 'Staffa', 'STAFFA', 1, -1, 0, 0, 0, 0)",
                   "INSERT INTO AAA (ID_AAA, N, DES, UDES, ID_M, ID_PADRE, ACQ, D, DISTBASE, GIACENZA) VALUES (30, 30, 'Scaffale', 'SCAFFALE', 1, -1, 0, 0, 1, 0)",
                   "INSERT INTO DISTINTA (ID_AAAP, ID_AAA, QUAN, ID_M) VALUES (30, 10, 8, 1)",
                   "INSERT INTO DISTINTA (ID_AAAP, ID_AAA, QUAN, ID_M) VALUES (30, 11, 8, 1)"});
        Ambiente(messaggi);
    }
    zelvora::TFArticoli* Editor(int id) {
        auto* f = dynamic_cast<zelvora::TFArticoli*>(zelvora::CreaFinestraUnaVolta("TFArticoli"));
        f->Show();
        f->Mostra(id);
        return f;
    }
    void Scegli(zelvora::TFArticoli* ed, int componente, const char* q) {
        auto* ds = ed->Find<TDataSource>("DsSceltaDistinta")->DataSet();
        // A field can be set only while the dataset is being edited, and an earlier call may have
        // left it in that state, so Edit is called only from Browse.
        if (ds->State() == zel::db::DataSetState::Browse) ds->Edit();
        ds->FieldByName("ID_AAA").SetValue(componente);
        ed->Find<TEdit>("QuanDistinta")->SetText(q);
        ed->Find<zelvora::ZelBitBtn>("BtnAggiungiDistinta")->Click();
    }
};

TEST_F(DistintaFinestre, ThePageWritesRowsAtOnceAndThePriceFollowsTheirCost) {
    zelvora::TFArticoli* ed = Editor(20);
    Scegli(ed, 10, "2");
    Scegli(ed, 11, "3");
    // Each entry reads component:quantity:warehouse. The inner query sorts by ID_DIS so that the
    // list follows the order in which the rows were added.
    EXPECT_EQ(Valore(0, "SELECT LIST(ID_AAA || ':' || CAST(QUAN AS INTEGER) || ':' || ID_M) FROM "
                        "(SELECT * FROM DISTINTA WHERE ID_AAAP = 20 ORDER BY ID_DIS)"),
              "10:2:1,11:3:1");
    ASSERT_EQ(ed->Distinta()->Righe().size(), 2u);
    EXPECT_EQ(ed->Find<TLabel>("TotaleCostoDistinta")->Caption(), "5,5000") << "2 x 2 + 3 x 0.50";
    // The same 5.50 is shown with four decimals in the bill's total and with two in the price box.
    EXPECT_EQ(ed->ACQ->Text(), "5,50");

    // A quantity typed in its cell is written at once.
    zel::db::Dataset& righe = ed->Distinta()->Dataset();
    righe.First();
    righe.Edit();
    righe.FieldByName("QUAN").SetValue(zel::Currency::FromInt(4));
    righe.Post();
    EXPECT_EQ(Valore(0, "SELECT CAST(QUAN AS INTEGER) FROM DISTINTA WHERE ID_AAAP = 20 AND ID_AAA = 10"), "4");
    // 4 x 2 + 3 x 0.50 = 9.50, so posting the grid row alone is enough to move the price.
    EXPECT_EQ(ed->ACQ->Text(), "9,50");
    // Saved with the item: the parent's price is the bill's cost.
    ed->BtnSalva->Click();
    // The cast fixes the text at two decimals, whatever the scale of the column.
    EXPECT_EQ(Valore(0, "SELECT CAST(ACQ AS NUMERIC(18,2)) FROM AAA WHERE ID_AAA = 20"), "9.50");

    // The item itself, or an item that contains it, is refused.
    Esegui(0, {"INSERT INTO DISTINTA (ID_AAAP, ID_AAA, QUAN, ID_M) VALUES (30, 20, 1, 1)"});
    for (int ciclico : {20, 30}) {
        // Emptied on each pass so that the count of one belongs to this component alone.
        avvisi.clear();
        Scegli(ed, ciclico, "1");
        ASSERT_EQ(avvisi.size(), 1u) << ciclico;
        EXPECT_NE(avvisi[0].find("Componente non ammesso"), std::string::npos) << avvisi[0];
    }
    EXPECT_EQ(Valore(0, "SELECT COUNT(*) FROM DISTINTA WHERE ID_AAAP = 20"), "2");

    // The grid's pop-up menu: "Cancella" deletes the current row at once; the price
    // refresh only says so, the price having followed already.
    auto* g = ed->Find<TDBGrid>("GrigliaDistinta");
    ASSERT_NE(g->PopupMenu(), nullptr);
    // Finds a menu entry by its caption and gives nullptr when there is none, which is why each
    // entry is asserted before it is clicked.
    auto Voce = [&](const std::string& testo) -> TMenuItem* {
        for (int i = 0; i < g->PopupMenu()->Items()->Count(); ++i)
            if (g->PopupMenu()->Items()->Items(i)->Caption() == testo) return g->PopupMenu()->Items()->Items(i);
        return nullptr;
    };
    ASSERT_NE(Voce("Aggiorna prezzo articolo"), nullptr);
    Voce("Aggiorna prezzo articolo")->Click();
    // The whole list is compared, so this also checks that no earlier step put a message there;
    // the refusals above went to avvisi.
    EXPECT_EQ(messaggi, std::vector<std::string>{"Aggiorno prezzo articolo"});
    EXPECT_EQ(ed->ACQ->Text(), "9,50");
    // The last row is Dado, so deleting it leaves 4 x 2 = 8.00 as the price.
    righe.Last();
    ASSERT_NE(Voce("Cancella"), nullptr);
    Voce("Cancella")->Click();
    EXPECT_EQ(Valore(0, "SELECT LIST(ID_AAA) FROM DISTINTA WHERE ID_AAAP = 20"), "10");
    EXPECT_EQ(ed->ACQ->Text(), "8,00");

    // The kind and the detail print are saved with the item.
    ed->Find<TComboBox>("TIPO_DISTINTA")->UserSelect(1);
    ed->Find<TCheckBox>("DETTAGL")->SetChecked(true);
    ed->BtnSalva->Click();
    // The two columns are joined into one text: the first 1 is the kind chosen by index, the
    // second the ticked box.
    EXPECT_EQ(Valore(0, "SELECT DISTBASE || DETTAGL FROM AAA WHERE ID_AAA = 20"), "11");

    // The tree view: the item's components with theirs.
    auto* tabellare = ed->Find<TSpeedButton>("BtnVistaTabellare");
    auto* vistaAlbero = ed->Find<TSpeedButton>("BtnVistaAlbero");
    EXPECT_TRUE(tabellare->Down());
    vistaAlbero->Click();
    auto* albero = ed->Find<TTreeList>("AlberoDistinta");
    EXPECT_TRUE(albero->Visible());
    EXPECT_TRUE(vistaAlbero->Down()) << "the view shown stays down";
    EXPECT_FALSE(tabellare->Down());
    vistaAlbero->Click();
    EXPECT_TRUE(vistaAlbero->Down()) << "a second click keeps it";
    // Only Vite is left, Dado having been deleted through the menu above.
    ASSERT_EQ(albero->Root().Count(), 1);
    EXPECT_EQ(albero->Root().Items(0)->Text(0), "Vite");
    tabellare->Click();
    EXPECT_FALSE(albero->Visible());
    EXPECT_TRUE(tabellare->Down());
    EXPECT_FALSE(vistaAlbero->Down());
}

TEST_F(DistintaFinestre, TheFigliCellDropsDownTheRowsComponentAsATree) {
    // The bench gets Dado as its first row, which has no bill, and the shelf as its second, which
    // has one. The two rows cover the empty and the filled tree.
    Esegui(0, {"INSERT INTO AAA (ID_AAA, N, DES, UDES, ID_M, ID_PADRE, ACQ, D, DISTBASE, GIACENZA) VALUES (40, 40, 'Banco', 'BANCO', 1, -1, 0, 0, 0, 0)",
               "INSERT INTO DISTINTA (ID_AAAP, ID_AAA, QUAN, ID_M) VALUES (40, 11, 1, 1)",
               "INSERT INTO DISTINTA (ID_AAAP, ID_AAA, QUAN, ID_M) VALUES (40, 30, 2, 1)"});
    zelvora::TFArticoli* ed = Editor(40);
    ed->PagDistinta->PageControl()->SetActivePage(ed->PagDistinta);
    auto* g = ed->Find<TDBGrid>("GrigliaDistinta");
    auto* albero = ed->Find<TTreeList>("AlberoFigli");
    int figli = -1;
    // The column is found by its title, so the test does not depend on the order of the columns;
    // -1 remains if the title is missing and the assertion below stops the test.
    for (int c = 0; c < g->ColumnCount(); ++c)
        if (g->Columns(c).TitleCaption() == "Figli") figli = c;
    ASSERT_GE(figli, 0);
    // A plain item: an empty tree; the shelf: its two components.
    for (auto [riga, attesi] : {std::pair{0, std::vector<std::string>{}}, std::pair{1, std::vector<std::string>{"Vite", "Dado"}}}) {
        g->SetRow(riga);
        ASSERT_TRUE(g->ShowEditor(figli)) << riga;
        ASSERT_TRUE(g->CellEditor()->DropDown()) << riga;
        std::vector<std::string> testi;
        for (int i = 0; i < albero->Root().Count(); ++i) testi.push_back(albero->Root().Items(i)->Text(0));
        EXPECT_EQ(testi, attesi) << riga;
        // The editor is closed before the next pass moves to another row, so each drop-down is
        // opened afresh for its own component.
        g->HideEditor(false);
    }
    EXPECT_FALSE(ed->Find<TTreeList>("AlberoDistinta")->Visible()) << "the table view stays";
    // Dropping the tree down is only a view: the bench still has the two rows it started with.
    EXPECT_EQ(Valore(0, "SELECT COUNT(*) FROM DISTINTA WHERE ID_AAAP = 40"), "2");
}

TEST_F(DistintaFinestre, CopyingABillThroughThePickerAddsItsRows) {
    zelvora::TFArticoli* ed = Editor(20);
    // This row gives Staffa a bill of its own, which is why the picker below lists two items, and
    // it must survive the copy.
    Scegli(ed, 11, "1");
    // Queued before the click because the picker is answered while the click is still running; the
    // Pending check afterwards proves that the picker did open.
    runner->Expect([](TForm& f) {
        auto& p = dynamic_cast<zelvora::TFArticoloDistinta&>(f);
        EXPECT_EQ(p.Caption(), "Articoli con distinta base");
        ASSERT_EQ(p.Articolo->Items().Count(), 2) << "every live item with a bill, this one too";
        EXPECT_EQ(p.Articolo->Items()[0], "Scaffale");
        EXPECT_EQ(p.Articolo->Items()[1], "Staffa");
        p.Articolo->UserSelect(0);
        EXPECT_EQ(p.Albero->Root().Count(), 2);
        EXPECT_FALSE(p.Albero->Columns()[2].Visible) << "no stock column when copying";
        p.BtnOk->Click();
    });
    ed->Find<zelvora::ZelBitBtn>("BtnCopiaDistinta")->Click();
    EXPECT_EQ(runner->Pending(), 0);
    // The copy appends the shelf's rows without merging them: Dado stays once with quantity 1 and
    // is added again with 8.
    EXPECT_EQ(Valore(0, "SELECT LIST(ID_AAA || ':' || CAST(QUAN AS INTEGER)) FROM "
                        "(SELECT * FROM DISTINTA WHERE ID_AAAP = 20 ORDER BY ID_DIS)"),
              "11:1,10:8,11:8");
    // 1 x 0.50 + 8 x 2 + 8 x 0.50 = 20.50.
    EXPECT_EQ(ed->ACQ->Text(), "20,50");
    // A warning during the copy fails the test and its text is printed.
    for (const std::string& t : avvisi) ADD_FAILURE() << t;
}

TEST_F(DistintaFinestre, TheToolsListOpensEveryBillAndItsButtonShowsTheItem) {
    zelvora::TFArticoli* ed = Editor(10);
    // An entry missing from the list gives index -1, caught by the next assertion before the
    // button is clicked.
    ed->cxUtility->SetItemIndex(ed->cxUtility->Items().IndexOf("Lista articoli con distinta"));
    ASSERT_GE(ed->cxUtility->ItemIndex(), 0);
    ed->BtnUtility->Click();
    auto* l = dynamic_cast<zelvora::TFArticoliDistintaBase*>(zelvora::IstanzaFinestra("TFArticoliDistintaBase"));
    ASSERT_NE(l, nullptr) << "not registered";
    // Only the shelf has rows in DISTINTA here, so it is the single root.
    ASSERT_EQ(l->Albero->Root().Count(), 1);
    TTreeListNode* scaffale = l->Albero->Root().Items(0);
    EXPECT_EQ(scaffale->Text(3), "Scaffale");
    EXPECT_EQ(scaffale->Text(5), "Industriale");
    ASSERT_EQ(scaffale->Count(), 2);
    // The card was opened on item 10, so the checks below prove that the button moved the same
    // card to the shelf.
    l->Albero->ButtonClick(scaffale, 0, 0);
    EXPECT_EQ(ed->Editor().Articolo().ID_AAA(), 30);
    EXPECT_EQ(ed->DES->Text(), "Scaffale");
}

TEST_F(DistintaFinestre, TheShortageWindowOpensOnlyWhenAComponentIsShort) {
    auto* w = dynamic_cast<zelvora::TFAllarmeDistinta*>(zelvora::CreaFinestraUnaVolta("TFAllarmeDistinta"));
    ASSERT_NE(w, nullptr);
    // 8 screws of 5 and 8 nuts of 1 for one shelf: shown, both red.
    runner->Expect([](TForm& f) {
        auto& a = dynamic_cast<zelvora::TFAllarmeDistinta&>(f);
        EXPECT_EQ(a.Caption(), "ATTENZIONE !");
        EXPECT_EQ(a.Messaggio->Caption(), "Non ci sono abbastanza componenti in magazzino\r\nper costruire la distinta base !");
        ASSERT_EQ(a.Albero->Root().Count(), 2);
        EXPECT_EQ(a.Albero->Root().Items(0)->Text(0), "Vite");
        EXPECT_EQ(a.Albero->Root().Items(0)->TextColor, clRed) << "a short node is drawn in red";
        a.BtnChiudi->Click();
    });
    // One shelf needs 8 of each component against stocks of 5 and 1, so both nodes are short.
    w->VerificaGiacenza(30, 1);
    EXPECT_EQ(runner->Pending(), 0);
    ASSERT_EQ(w->Nodi().size(), 2u);
    EXPECT_TRUE(w->Nodi()[0].Corto);
    // Enough stock: nothing shown.
    Esegui(0, {"UPDATE AAA SET GIACENZA = 100 WHERE ID_AAA IN (10, 11)"});
    // Two shelves need 16 of each component and 100 are in stock. No answer is queued for a window
    // this time, and the count of shown windows must stay at the one from the first call.
    w->VerificaGiacenza(30, 2);
    EXPECT_FALSE(w->Allarme());
    EXPECT_EQ(runner->Shown().size(), 1u);
}

}  // namespace

namespace {

// The row's item cell: a component chosen in its search or confirmed by its code
// replaces the stored one, the row and the price following; one that would loop is
// refused and the row keeps what is stored.
TEST_F(DistintaFinestre, AComponentChosenInTheRowsItemCellReplacesTheStoredOne) {
    // Sets up both outcomes: DA is a valid replacement, while SC is the shelf, which now contains
    // item 20 and so would loop. Dado moves to warehouse 2 so that a row keeping the old
    // component's warehouse would be noticed.
    Esegui(0, {"UPDATE AAA SET CODA = 'DA' WHERE ID_AAA = 11", "UPDATE AAA SET CODA = 'SC' WHERE ID_AAA = 30",
               "INSERT INTO DISTINTA (ID_AAAP, ID_AAA, QUAN, ID_M) VALUES (30, 20, 1, 1)",
               "INSERT INTO MAGAZZINO (ID_M, MAGAZZINO, PREDEFINITO) VALUES (2, 'Retro', 0)", "UPDATE AAA SET ID_M = 2 WHERE ID_AAA = 11"});
    // The search waits on a timer, so a virtual clock lets the test pass that wait by hand; it is
    // installed before the card is opened.
    auto tempo = std::make_shared<VirtualTimerService>();
    app.SetTimerService(tempo);
    zelvora::test::TRicercheDiProva ricerche(dati, app, azienda.DataRoot().string() + "/");
    zelvora::TFArticoli* ed = Editor(20);
    ed->PagDistinta->PageControl()->SetActivePage(ed->PagDistinta);
    Scegli(ed, 10, "2");
    ASSERT_EQ(ed->ACQ->Text(), "4,00");
    auto* g = ed->Find<TDBGrid>("GrigliaDistinta");
    zelvora::TPannelloRicerca* p = ed->Distinta()->RicercaComponenti();
    ASSERT_NE(p, nullptr);
    // Reads the stored row, not the grid, as component:quantity:warehouse. It relies on item 20
    // having a single row throughout this test.
    auto Riga = [&] {
        return Valore(0, "SELECT ID_AAA || ':' || CAST(QUAN AS INTEGER) || ':' || ID_M FROM DISTINTA WHERE ID_AAAP = 20");
    };

    // Chosen in the drop-down of the text typed.
    g->SetFocus();
    g->UserCellClick(0, 0);
    TGridPopupEdit* cella = g->InplaceEditor();
    ASSERT_NE(cella, nullptr) << "a click on the item cell opens its editor";
    EXPECT_EQ(cella->Text(), "Vite");
    // Delete empties the cell first, so the search runs on "DA" and not on text added to "Vite".
    ed->PressKey(VK_DELETE);
    ed->PressKey('D');
    ed->PressKey('A');
    // Moves the virtual clock on so that the delayed search runs; without it the list would not
    // have dropped down yet.
    tempo->Advance(100);
    ASSERT_TRUE(cella->DroppedDown());
    ASSERT_EQ(p->innerGrid->RowCount(), 1);
    zelvora::test::TRicercheDiProva::Scegli(*p, 0);
    ed->PressKey(VK_RETURN);
    EXPECT_EQ(Riga(), "11:2:2") << "the new component with its own warehouse, the quantity kept";
    EXPECT_EQ(g->CellText(0, 0), "Dado");
    EXPECT_EQ(ed->ACQ->Text(), "1,00") << "2 x 0.50";

    // A code confirmed in the cell: the item that contains this one is refused.
    g->UserCellClick(0, 0);
    ed->PressKey(VK_DELETE);
    ed->TypeText("SC");
    ed->PressKey(VK_RETURN);
    // avvisi is not cleared in this test, so a count of one also shows that the accepted
    // replacement gave no warning.
    ASSERT_EQ(avvisi.size(), 1u);
    EXPECT_NE(avvisi[0].find("Componente non ammesso"), std::string::npos) << avvisi[0];
    EXPECT_EQ(Riga(), "11:2:2");
    EXPECT_EQ(g->CellText(0, 0), "Dado") << "the row shows what is stored";
    // The rows held in memory must agree with the table too, since a refused component left there
    // would show up in later work on the bill.
    EXPECT_EQ(ed->Distinta()->Righe()[0].ID_AAA, 11);
    EXPECT_EQ(ed->ACQ->Text(), "1,00");
}

}  // namespace
