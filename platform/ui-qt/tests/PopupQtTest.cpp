/*
 * Builds small forms from the model's controls, lets the platform turn them into Qt widgets, and
 * checks that drop-downs behave the same from both sides. Input goes in as Qt events or as model
 * calls, and the outcome is read back as the model's state, the widgets' visibility and text, or a
 * dataset field. ProcessEvents() is run between an action and its check where work may still be
 * queued. The tests cover a plain popup edit, lookup lists and popup edits opened inside grid
 * cells, where the order of focus, exit and key events decides which control gets the text.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QFrame>
#include <QLineEdit>
#include <QTableView>
#include <QToolButton>
#include <QtTest/QTest>

#include "platform/ui-qt/QtPlatform.h"
#include "platform/ui-qt/internal/QtAdapter.h"
#include "platform/ui-qt/tests/QtTestApp.h"
#include "platform/ui/ExtCtrls.h"
#include "platform/ui/Popups.h"

using namespace zel::ui;
namespace db = zel::db;

namespace {

class QtPopup : public qt::testing::QtAppTest {};

}  // namespace

// Opens and closes the same popup by both routes: first with a click on the widget's button and a
// hide() on the Qt side, then with DropDown() and CloseUp() on the model. After each step the
// opposite side is checked, so a signal lost in either direction shows up here.
TEST_F(QtPopup, ThePanelShowsInAPopupWindowUnderTheEditAndClosingReachesTheModel) {
    auto* f = app.CreateForm<TForm>();
    f->SetBounds(50, 50, 400, 300);
    auto* pannello = new TPanel(f);  // a panel of the form that the edit borrows
    pannello->SetName("Pannello");
    pannello->SetParent(f);
    // The panel is hidden on the form itself, yet the line inside it must be visible once the
    // popup is open. Showing it there is therefore the work of the drop-down, not of the panel's
    // own Visible.
    pannello->SetVisible(false);
    auto* dentro = new TEdit(f);
    dentro->SetName("Dentro");
    dentro->SetParent(pannello);
    dentro->SetBounds(2, 2, 100, 21);
    auto* e = new TPopupEdit(f);
    e->SetName("Pop");
    e->SetParent(f);
    e->SetBounds(10, 10, 150, 21);
    e->SetPopupControl(pannello);
    e->PopupWidth = 300;
    e->PopupHeight = 200;
    int chiusure = 0;
    // Counts closings from both routes: the count must be 1 after Qt hides the popup and 2 after
    // the model's CloseUp(). A closing reported twice would fail as surely as one not reported.
    e->OnCloseUp = [&](TObject*) { ++chiusure; };
    f->Show();
    platform.ProcessEvents();
    // The addresses are compared, not the types: the edit must be served by the very adapter
    // object that PopupEditAdapter() returns.
    EXPECT_EQ(&qt::AdapterFor(*e), &qt::PopupEditAdapter());

    QWidget* w = platform.WidgetFor(*e);
    ASSERT_NE(w, nullptr);
    auto* button = w->findChild<QToolButton*>();
    ASSERT_NE(button, nullptr);
    button->click();  // the user's click drops it down
    platform.ProcessEvents();
    ASSERT_TRUE(e->DroppedDown());
    // The popup is a window of its own but still a QObject child of the edit's widget, which is
    // why findChild reaches it from there. The name "popup" is what the search depends on.
    auto* popup = w->findChild<QFrame*>("popup");
    ASSERT_NE(popup, nullptr);
    EXPECT_TRUE(popup->isVisible());
    EXPECT_TRUE(popup->isWindow());
    EXPECT_EQ(popup->size(), QSize(300, 200));
    auto* inner = popup->findChild<QLineEdit*>("Dentro");
    ASSERT_NE(inner, nullptr) << "the form's panel is built inside the popup window";
    EXPECT_TRUE(inner->isVisible());

    popup->resize(340, 220);  // the user drags the size grip
    platform.ProcessEvents();
    // The model now reports the dragged size, 340 by 220, in place of the 300 by 200 it opened
    // with, so the widget's resize has travelled back to it.
    EXPECT_EQ(e->PopupWindowWidth(), 340);
    EXPECT_EQ(e->PopupWindowHeight(), 220);

    // hide() goes straight to the widget and leaves the model uninformed on purpose; the two
    // checks below pass only if the adapter notices the hide and passes it on.
    popup->hide();  // Qt closes a popup on a click elsewhere
    platform.ProcessEvents();
    EXPECT_FALSE(e->DroppedDown());
    EXPECT_EQ(chiusure, 1);

    e->DropDown();  // the model opens it again, with the size the user left
    platform.ProcessEvents();
    // The pointer found at the first opening is used again: the popup window has to outlive its
    // closing and be shown again, not be built anew at each drop-down.
    EXPECT_TRUE(popup->isVisible());
    e->CloseUp();
    platform.ProcessEvents();
    EXPECT_FALSE(popup->isVisible());
    EXPECT_EQ(chiusure, 2);
}

// Checks the list of an unbound lookup edit: there is no data source for a chosen key, so the
// choice is seen in the line's text alone.
TEST_F(QtPopup, ALookupEditListsItsRowsInTheDropDown) {
    db::Dataset lista({{"ID", db::FieldType::Integer}, {"UM", db::FieldType::String, 10}});
    lista.LoadRow({1, "PZ"});
    lista.LoadRow({2, "KG"});
    lista.First();
    auto* f = app.CreateForm<TForm>();
    f->SetBounds(50, 50, 300, 200);
    auto* src = new TDataSource(f);
    src->SetDataSet(&lista);
    auto* lk = new TLookupEdit(f);
    lk->SetParent(f);
    lk->SetBounds(10, 10, 120, 21);
    lk->SetListSource(src);
    lk->SetKeyField("ID");
    lk->SetListField("UM");
    f->Show();
    platform.ProcessEvents();
    ASSERT_TRUE(lk->DropDown());
    platform.ProcessEvents();
    auto* table = platform.WidgetFor(*lk)->findChild<QTableView*>();
    ASSERT_NE(table, nullptr);
    EXPECT_TRUE(table->isVisible());
    EXPECT_EQ(table->model()->rowCount(), 2);
    // The row number counts from zero: UserSelect(1) takes the second row loaded, {2, "KG"}, so
    // the line shows its list field "KG" and not the key 2. Taking a row also closes the list.
    lk->UserSelect(1);
    platform.ProcessEvents();
    EXPECT_EQ(platform.WidgetFor(*lk)->findChild<QLineEdit*>()->text(), "KG");
    EXPECT_FALSE(table->isVisible());
}

// Follows one cell edit from the first key to the stored value: "b" typed on the table opens the
// editor, "ul" typed in its line completes "bul", and Enter writes that over "vite" in the first
// record.
TEST_F(QtPopup, TypingInAPopupColumnOpensTheGridsPopupEditOverTheCell) {
    db::Dataset righe({{"ARTICOLO", db::FieldType::String, 20}, {"QUAN", db::FieldType::String, 10}});
    righe.LoadRow({"vite", "1"});
    righe.LoadRow({"dado", "2"});
    righe.First();
    auto* f = app.CreateForm<TForm>();
    f->SetBounds(50, 50, 400, 300);
    auto* pannello = new TPanel(f);
    pannello->SetName("Pannello");
    pannello->SetParent(f);
    pannello->SetVisible(false);
    auto* rep = new TEditRepository(f);
    auto* item = new TEditRepositoryPopupItem(f);
    item->SetName("cxPop");
    item->SetPopupControl(pannello);
    item->PopupWidth = 200;
    item->PopupHeight = 120;
    rep->Add(item);
    auto* src = new TDataSource(f);
    src->SetDataSet(&righe);
    auto* g = new TDBGrid(f);
    g->SetName("Griglia");
    g->SetParent(f);
    g->SetBounds(10, 10, 360, 200);
    g->SetDataSource(src);
    // The grid's columns are added in the reverse of the dataset's field order, so ARTICOLO is
    // column 1 here although it is field 0 in the dataset. The indexes (0, 1) and
    // SetSelectedIndex(1) below mean the grid's order.
    g->AddColumn("QUAN", "Quantità", 60);
    g->AddColumn("ARTICOLO", "Articolo", 150).RepositoryItem = item;
    g->ColumnsChanged();
    f->Show();
    platform.ProcessEvents();
    auto* tv = qobject_cast<QTableView*>(platform.WidgetFor(*g));
    ASSERT_NE(tv, nullptr);
    // With the editable flag set, the table view could open its own line editor on the same key,
    // and two editors would compete for the cell.
    EXPECT_FALSE(tv->model()->flags(tv->model()->index(0, 1)) & Qt::ItemIsEditable) << "no Qt editor for the popup column";
    platform.WidgetFor(*f)->activateWindow();
    g->SetFocus();
    g->SetSelectedIndex(1);
    platform.ProcessEvents();
    // The key goes to the table, as no editor exists yet. It has to do two things: open the editor
    // and arrive in it as its first letter, which the later "bul" proves.
    QTest::keyClicks(tv, "b");
    platform.ProcessEvents();
    TGridPopupEdit* e = g->InplaceEditor();
    ASSERT_NE(e, nullptr);
    QWidget* ew = platform.WidgetFor(*e);
    ASSERT_NE(ew, nullptr);
    EXPECT_EQ(ew->parentWidget(), tv);
    EXPECT_TRUE(ew->isVisible());
    // visualRect() answers in the viewport's coordinates, while the editor's geometry is relative
    // to the table view, its parent. Moving the rectangle by the viewport's position adds the room
    // the headers take; without it the corners would differ.
    const QRect cella = tv->visualRect(tv->model()->index(0, 1)).translated(tv->viewport()->pos());
    EXPECT_EQ(ew->geometry().topLeft(), cella.topLeft()) << "the editor lies over its cell";
    auto* line = ew->findChild<QLineEdit*>();
    ASSERT_NE(line, nullptr);
    QTest::keyClicks(line, "ul");
    EXPECT_EQ(e->Text(), "bul");
    ASSERT_TRUE(e->DropDown());
    platform.ProcessEvents();
    auto* popup = ew->findChild<QFrame*>("popup");
    ASSERT_NE(popup, nullptr);
    EXPECT_TRUE(popup->isVisible());
    e->CloseUp();
    platform.ProcessEvents();
    QTest::keyClick(line, Qt::Key_Return);
    platform.ProcessEvents();
    EXPECT_EQ(g->InplaceEditor(), nullptr);
    EXPECT_FALSE(ew->isVisible());
    EXPECT_EQ(righe.FieldByName("ARTICOLO").AsString(), "bul");
}

// On a busy display a window is activated late: the click on a field has moved Qt's
// focus (no FocusIn yet) and the keys arrive before the activation. The model must
// follow that focus before the first key: the field left gets its exit first (here it
// reloads the shown keys, as an editor does), and Tab takes the typed name.
TEST_F(QtPopup, ALookupEditTakesANameTypedIntoAWindowNotYetActivated) {
    // If the field left had its exit only after the typing, its handler would read "DDT" and then
    // write key 1 over the choice. The final key 2 and the empty text read at the exit together
    // rule that order out.
    db::Dataset lista({{"ID", db::FieldType::Integer}, {"NOME", db::FieldType::String, 20}});
    lista.LoadRow({1, "Fattura"});
    lista.LoadRow({2, "DDT"});
    lista.First();
    auto scelte = db::Dataset::CreateInMemory({{"ID_NOMEDOC", db::FieldType::Integer}});
    // The appended record gives the lookup a row to write its key into; its ID_NOMEDOC is still
    // empty, which is why the lookup shows no text at the start.
    scelte.Append();
    auto* f = app.CreateForm<TForm>();
    f->SetBounds(50, 50, 300, 200);
    auto* src = new TDataSource(f);
    src->SetDataSet(&lista);
    auto* ds = new TDataSource(f);
    ds->SetDataSet(&scelte);
    ds->SetAutoEdit(true);
    // The edits are created in the order prima, lk, dopo, while on the form lk lies above the
    // other two. Tab from lk must reach dopo, so the order of creation matters here and the
    // positions do not.
    auto* prima = new TEdit(f);
    prima->SetParent(f);
    prima->SetBounds(10, 40, 120, 21);
    auto* lk = new TLookupEdit(f);
    lk->SetParent(f);
    lk->SetBounds(10, 10, 120, 21);
    lk->SetListSource(src);
    lk->SetKeyField("ID");
    lk->SetListField("NOME");
    lk->SetDataSource(ds);
    lk->SetDataField("ID_NOMEDOC");
    auto* dopo = new TEdit(f);
    dopo->SetParent(f);
    dopo->SetBounds(10, 70, 120, 21);
    std::string testoAllUscita;
    // Records what the lookup showed when this field was left, then sets key 1 ("Fattura") to make
    // the lookup reload. Ctrl+A in the lookup's line then selects what is shown, so the typed name
    // replaces it.
    prima->OnExit = [&](TObject*) {
        testoAllUscita = lk->Text();
        scelte.FieldByName("ID_NOMEDOC").SetValue(db::Value(1));
    };
    f->Show();
    platform.ProcessEvents();
    f->SetActiveControl(prima);
    // Another window is still the active one.
    auto* altra = app.CreateForm<TForm>();
    altra->SetBounds(400, 50, 200, 100);
    altra->Show();
    platform.ProcessEvents();
    platform.WidgetFor(*altra)->activateWindow();
    platform.ProcessEvents();
    // The test means something only while the other window is active; were the first form active
    // already, the late activation would not be tried at all.
    ASSERT_EQ(QApplication::activeWindow(), platform.WidgetFor(*altra));

    QLineEdit* line = platform.WidgetFor(*lk)->findChild<QLineEdit*>();
    // QTest delivers these events to the line itself, so they arrive although its window is
    // inactive. The activation is asked for only after the Tab.
    QTest::mouseClick(line, Qt::LeftButton);
    QTest::keyClick(line, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(line, "DDT");
    QTest::keyClick(line, Qt::Key_Tab);
    platform.WidgetFor(*f)->activateWindow();
    platform.ProcessEvents();
    EXPECT_EQ(testoAllUscita, "") << "the field left had its exit before the typing";
    EXPECT_EQ(f->ActiveControl(), dopo);
    EXPECT_EQ(scelte.FieldByName("ID_NOMEDOC").AsString(), "2");
    EXPECT_EQ(lk->Text(), "DDT");
    EXPECT_EQ(line->text(), "DDT");
}

// Here the keys choose the row, with a bound key field as the witness: Enter must store the key of
// the row reached, and Esc must leave the stored key alone.
TEST_F(QtPopup, KeysOnAnOpenDropDownMoveItsRowAndEnterTakesIt) {
    db::Dataset lista({{"ID", db::FieldType::Integer}, {"NOME", db::FieldType::String, 20}});
    lista.LoadRow({1, "Riepilogo"});
    lista.LoadRow({2, "Fatture n\u00b01"});
    lista.LoadRow({3, "Fatture n\u00b02"});
    lista.LoadRow({4, "DDT"});
    lista.First();
    auto scelte = db::Dataset::CreateInMemory({{"ID_NUM", db::FieldType::Integer}});
    scelte.Append();
    auto* f = app.CreateForm<TForm>();
    f->SetBounds(50, 50, 300, 200);
    auto* src = new TDataSource(f);
    src->SetDataSet(&lista);
    auto* ds = new TDataSource(f);
    ds->SetDataSet(&scelte);
    ds->SetAutoEdit(true);
    auto* lk = new TLookupEdit(f);
    lk->SetParent(f);
    lk->SetBounds(10, 10, 120, 21);
    lk->SetListSource(src);
    lk->SetKeyField("ID");
    lk->SetListField("NOME");
    lk->SetDataSource(ds);
    lk->SetDataField("ID_NUM");
    f->Show();
    platform.ProcessEvents();
    f->SetActiveControl(lk);
    QLineEdit* line = platform.WidgetFor(*lk)->findChild<QLineEdit*>();
    QTest::mouseClick(line, Qt::LeftButton);
    QTest::keyClicks(line, "fat");  // the list moves to the first row that starts so
    QTest::keyClick(line, Qt::Key_F4);
    platform.ProcessEvents();
    ASSERT_TRUE(lk->DroppedDown());
    auto* popup = platform.WidgetFor(*lk)->findChild<QFrame*>("popup");
    ASSERT_NE(popup, nullptr);
    // Qt sends the keys to the open popup window, not to the line.
    QTest::keyClick(popup, Qt::Key_Down);
    // Typing "fat" left the list on key 2, so Down goes to 3, Up back to 2 and Down to 3 again.
    // Enter then stores 3; a key handled twice would end on another row.
    QTest::keyClick(popup, Qt::Key_Up);
    QTest::keyClick(popup, Qt::Key_Down);
    QTest::keyClick(popup, Qt::Key_Return);
    platform.ProcessEvents();
    EXPECT_FALSE(lk->DroppedDown());
    EXPECT_EQ(scelte.FieldByName("ID_NUM").AsString(), "3");
    EXPECT_EQ(line->text(), QString::fromUtf8("Fatture n\u00b02"));

    QTest::keyClick(line, Qt::Key_F4);
    platform.ProcessEvents();
    ASSERT_TRUE(lk->DroppedDown());
    QTest::keyClick(popup, Qt::Key_Escape);
    platform.ProcessEvents();
    EXPECT_FALSE(lk->DroppedDown());
    EXPECT_EQ(scelte.FieldByName("ID_NUM").AsString(), "3") << "Esc closes and keeps the choice";
}

// A cell whose text is refused drops down a search (a text box over a result list) on
// that text, as the Enter that wrote it is being handled; from there the keys belong
// to the search: Down into its results, Enter takes the row, the cell gets its value.
TEST_F(QtPopup, ASearchDroppedDownFromAGridCellTakesTheKeysThatFollow) {
    // The grid, its cell editor and the search panel work together through the handlers below,
    // which share `cella`, the editor that dropped the search down. The one cell starts empty.
    db::Dataset righe({{"SOGGETTO", db::FieldType::String, 20}});
    righe.LoadRow({""});
    righe.First();
    db::Dataset risultati({{"NOME", db::FieldType::String, 20}});
    risultati.LoadRow({"Bianchetti"});
    risultati.LoadRow({"Bianchi"});
    risultati.First();
    auto* f = app.CreateForm<TForm>();
    f->SetBounds(50, 50, 400, 300);
    auto* pannello = new TPanel(f);
    pannello->SetName("Pannello");
    pannello->SetParent(f);
    pannello->SetVisible(false);
    auto* testo = new TEdit(f);
    testo->SetName("Testo");
    testo->SetParent(pannello);
    testo->SetBounds(2, 2, 150, 21);
    auto* srcRis = new TDataSource(f);
    srcRis->SetDataSet(&risultati);
    auto* lista = new TDBGrid(f);
    lista->SetName("Lista");
    lista->SetParent(pannello);
    lista->SetBounds(2, 26, 190, 90);
    lista->SetReadOnly(true);
    lista->SetDataSource(srcRis);
    lista->AddColumn("NOME", "Nome", 150);
    lista->ColumnsChanged();
    auto* item = new TEditRepositoryPopupItem(f);
    item->SetPopupControl(pannello);
    item->PopupWidth = 200;
    item->PopupHeight = 120;
    // Moves the focus into the search as it opens, so that the next key reaches the text box and
    // not the cell's line.
    item->OnPopup = [&](TObject*) {
        if (testo->CanFocus()) testo->SetFocus();
    };
    auto* src = new TDataSource(f);
    src->SetDataSet(&righe);
    auto* g = new TDBGrid(f);
    g->SetParent(f);
    g->SetBounds(10, 10, 360, 200);
    g->SetDataSource(src);
    g->AddColumn("SOGGETTO", "Soggetto", 150).RepositoryItem = item;
    g->ColumnsChanged();
    TCustomPopupEdit* cella = nullptr;
    // Setting accetta to false refuses the text, so the cell keeps its editor and nothing is
    // written yet. The text is copied into the search box before the drop-down opens, and the
    // editor is kept in `cella` for the result list to close later.
    g->OnEditValueChanged = [&](TObject* e, TColumn&, bool& accetta) {
        cella = dynamic_cast<TCustomPopupEdit*>(e);
        accetta = false;
        testo->SetText(cella->Text());
        cella->DropDown();
    };
    testo->OnKeyDown = [&](TObject*, Word& key, TShiftState) {
        if (key == VK_DOWN && lista->CanFocus()) lista->SetFocus();
    };
    lista->OnKeyDown = [&](TObject*, Word& key, TShiftState) {
        if (key != VK_RETURN) return;
        // Zeroing the key marks the Enter as used, before the closing gives the focus a chance to
        // move, so the cell does not take the same Enter as its own.
        key = 0;
        const std::string nome = risultati.FieldByName("NOME").AsString();
        cella->CloseUp();
        // This record was loaded, not appended, so it is put into edit state before its field is
        // set.
        righe.Edit();
        righe.FieldByName("SOGGETTO").SetValue(db::Value(nome));
    };
    f->Show();
    platform.ProcessEvents();
    platform.WidgetFor(*f)->activateWindow();
    g->SetFocus();
    g->SetSelectedIndex(0);
    platform.ProcessEvents();
    // Keys sent to the window, unlike those sent to a widget, go through Qt's own choice of
    // receiver: the open popup or the widget with the focus. That choice is part of what is
    // tested.
    QWindow* finestra = platform.WidgetFor(*f)->windowHandle();
    auto* tv = qobject_cast<QTableView*>(platform.WidgetFor(*g));
    ASSERT_NE(tv, nullptr);
    QTest::keyClicks(tv, "b");
    platform.ProcessEvents();
    TGridPopupEdit* e = g->InplaceEditor();
    ASSERT_NE(e, nullptr);
    auto* line = platform.WidgetFor(*e)->findChild<QLineEdit*>();
    ASSERT_NE(line, nullptr);
    QTest::keyClicks(line, "ianch");
    QTest::keyClick(finestra, Qt::Key_Return);
    platform.ProcessEvents();
    ASSERT_TRUE(e->DroppedDown()) << "the refused text drops the search down";
    EXPECT_EQ(testo->Text(), "bianch");
    ASSERT_NE(QApplication::activePopupWidget(), nullptr);
    // Keys go where the window system sends them: to the open popup. Esc from its text
    // box still closes it, back in the cell; more text and Enter drop it down again.
    QTest::keyClick(finestra, Qt::Key_Escape);
    platform.ProcessEvents();
    ASSERT_FALSE(e->DroppedDown());
    EXPECT_EQ(f->ActiveControl(), e);
    // The cell still holds "bianch" after Esc, so one more letter makes "bianchi". The handler
    // refuses it as it did the first text, and the search opens again.
    QTest::keyClick(finestra, 'i');
    QTest::keyClick(finestra, Qt::Key_Return);
    platform.ProcessEvents();
    ASSERT_TRUE(e->DroppedDown());
    EXPECT_EQ(testo->Text(), "bianchi");
    QTest::keyClick(finestra, Qt::Key_Down);
    platform.ProcessEvents();
    EXPECT_EQ(f->ActiveControl(), lista) << "Down moves from the text box into the results";
    EXPECT_EQ(g->InplaceEditor(), e) << "the cell stays open under its search";
    // The first Down only moved the focus, leaving the results on "Bianchetti". This one steps to
    // "Bianchi", and Enter runs the list's handler, which closes the search and writes that name.
    QTest::keyClick(finestra, Qt::Key_Down);
    QTest::keyClick(finestra, Qt::Key_Return);
    platform.ProcessEvents();
    EXPECT_FALSE(e->DroppedDown());
    EXPECT_EQ(righe.FieldByName("SOGGETTO").AsString(), "Bianchi");
}
