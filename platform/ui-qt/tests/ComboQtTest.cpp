// A drop-down list's entry picked with one mouse click, as with the keys: the
// plain lists, the ones with an edit part and the data-aware lookups.
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QComboBox>
#include <QTableView>
#include <QTest>

#include "platform/ui-qt/QtPlatform.h"
#include "platform/ui-qt/tests/QtTestApp.h"
#include "platform/ui/DBCtrls.h"
#include "platform/ui/Popups.h"
#include "platform/ui/StdCtrls.h"

using namespace zel::ui;
namespace db = zel::db;

namespace {

// QApplication's step before it delivers a press: the focus to the first widget up
// from the one pressed whose policy takes a click.
void QApplicationPrivateFocus(QWidget* pressed) {
    for (QWidget* w = pressed; w; w = w->parentWidget()) {
        if (w->isEnabled() && (w->focusPolicy() & Qt::ClickFocus)) {
            w->setFocus(Qt::MouseFocusReason);
            return;
        }
        if (w->isWindow()) return;
    }
}

class QtCombo : public qt::testing::QtAppTest {
protected:
    // Opens the widget's list and clicks the entry `row`, as the user does.
    void ClickEntry(QComboBox* combo, int row) {
        combo->showPopup();
        platform.ProcessEvents();
        QAbstractItemView* view = combo->view();
        ASSERT_TRUE(view->isVisible());
        const QPoint at = view->visualRect(view->model()->index(row, combo->modelColumn())).center();
        QTest::mouseMove(view->viewport(), at);
        QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, at);
        platform.ProcessEvents();
        EXPECT_FALSE(view->isVisible());
    }
};

}  // namespace

TEST_F(QtCombo, OneClickOnAnEntryPicksItInEveryKindOfList) {
    Owned<TForm> f(new TForm(nullptr));
    f->SetName("FScelte");
    f->SetClientSize(420, 200);
    std::vector<std::string> changes;
    auto combo = [&](const char* name, TComboBoxStyle style, int top) {
        auto* c = new TComboBox(f.get());
        c->SetName(name);
        c->SetParent(f.get());
        c->SetBounds(8, top, 200, 21);
        c->SetStyle(style);
        for (const char* s : {"Rimessa diretta", "Bonifico 30 gg d.f.", "Ri.Ba. 30 gg f.m."}) c->Items().Add(s);
        c->SetItemIndex(0);
        c->OnChange = [&changes, c](TObject*) { changes.push_back(c->Name() + ":" + c->Text()); };
        return c;
    };
    TComboBox* conTesto = combo("ConTesto", csDropDown, 8);
    TComboBox* elenco = combo("Elenco", csDropDownList, 40);
    db::Dataset nomi({{"ID", db::FieldType::Integer}, {"NOME", db::FieldType::String}});
    nomi.LoadRow({7, "Fattura"});
    nomi.LoadRow({9, "Fattura accompagnatoria"});
    nomi.First();
    auto* src = new TDataSource(f.get());
    src->SetDataSet(&nomi);
    auto* lc = new TDBLookupComboBox(f.get());
    lc->SetName("NomeDoc");
    lc->SetParent(f.get());
    lc->SetBounds(8, 72, 200, 21);
    lc->SetListSource(src);
    lc->SetKeyField("ID");
    lc->SetListField("NOME");
    lc->SetKeyValue(db::Value(7));
    f->Show();
    platform.ProcessEvents();
    QWidget* top = platform.WidgetFor(*f);

    ClickEntry(top->findChild<QComboBox*>("ConTesto"), 1);
    EXPECT_EQ(conTesto->ItemIndex(), 1);
    EXPECT_EQ(conTesto->Text(), "Bonifico 30 gg d.f.");
    EXPECT_EQ(top->findChild<QComboBox*>("ConTesto")->currentText(), "Bonifico 30 gg d.f.");
    ClickEntry(top->findChild<QComboBox*>("Elenco"), 2);
    EXPECT_EQ(elenco->ItemIndex(), 2);
    EXPECT_EQ(elenco->Text(), "Ri.Ba. 30 gg f.m.");
    EXPECT_EQ(changes, (std::vector<std::string>{"ConTesto:Bonifico 30 gg d.f.", "Elenco:Ri.Ba. 30 gg f.m."}));
    ClickEntry(top->findChild<QComboBox*>("NomeDoc"), 1);
    EXPECT_EQ(lc->KeyValue(), db::Value(9));
    EXPECT_EQ(lc->Text(), "Fattura accompagnatoria");
}

// The lookup edit's drop-down is a grid in a popup window: the pointer moving onto a
// row and one click there pick it.
TEST_F(QtCombo, OneClickOnARowOfALookupEditsDropDownPicksIt) {
    db::Dataset lista({{"ID", db::FieldType::Integer}, {"NOME", db::FieldType::String, 20}});
    lista.LoadRow({1, "Acconto su fattura"});
    lista.LoadRow({2, "DDT"});
    lista.LoadRow({3, "Fattura"});
    lista.First();
    Owned<TForm> f(new TForm(nullptr));
    f->SetName("FNomi");
    f->SetBounds(50, 50, 300, 200);
    auto* src = new TDataSource(f.get());
    src->SetDataSet(&lista);
    auto* lk = new TLookupEdit(f.get());
    lk->SetName("ID_NOMEDOC");
    lk->SetParent(f.get());
    lk->SetBounds(10, 10, 200, 21);
    lk->SetListSource(src);
    lk->SetKeyField("ID");
    lk->SetListField("NOME");
    int changes = 0;
    lk->OnChange = [&](TObject*) { ++changes; };
    f->Show();
    platform.WidgetFor(*f)->activateWindow();
    lk->SetFocus();
    platform.ProcessEvents();
    ASSERT_TRUE(lk->DropDown());
    platform.ProcessEvents();
    auto* table = platform.WidgetFor(*lk)->findChild<QTableView*>();
    ASSERT_NE(table, nullptr);
    ASSERT_TRUE(table->isVisible());
    const QPoint at = table->visualRect(table->model()->index(2, 0)).center();
    QTest::mouseMove(table->viewport(), at);
    platform.ProcessEvents();
    ASSERT_TRUE(lk->DroppedDown()) << "the pointer over the list leaves it open";
    // What a press does first on a display: the focus goes to the widget pressed, as
    // its policy allows. The list is the edit's own: the edit is not left.
    QApplicationPrivateFocus(table->viewport());
    platform.ProcessEvents();
    ASSERT_TRUE(lk->DroppedDown()) << "the list's own focus does not close it";
    QTest::mouseClick(table->viewport(), Qt::LeftButton, Qt::NoModifier, at);
    platform.ProcessEvents();
    EXPECT_EQ(lk->KeyValue(), db::Value(3));
    EXPECT_EQ(lk->Text(), "Fattura");
    EXPECT_FALSE(lk->DroppedDown());
    EXPECT_FALSE(table->isVisible());
}

// With a plain list's entries shown, the arrows move through them and Return picks
// the one reached: the keys are the open list's, not the closed box's.
TEST_F(QtCombo, TheArrowsAndReturnPickAnEntryFromTheOpenList) {
    Owned<TForm> f(new TForm(nullptr));
    f->SetName("FReport");
    f->SetClientSize(420, 120);
    auto* c = new TComboBox(f.get());
    c->SetName("Report");
    c->SetParent(f.get());
    c->SetBounds(8, 8, 300, 21);
    c->SetStyle(csDropDownList);
    for (const char* s : {"Ordine ditta.zrp", "Ordine.zrp", "Ordine breve.zrp"}) c->Items().Add(s);
    c->SetItemIndex(1);
    std::vector<std::string> changes;
    c->OnChange = [&](TObject*) { changes.push_back(c->Text()); };
    f->Show();
    platform.WidgetFor(*f)->activateWindow();
    c->SetFocus();
    platform.ProcessEvents();
    auto* combo = platform.WidgetFor(*f)->findChild<QComboBox*>("Report");
    combo->showPopup();
    platform.ProcessEvents();
    QAbstractItemView* view = combo->view();
    ASSERT_TRUE(view->isVisible());
    view->setFocus();
    QTest::keyClick(view, Qt::Key_Up);
    platform.ProcessEvents();
    EXPECT_TRUE(view->isVisible()) << "an arrow leaves the list open";
    EXPECT_TRUE(changes.empty()) << "nothing is picked before Return";
    QTest::keyClick(view, Qt::Key_Return);
    platform.ProcessEvents();
    EXPECT_FALSE(view->isVisible());
    EXPECT_EQ(c->ItemIndex(), 0);
    EXPECT_EQ(combo->currentText(), "Ordine ditta.zrp");
    EXPECT_EQ(changes, std::vector<std::string>{"Ordine ditta.zrp"});
}
