/*
 * Runs the model's forms and controls as real Qt widgets and checks the link in both directions:
 * what the model sets must show on the widget, and what a user does to the widget must reach the
 * model and its handlers. A test builds a form, shows it, lets ProcessEvents() settle queued work,
 * finds the widgets through WidgetFor() and their object names, and then acts on one side and
 * reads the other. SampleForm and Clients() supply a common window and data. Modal loops, timers,
 * the clipboard, file drops and Qt's translated texts are exercised as well.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QDialogButtonBox>
#include <QFile>
#include <QLibraryInfo>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMimeData>
#include <QDropEvent>
#include <QMenuBar>
#include <QMimeData>
#include <QUrl>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QHeaderView>
#include <QTableView>
#include <QTabBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QTest>
#include <QTimer>
#include <filesystem>

#include "platform/ui-qt/QtPlatform.h"
#include "platform/ui-qt/tests/QtTestApp.h"
#include "platform/ui/ActnList.h"
#include "platform/ui/Clipboard.h"
#include "platform/ui/ComCtrls.h"
#include "platform/ui/DBCtrls.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/ExtCtrls.h"
#include "platform/ui/Menus.h"

using namespace zel::ui;
namespace db = zel::db;

namespace {

// A sample editor window: a panel with labels and edits, buttons, a menu and a grid.
struct SampleForm : TForm {
    TPanel* Panel1;
    TLabel* LblNome;
    TEdit* EdNome;
    TButton* Ok;
    TButton* Annulla;
    TDBGrid* Griglia;
    TDataSource* Sorgente;
    TMainMenu* Menu1;
    TMenuItem* MenuFile;
    TMenuItem* MenuEsci;
    TStatusBar* Stato;
    int okClicks = 0;
    // Gathers a mark for each F5 the form sees, so a key delivered twice would read "F5F5" and
    // fail the comparison.
    std::string keys;

    // Keeps a pointer to `ds` through the data source, so the dataset must live as long as the
    // form uses it. The controls are built in the order their alignment needs: the panel takes the
    // top, the status bar is added, and the grid set to alClient gets what is left.
    SampleForm(TComponent* owner, db::Dataset& ds) : TForm(owner) {
        SetName("FSample");
        SetCaption("Clienti");
        SetBorderStyle(bsSingle);
        // Only the position counts here; the zero width and height are replaced by SetClientSize()
        // on the next line, which sizes the inside of the window.
        SetBounds(40, 30, 0, 0);
        SetClientSize(480, 320);
        // Lets the form's OnKeyDown see keys typed in its controls: F5 pressed in EdNome is
        // recorded by the handler below.
        SetKeyPreview(true);
        Panel1 = Add<TPanel>("Panel1", this);
        Panel1->SetAlign(alTop);
        Panel1->SetHeight(70);
        Panel1->SetCaption("");
        LblNome = Add<TLabel>("LblNome", Panel1);
        LblNome->SetBounds(8, 12, 90, 13);
        LblNome->SetCaption("Ragione sociale");
        EdNome = Add<TEdit>("EdNome", Panel1);
        EdNome->SetBounds(110, 8, 200, 21);
        Ok = Add<TButton>("Ok", Panel1);
        Ok->SetBounds(320, 8, 75, 25);
        Ok->SetCaption("OK");
        Ok->OnClick = [this](TObject*) { ++okClicks; };
        Annulla = Add<TButton>("Annulla", Panel1);
        Annulla->SetBounds(320, 38, 75, 25);
        Annulla->SetCaption("Annulla");
        Stato = Add<TStatusBar>("Stato", this);
        Stato->AddPanel("Pronto", 120);
        Sorgente = new TDataSource(this);
        Sorgente->SetDataSet(&ds);
        Griglia = Add<TDBGrid>("Griglia", this);
        Griglia->SetAlign(alClient);
        Griglia->SetDataSource(Sorgente);
        Griglia->AddColumn("NOME", "Nome", 200);
        Griglia->AddColumn("CITTA", "Città", 150);
        Menu1 = new TMainMenu(this);
        MenuFile = Menu1->Items()->AddItem("MenuFile", "&File");
        MenuEsci = MenuFile->AddItem("MenuEsci", "Esci");
        SetMenu(Menu1);
        OnKeyDown = [this](TObject*, Word& k, TShiftState) {
            if (k == VK_F5) {
                keys += "F5";
                // A zeroed key counts as used and goes no further to the control that has the
                // focus.
                k = 0;
            }
        };
    }
    // Owner and parent are separate here: the form owns every control made this way and frees it,
    // while `parent` decides where the control is shown. The name is set before the parent, so the
    // widget found later by name has it from the start.
    template <class T>
    T* Add(const char* name, TWinControl* parent) {
        auto* c = new T(this);
        c->SetName(name);
        c->SetParent(parent);
        return c;
    }
};

// Leaves the first record, Rossi, current, with Bianchi in row 1. It returns the dataset by value;
// a test keeps it in a local, since the form works on its address.
db::Dataset Clients() {
    db::Dataset ds({{"NOME", db::FieldType::String}, {"CITTA", db::FieldType::String}});
    ds.LoadRow({"Rossi", "Milano"});
    ds.LoadRow({"Bianchi", "Torino"});
    ds.First();
    return ds;
}

// QRect takes a width and a height, unlike the model's TRect, which holds right and bottom edges:
// the grid's TRect {0, 70, 480, 301} is a QRect of 480 by 231 at (0, 70).
QRect ModelRect(const TControl* c) { return {c->Left(), c->Top(), c->Width(), c->Height()}; }

class QtFixture : public qt::testing::QtAppTest {};

}  // namespace

// Walks one window through the whole exchange, part by part, on the same form. The order matters
// in places: the close query refuses, so the form is still there for the page controls and the
// screenshot that follow.
TEST_F(QtFixture, WidgetTreeMatchesTheModelAndEventsComeBack) {
    db::Dataset ds = Clients();
    auto* f = app.CreateForm<SampleForm>(ds);
    f->Show();
    platform.ProcessEvents();
    QWidget* top = platform.WidgetFor(*f);
    ASSERT_NE(top, nullptr);
    EXPECT_TRUE(top->isVisible());
    EXPECT_EQ(top->windowTitle(), "Clienti");

    // Names, kinds, captions and geometry are the model's.
    auto* ok = top->findChild<QPushButton*>("Ok");
    auto* ed = top->findChild<QLineEdit*>("EdNome");
    auto* lbl = top->findChild<QLabel*>("LblNome");
    auto* grid = top->findChild<QTableView*>("Griglia");
    auto* panel = top->findChild<QWidget*>("Panel1");
    ASSERT_TRUE(ok && ed && lbl && grid && panel);
    EXPECT_EQ(ok->text(), "OK");
    EXPECT_EQ(lbl->text(), "Ragione sociale");
    EXPECT_EQ(ok->geometry(), ModelRect(f->Ok));
    EXPECT_EQ(ed->geometry(), ModelRect(f->EdNome));
    EXPECT_EQ(panel->geometry(), QRect(0, 0, 480, 70));
    EXPECT_EQ(grid->geometry(), ModelRect(f->Griglia));
    EXPECT_EQ(f->Griglia->BoundsRect(), (TRect{0, 70, 480, 301})) << "between the panel and the status bar";
    auto* menuBar = top->findChild<QMenuBar*>();
    ASSERT_NE(menuBar, nullptr);
    ASSERT_EQ(menuBar->actions().size(), 1);
    EXPECT_EQ(menuBar->actions()[0]->text(), "&File");

    int exits = 0;
    f->MenuEsci->OnClick = [&](TObject*) { ++exits; };
    menuBar->actions()[0]->menu()->actions()[0]->trigger();
    EXPECT_EQ(exits, 1);
    f->MenuEsci->SetCaption("Chiudi");
    platform.ProcessEvents();
    // The action is looked up again from the bar and not kept from before, so the check holds
    // whether the menu is updated in place or rebuilt.
    EXPECT_EQ(top->findChild<QMenuBar*>()->actions()[0]->menu()->actions()[0]->text(), "Chiudi");

    // The grid shows the dataset and follows it both ways.
    ASSERT_EQ(grid->model()->rowCount(), 2);
    EXPECT_EQ(grid->model()->headerData(1, Qt::Horizontal).toString(), "Città");
    EXPECT_EQ(grid->model()->index(1, 0).data().toString(), "Bianchi");
    // The dataset moves to its second record and the view's current row follows to 1. The next
    // step goes the other way: picking row 0 in the view takes the dataset back to record 1, as
    // RecNo() counts from one and rows from zero.
    ds.Next();
    platform.ProcessEvents();
    EXPECT_EQ(grid->currentIndex().row(), 1);
    grid->setCurrentIndex(grid->model()->index(0, 0));
    EXPECT_EQ(ds.RecNo(), 1);

    // Clicks, typing and keys reach the model; model changes reach the widgets.
    ok->click();
    EXPECT_EQ(f->okClicks, 1);
    f->Ok->SetEnabled(false);
    // No events are processed between the change and the check: state, caption and bounds have to
    // be on the widget as soon as the setter returns.
    EXPECT_FALSE(ok->isEnabled());
    f->Ok->SetCaption("Conferma");
    f->Ok->SetBounds(300, 10, 90, 25);
    EXPECT_EQ(ok->text(), "Conferma");
    EXPECT_EQ(ok->geometry(), QRect(300, 10, 90, 25));
    // Typing needs the window active and the line focused; the events are processed afterwards so
    // that both have taken effect before the first key.
    top->activateWindow();
    ed->setFocus();
    platform.ProcessEvents();
    QTest::keyClicks(ed, "Verdi");
    EXPECT_EQ(f->EdNome->Text(), "Verdi");
    QTest::keyClick(ed, Qt::Key_F5);
    EXPECT_EQ(f->keys, "F5");
    f->EdNome->SetText("Neri");
    EXPECT_EQ(ed->text(), "Neri");

    // New controls appear at once; freed ones go.
    auto* extra = new TLabel(f);
    extra->SetName("Extra");
    extra->SetCaption("Nuovo");
    extra->SetParent(f->Panel1);
    // The new label must exist as soon as it has a parent, before any events run. Its removal is
    // checked only after ProcessEvents(), which leaves room for a deferred delete.
    EXPECT_NE(top->findChild<QLabel*>("Extra"), nullptr);
    extra->Free();
    platform.ProcessEvents();
    EXPECT_EQ(top->findChild<QLabel*>("Extra"), nullptr);

    // The window's close box asks the model.
    bool asked = false;
    f->OnCloseQuery = [&](TObject*, bool& can) {
        asked = true;
        can = false;
    };
    top->close();
    EXPECT_TRUE(asked);
    EXPECT_TRUE(f->Visible());

    // Page controls: the tab bar and the pages are the model's.
    auto* pages = new TPageControl(f);
    pages->SetName("Pagine");
    pages->SetParent(f->Panel1);
    pages->SetBounds(400, 0, 80, 70);
    TTabSheet* p1 = pages->AddPage("Pag1", "Dati");
    TTabSheet* p2 = pages->AddPage("Pag2", "Note");
    // The tab bar is searched for under this page control's own widget, so another bar in the
    // window could not be taken for it.
    auto* tabs = top->findChild<QWidget*>("Pagine")->findChild<QTabBar*>("tabs");
    ASSERT_NE(tabs, nullptr);
    EXPECT_EQ(tabs->count(), 2);
    EXPECT_EQ(tabs->tabText(1), "Note");
    // Changing the tab on the widget must change the model's active page, and then show that
    // page's widget and hide the other's.
    tabs->setCurrentIndex(1);
    EXPECT_EQ(pages->ActivePage(), p2);
    EXPECT_FALSE(top->findChild<QWidget*>("Pag1")->isVisible());
    EXPECT_TRUE(top->findChild<QWidget*>("Pag2")->isVisible());
    // Pages switched by buttons of their own: with every tab hidden no tab is drawn.
    EXPECT_TRUE(tabs->isVisible());
    // Hiding both tabs hides the bar, and one tab shown again is enough to bring it back. The
    // pages themselves are not removed.
    p1->SetTabVisible(false);
    p2->SetTabVisible(false);
    EXPECT_FALSE(tabs->isVisible());
    p2->SetTabVisible(true);
    EXPECT_TRUE(tabs->isVisible());

    // A screenshot as the test's artefact.
    std::string png = std::string(ZEL_UIQT_ARTIFACT_DIR) + "/sample_form.png";
    qt::GrabToPng(platform, *f, png);
    QImage shot(QString::fromStdString(png));
    EXPECT_EQ(shot.width(), 480);
    // The height has a lower bound only, as the window also holds a menu bar besides its client
    // area of 320; the width is exactly that of the client area.
    EXPECT_GE(shot.height(), 320);
}

// ShowModal() and MessageDlg() block until they are answered, so the answer is queued on a timer
// beforehand and is run by the event loop they start.
TEST_F(QtFixture, ModalFormsAndMessageBoxesRunInQt) {
    db::Dataset ds = Clients();
    auto* f = app.CreateForm<SampleForm>(ds);
    f->Ok->SetModalResult(mrOk);
    QTimer::singleShot(50, [f] { f->Ok->PerformClick(); });
    EXPECT_EQ(f->ShowModal(), mrOk);
    // The modal form is hidden when it ends, not destroyed: its widget can still be asked, and the
    // same form owns the timer used further down.
    EXPECT_FALSE(platform.WidgetFor(*f)->isVisible());

    QStringList buttons;
    QString text;
    QTimer::singleShot(50, [&] {
        QMessageBox* box = nullptr;
        // MessageDlg() hands out no pointer to its box, so the visible QMessageBox is searched for
        // among the top-level windows.
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* b = qobject_cast<QMessageBox*>(w); b && b->isVisible()) box = b;
        if (!box) return;
        text = box->text();
        // All the texts are gathered before the second loop clicks, because the click ends the
        // dialog.
        for (QAbstractButton* b : box->buttons()) buttons << b->text();
        for (QAbstractButton* b : box->buttons())
            if (b->text() == QString::fromUtf8("Sì")) b->click();
    });
    EXPECT_EQ(MessageDlg("Esci da Zelvora ?", mtConfirmation, mbYesNo | mbCancel), mrYes);
    EXPECT_EQ(text, "Esci da Zelvora ?");
    // The order of a message box's buttons depends on the desktop's style. Sorting leaves the test
    // to check which buttons there are, not where they stand.
    buttons.sort();
    EXPECT_EQ(buttons, (QStringList{"Annulla", "No", QString::fromUtf8("Sì")}));

    // Timers run on Qt's clock.
    auto* t = new TTimer(f);
    t->SetInterval(10);
    int ticks = 0;
    t->OnTimer = [&](TObject*) {
        // Turning the timer off at the second tick keeps the count at exactly 2. The loop below
        // waits in steps of 10 ms and gives up after 100 of them, so a timer that does not run
        // fails the test and does not hang it.
        if (++ticks == 2) t->SetEnabled(false);
    };
    for (int i = 0; i < 100 && ticks < 2; ++i) QTest::qWait(10);
    EXPECT_EQ(ticks, 2);
}

TEST_F(QtFixture, TheGridPaintsTheStyleItsHandlerGivesEachCell) {
    db::Dataset ds = Clients();
    auto* f = app.CreateForm<SampleForm>(ds);
    // The handler is also asked with a null column, for the row as a whole; colouring then is what
    // paints the row's indicator cell. With a column, only CITTA of the record whose town is
    // Torino gets the colour, which is cell (1, 1) and not (1, 0) or (0, 1).
    f->Griglia->OnGetContentStyle = [](const db::Dataset& r, const TColumn* c, TCellStyle& s) {
        if (r.FieldByName("CITTA").AsString() == "Torino" && (!c || c->FieldName == "CITTA")) s.Color = RGB(0, 160, 0);
    };
    f->Show();
    platform.ProcessEvents();
    auto* tv = platform.WidgetFor(*f)->findChild<QTableView*>("Griglia");
    ASSERT_NE(tv, nullptr);
    const QImage img = tv->viewport()->grab().toImage();
    // Reads the pixel at the middle of a cell in the picture. visualRect() and the grabbed
    // viewport share the same coordinates, so no shift is needed.
    auto colore = [&](int row, int col) { return img.pixelColor(tv->visualRect(tv->model()->index(row, col)).center()); };
    EXPECT_EQ(colore(1, 1), QColor(0, 160, 0));
    EXPECT_NE(colore(1, 0), QColor(0, 160, 0)) << "only the styled cell";
    EXPECT_NE(colore(0, 1), QColor(0, 160, 0)) << "only the styled row";
    // The row's indicator cell.
    QHeaderView* indicatori = tv->verticalHeader();
    const QImage hdr = indicatori->grab().toImage();
    // A point halfway across the header and halfway down the second row's section. The check of
    // the first row below uses a point 9 pixels under that row's top.
    const QPoint centro(indicatori->width() / 2, indicatori->sectionViewportPosition(1) + indicatori->sectionSize(1) / 2);
    EXPECT_EQ(hdr.pixelColor(centro), QColor(0, 160, 0));
    EXPECT_NE(hdr.pixelColor(QPoint(centro.x(), indicatori->sectionViewportPosition(0) + 9)), QColor(0, 160, 0));

    // Fitted to the width: the two columns share the rows' width as designed (200:150).
    f->Griglia->SetColumnAutoWidth(true);
    platform.ProcessEvents();
    const int larga = tv->viewport()->width();
    EXPECT_EQ(tv->columnWidth(0) + tv->columnWidth(1), larga);
    // The ratio 200:150 is compared by cross products, to stay in whole numbers. The sum being
    // fixed, one pixel moved between the columns changes the difference by 350, so a limit of 200
    // allows for rounding to the nearest pixel and no more. With 460 pixels, 263 and 197 give
    // 39450 and 39400.
    EXPECT_NEAR(tv->columnWidth(0) * 150, tv->columnWidth(1) * 200, 200);
    f->SetClientSize(600, 320);
    platform.ProcessEvents();
    EXPECT_GT(tv->viewport()->width(), larga);
    EXPECT_EQ(tv->columnWidth(0) + tv->columnWidth(1), tv->viewport()->width()) << "refitted when resized";
}

// Checks move between the list and its widget in both directions, and OnClickCheck must run once
// for each toggle by the user. The second item is checked before the form is shown, which also
// tests the state a new widget starts with.
TEST_F(QtFixture, CheckListBoxShowsItsChecksAndTakesTheUsersToggles) {
    Owned<TForm> f(new TForm(nullptr));
    f->SetName("FLista");
    f->SetClientSize(300, 200);
    auto* cl = new TCheckListBox(f.get());
    cl->SetName("Indirizzi");
    cl->SetParent(f.get());
    cl->SetBounds(8, 8, 200, 120);
    cl->Items().Add("a@x.it");
    cl->Items().Add("b@x.it");
    cl->SetChecked(1, true);
    int clickChecks = 0;
    cl->OnClickCheck = [&](TObject*) { ++clickChecks; };
    f->Show();
    platform.ProcessEvents();
    auto* lw = platform.WidgetFor(*f)->findChild<QListWidget*>("Indirizzi");
    ASSERT_NE(lw, nullptr);
    ASSERT_EQ(lw->count(), 2);
    EXPECT_EQ(lw->item(0)->checkState(), Qt::Unchecked);
    EXPECT_EQ(lw->item(1)->checkState(), Qt::Checked);
    EXPECT_TRUE(lw->item(0)->flags() & Qt::ItemIsUserCheckable);

    // The widget's toggle (a click on the box) reaches the model once.
    lw->item(0)->setCheckState(Qt::Checked);
    platform.ProcessEvents();
    EXPECT_TRUE(cl->Checked(0));
    // Changing the item's state on the widget may itself cause an update from the model; a count
    // of 1 shows that this echo is not taken for another click.
    EXPECT_EQ(clickChecks, 1);
    // Space on the current item toggles it once, not once per layer.
    cl->SetFocus();
    cl->SetItemIndex(1);
    platform.ProcessEvents();
    // Item 1 was checked at the start, so one Space leaves it unchecked. If both Qt and the model
    // toggled it, it would end checked again.
    QTest::keyClick(lw, Qt::Key_Space);
    platform.ProcessEvents();
    EXPECT_FALSE(cl->Checked(1));
    EXPECT_EQ(lw->item(1)->checkState(), Qt::Unchecked);
    EXPECT_EQ(clickChecks, 2);
    // A check set in code shows on the widget.
    cl->SetChecked(1, true);
    platform.ProcessEvents();
    EXPECT_EQ(lw->item(1)->checkState(), Qt::Checked);
}

// A double click on a list item reaches OnDblClick once, with that item current.
TEST_F(QtFixture, ADoubleClickOnAListItemReachesItsHandlerOnce) {
    Owned<TForm> f(new TForm(nullptr));
    f->SetName("FDoppio");
    f->SetClientSize(300, 200);
    auto* lb = new TListBox(f.get());
    lb->SetName("Frasi");
    lb->SetParent(f.get());
    lb->SetBounds(8, 8, 200, 120);
    lb->Items().Add("Pallet");
    lb->Items().Add("Scatole");
    std::vector<int> doppi;
    // Stores the current index at each call, so one list checks two things: its length is the
    // number of calls and its value the item they were for.
    lb->OnDblClick = [&](TObject*) { doppi.push_back(lb->ItemIndex()); };
    f->Show();
    platform.ProcessEvents();
    auto* lw = platform.WidgetFor(*f)->findChild<QListWidget*>("Frasi");
    ASSERT_NE(lw, nullptr);
    const QPoint punto = lw->visualItemRect(lw->item(1)).center();
    // A real double click begins with an ordinary click, so both are sent. They go to the
    // viewport, because visualItemRect() gives its rectangle in the viewport's coordinates and the
    // items take their mouse events there.
    QTest::mouseClick(lw->viewport(), Qt::LeftButton, {}, punto);
    QTest::mouseDClick(lw->viewport(), Qt::LeftButton, {}, punto);
    platform.ProcessEvents();
    EXPECT_EQ(doppi, std::vector<int>{1});
}

// Items in columns go row by row: the first three side by side, the fourth under
// the first; back to no columns, one under the other.
TEST_F(QtFixture, AListBoxInColumnsLaysItsItemsOutRowByRow) {
    Owned<TForm> f(new TForm(nullptr));
    f->SetName("FColonne");
    f->SetClientSize(320, 200);
    auto* cl = new TCheckListBox(f.get());
    cl->SetName("Caselle");
    cl->SetParent(f.get());
    cl->SetBounds(8, 8, 300, 150);
    // The first item has an empty text on purpose: it must still take up a place, or the other
    // three would move one place forward.
    for (const char* v : {"", "Lucido", "Opaco", "Satinato"}) cl->Items().Add(v);
    f->Show();
    platform.ProcessEvents();
    auto* lw = platform.WidgetFor(*f)->findChild<QListWidget*>("Caselle");
    ASSERT_NE(lw, nullptr);
    auto pos = [&](int i) { return lw->visualItemRect(lw->item(i)).topLeft(); };
    EXPECT_GT(pos(1).y(), pos(0).y()) << "one column";
    // With three columns, items 0, 1 and 2 share the first line and item 3 goes under item 0: the
    // same x, a larger y. SetColumns(0) below brings back the single column.
    cl->SetColumns(3);
    platform.ProcessEvents();
    EXPECT_EQ(pos(1).y(), pos(0).y());
    EXPECT_EQ(pos(2).y(), pos(0).y());
    EXPECT_GT(pos(1).x(), pos(0).x());
    EXPECT_GT(pos(2).x(), pos(1).x());
    EXPECT_GT(pos(3).y(), pos(0).y());
    EXPECT_EQ(pos(3).x(), pos(0).x());
    cl->SetColumns(0);
    platform.ProcessEvents();
    EXPECT_GT(pos(1).y(), pos(0).y());
    EXPECT_EQ(pos(1).x(), pos(0).x());
}

TEST_F(QtFixture, FilesDroppedOnAWindowReachItsHandler) {
    Owned<TForm> f(new TForm(nullptr));
    f->SetName("FDrop");
    f->SetClientSize(200, 100);
    std::vector<std::string> ricevuti;
    f->Show();
    platform.ProcessEvents();
    QWidget* top = platform.WidgetFor(*f);
    ASSERT_NE(top, nullptr);
    QMimeData dati;
    // One address is a local file and the other a web address, so the handler's list shows whether
    // the two are told apart. The local one arrives as a plain path, without its scheme.
    dati.setUrls({QUrl::fromLocalFile("/tmp/uno.zrp"), QUrl("https://esempio.it/due.zrp")});
    // Sends the two events a drag ends with, straight to the window, and returns whether the entry
    // was accepted. The data object is shared by both calls, so the handler is the one thing that
    // differs between them.
    auto trascina = [&] {
        QDragEnterEvent entra(QPoint(10, 10), Qt::CopyAction, &dati, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(top, &entra);
        QDropEvent lascia(QPointF(10, 10), Qt::CopyAction, &dati, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(top, &lascia);
        return entra.isAccepted();
    };
    EXPECT_FALSE(trascina()) << "a window without the handler takes no files";
    // The handler is set when the window already exists, so the window has to consult the model at
    // the time of the drag and not just when it is built.
    f->OnDropFiles = [&](TObject*, const std::vector<std::string>& files) { ricevuti = files; };
    EXPECT_TRUE(trascina());
    EXPECT_EQ(ricevuti, std::vector<std::string>{"/tmp/uno.zrp"}) << "only local files";
}

TEST_F(QtFixture, TheProgramsFormatsTravelAsPrivateMimeTypesAndChangesAreAnnounced) {
    int avvisi = 0;
    // The id is what RemoveClipboardListener() needs at the end. The listener refers to a local
    // counter, so it must not outlast the test.
    const int id = AddClipboardListener([&] { ++avvisi; });
    Clipboard().SetAsFormat("ORDINE_FORNITORI_STR", "<ORDINE_FORNITORE/>");
    platform.ProcessEvents();
    // At least one notice is asked for, not exactly one, since a single change may be announced
    // more than once.
    EXPECT_GE(avvisi, 1);
    const QMimeData* m = QGuiApplication::clipboard()->mimeData();
    ASSERT_NE(m, nullptr);
    // The private type is a fixed prefix followed by the program's own name for the format. The
    // same data must be readable both as this type in Qt and under the plain name in the model.
    EXPECT_TRUE(m->hasFormat("application/x-zelvora-ORDINE_FORNITORI_STR"));
    EXPECT_TRUE(Clipboard().HasFormat("ORDINE_FORNITORI_STR"));
    EXPECT_EQ(Clipboard().AsFormat("ORDINE_FORNITORI_STR"), "<ORDINE_FORNITORE/>");
    // Another program's copy is announced too, and the payload is gone.
    avvisi = 0;
    // Setting a text through Qt replaces the clipboard's whole content, as a copy made elsewhere
    // would, so the private format must disappear with it.
    QGuiApplication::clipboard()->setText("altro");
    platform.ProcessEvents();
    EXPECT_GE(avvisi, 1);
    EXPECT_FALSE(Clipboard().HasFormat("ORDINE_FORNITORI_STR"));
    RemoveClipboardListener(id);
}

namespace {

TEST_F(QtFixture, QtsOwnButtonsSpeakItalianWhenTheTranslationsAreInstalled) {
    const QString file = QLibraryInfo::path(QLibraryInfo::TranslationsPath) + "/qtbase_it.qm";
    // The translation file belongs to the Qt installation and may be absent; the test is then
    // skipped, as the texts would stay untranslated for a reason outside the program.
    if (!QFile::exists(file)) GTEST_SKIP() << file.toStdString() << " is not installed";
    QDialogButtonBox box(QDialogButtonBox::Ok | QDialogButtonBox::Cancel | QDialogButtonBox::Yes);
    EXPECT_EQ(box.button(QDialogButtonBox::Cancel)->text().toStdString(), "Annulla");
    // The "&" marks the letter for the keyboard shortcut and is part of the text that a dialog
    // button box returns.
    EXPECT_EQ(box.button(QDialogButtonBox::Yes)->text().toStdString(), "&Sì");
}

}  // namespace

// A node may be shown as expandable before its children exist. Expanding it on the widget runs
// OnExpanding, which adds them to the model, and the new row must then appear in the widget along
// with its cell buttons.
TEST_F(QtFixture, TreeRowsNotYetLoadedOpenOnTheUsersExpandAndCellButtonsComeBack) {
    auto* f = app.CreateForm<TForm>();
    f->SetBounds(40, 40, 400, 300);
    auto* tree = new TTreeList(f);
    tree->SetName("Albero");
    tree->SetParent(f);
    tree->SetBounds(0, 0, 380, 280);
    tree->Columns() = {{"Nome", 300, true, {"Video", "Stampa"}}};
    TTreeListNode* area = tree->Add(nullptr, {"Area"});
    // Tells the tree to draw the arrow although the node has no children yet; the widget's item
    // shows an indicator with a child count of 0.
    area->HasChildren = true;
    tree->OnExpanding = [&](TObject*, TTreeListNode* n, bool&) {
        // The count is checked first so that opening the same node again does not add a second
        // "Modello".
        if (n->Count() == 0) tree->Add(n, {"Modello"})->ShowButtons = true;
    };
    std::vector<std::string> clic;
    // Joins the node's text and the button's number into one string. Stampa is the second button
    // of the column, counted from zero, so a click on it gives "Modello1".
    tree->OnButtonClick = [&](TObject*, TTreeListNode* n, int, int b) { clic.push_back(n->Text() + std::to_string(b)); };
    f->Show();
    platform.ProcessEvents();
    // The tree's widget may be a container with the QTreeWidget inside or the QTreeWidget itself.
    // findChild() looks at descendants only, so the second case needs the cast below.
    auto* tw = platform.WidgetFor(*tree)->findChild<QTreeWidget*>();
    if (!tw) tw = qobject_cast<QTreeWidget*>(platform.WidgetFor(*tree));
    ASSERT_NE(tw, nullptr);
    ASSERT_EQ(tw->topLevelItemCount(), 1);
    EXPECT_EQ(tw->topLevelItem(0)->childIndicatorPolicy(), QTreeWidgetItem::ShowIndicator);
    EXPECT_EQ(tw->topLevelItem(0)->childCount(), 0);
    tw->expandItem(tw->topLevelItem(0));  // as the user's click on the arrow
    platform.ProcessEvents();
    ASSERT_EQ(area->Count(), 1);
    EXPECT_TRUE(area->Expanded);
    ASSERT_EQ(tw->topLevelItemCount(), 1);
    ASSERT_EQ(tw->topLevelItem(0)->childCount(), 1);
    EXPECT_TRUE(tw->topLevelItem(0)->isExpanded());
    EXPECT_EQ(tw->itemWidget(tw->topLevelItem(0), 0), nullptr);  // the area row has no buttons
    QWidget* cella = tw->itemWidget(tw->topLevelItem(0)->child(0), 0);
    ASSERT_NE(cella, nullptr);
    auto* stampa = cella->findChild<QToolButton*>("Stampa");
    ASSERT_NE(stampa, nullptr);
    QTest::mouseClick(stampa, Qt::LeftButton);
    EXPECT_EQ(clic, (std::vector<std::string>{"Modello1"}));
    // The click on a cell's button must also make its row the focused node, so that a handler can
    // rely on the focus.
    EXPECT_EQ(tree->FocusedNode(), area->Items(0));
    tw->collapseItem(tw->topLevelItem(0));
    platform.ProcessEvents();
    EXPECT_FALSE(area->Expanded);
}

// Sorting changes the order of the rows shown, not that of the records. After the click the view
// shows Bianchi, Rossi while the dataset still holds Rossi, Bianchi, so a row number has to be
// translated before it moves the dataset.
TEST_F(QtFixture, AClickedTitleSortsTheRowsShownAndThePickedRowIsTheRecordShown) {
    db::Dataset ds = Clients();
    auto* f = app.CreateForm<SampleForm>(ds);
    f->Show();
    platform.ProcessEvents();
    auto* tv = platform.WidgetFor(*f)->findChild<QTableView*>("Griglia");
    ASSERT_NE(tv, nullptr);
    QHeaderView* titoli = tv->horizontalHeader();
    // The click lands 20 pixels into the first title, away from the edge where a drag would resize
    // the column.
    QTest::mouseClick(titoli->viewport(), Qt::LeftButton, {}, QPoint(titoli->sectionViewportPosition(0) + 20, 8));
    platform.ProcessEvents();
    EXPECT_EQ(tv->model()->index(0, 0).data().toString(), QStringLiteral("Bianchi"));
    EXPECT_TRUE(titoli->isSortIndicatorShown());
    EXPECT_EQ(titoli->sortIndicatorOrder(), Qt::AscendingOrder);
    tv->selectRow(1);  // the user picks the second row shown: Rossi, the dataset's first
    platform.ProcessEvents();
    EXPECT_EQ(ds.FieldByName("NOME").AsString(), "Rossi");
    // Row 1 of the view is record 1 of the dataset. Using the row number as it stands would have
    // led to Bianchi, the second record.
    EXPECT_EQ(ds.RecNo(), 1);
}

// A radio group shown again between a press and its release (its caption changed by
// other work) still takes the click, and a change of items makes new buttons.
TEST_F(QtFixture, ARadioGroupRefreshedDuringAClickStillTakesIt) {
    Owned<TForm> f(new TForm(nullptr));
    f->SetName("FPeriodi");
    f->SetClientSize(400, 200);
    auto* rg = new TRadioGroup(f.get());
    rg->SetName("Periodo");
    rg->SetParent(f.get());
    rg->SetBounds(8, 8, 380, 120);
    rg->SetColumns(2);
    for (const char* v : {"Gennaio", "Febbraio", "I Trim.", "II Trim."}) rg->Items().Add(v);
    rg->SetItemIndex(0);
    int clicks = 0;
    rg->OnClick = [&](TObject*) { ++clicks; };
    f->Show();
    platform.ProcessEvents();
    QWidget* gb = platform.WidgetFor(*rg);
    ASSERT_NE(gb, nullptr);
    // Finds the button by its name at each call and keeps no pointer, because a change of items
    // may replace the buttons. The number is the item's index.
    auto button = [&](int i) { return gb->findChild<QRadioButton*>("Periodo_" + QString::number(i)); };
    ASSERT_NE(button(2), nullptr);
    // On the circle: a radio button takes clicks on its circle and its text only.
    const QPoint cerchio(8, 10);
    QTest::mousePress(button(2), Qt::LeftButton, {}, cerchio);
    // The caption changes while the mouse button is down. If this refresh replaced the radio
    // buttons, the release would find one that had not been pressed, and the click would be lost.
    rg->SetCaption("Esercizio 2025");
    platform.ProcessEvents();
    QTest::mouseRelease(button(2), Qt::LeftButton, {}, cerchio);
    platform.ProcessEvents();
    EXPECT_EQ(rg->ItemIndex(), 2);
    EXPECT_EQ(clicks, 1);
    EXPECT_TRUE(button(2)->isChecked());
    EXPECT_FALSE(button(0)->isChecked());

    // The fifth item needs a button with index 4, and the earlier choice, item 2, has to stay
    // checked on the buttons shown after the change.
    rg->Items().Add("Anno");
    platform.ProcessEvents();
    ASSERT_NE(button(4), nullptr);
    EXPECT_EQ(button(4)->text(), "Anno");
    EXPECT_TRUE(button(2)->isChecked());
    QTest::mouseClick(button(4), Qt::LeftButton, {}, cerchio);
    platform.ProcessEvents();
    EXPECT_EQ(rg->ItemIndex(), 4);
    EXPECT_EQ(clicks, 2);
}

// A click on a radio group's item while another control has the focus: the group takes
// the focus with the click, and the item its button's click.
TEST_F(QtFixture, ARadioGroupClickedFromAnotherControlTakesTheFocusAndTheChoice) {
    Owned<TForm> f(new TForm(nullptr));
    f->SetName("FFocus");
    f->SetClientSize(400, 220);
    auto* ed = new TEdit(f.get());
    ed->SetName("Nome");
    ed->SetParent(f.get());
    ed->SetBounds(8, 8, 120, 21);
    auto* rg = new TRadioGroup(f.get());
    rg->SetName("Scelta");
    rg->SetParent(f.get());
    rg->SetBounds(8, 40, 380, 120);
    for (const char* v : {"Uno", "Due", "Tre"}) rg->Items().Add(v);
    rg->SetItemIndex(0);
    f->Show();
    platform.ProcessEvents();
    ed->SetFocus();
    platform.ProcessEvents();
    // Makes sure the focus really starts in the edit; otherwise the click would move no focus and
    // the test would prove nothing.
    ASSERT_EQ(f->ActiveControl(), ed);
    auto* b = platform.WidgetFor(*rg)->findChild<QRadioButton*>("Scelta_2");
    ASSERT_NE(b, nullptr);
    // The focus follows between the press and the release, as on a busy display.
    QTest::mousePress(b, Qt::LeftButton, {}, QPoint(8, 10));
    platform.ProcessEvents();
    QTest::mouseRelease(b, Qt::LeftButton, {}, QPoint(8, 10));
    platform.ProcessEvents();
    EXPECT_EQ(rg->ItemIndex(), 2);
    EXPECT_EQ(f->ActiveControl(), rg);
    // The two sides name the focus differently: for the model the group is the active control,
    // while in Qt it is the clicked button inside the group.
    EXPECT_TRUE(b->hasFocus());
}

// Compares a picker that may be empty with one that may not. The same Delete empties the first and
// must leave the second with its date.
TEST_F(QtFixture, AnEmptyDatePickerShowsBlankDeleteEmptiesItAndAKeyStartsFromToday) {
    Owned<TForm> f(new TForm(nullptr));
    f->SetName("FDate");
    f->SetClientSize(300, 100);
    auto* vuota = new TDateTimePicker(f.get());
    vuota->SetName("Vuota");
    vuota->SetParent(f.get());
    vuota->SetBounds(8, 8, 120, 21);
    // Emptiness is allowed before Clear() is called, so that the picker accepts having no date.
    vuota->SetAllowNull(true);
    vuota->Clear();
    auto* fissa = new TDateTimePicker(f.get());
    fissa->SetName("Fissa");
    fissa->SetParent(f.get());
    fissa->SetBounds(8, 40, 120, 21);
    const zel::TDateTime giorno = zel::EncodeDate(2026, 3, 14);
    fissa->SetDate(giorno);
    int changes = 0;
    vuota->OnChange = [&](TObject*) { ++changes; };
    f->Show();
    platform.ProcessEvents();
    auto* de = platform.WidgetFor(*f)->findChild<QDateTimeEdit*>("Vuota");
    auto* fe = platform.WidgetFor(*f)->findChild<QDateTimeEdit*>("Fissa");
    ASSERT_TRUE(de && fe);
    // The text is trimmed before it is compared, so a blank made of spaces counts as empty too.
    EXPECT_EQ(de->text().trimmed(), "");
    EXPECT_EQ(fe->text(), "14/03/2026");

    vuota->SetDate(giorno);
    platform.ProcessEvents();
    EXPECT_EQ(de->text(), "14/03/2026");
    de->setFocus();
    QTest::keyClick(de, Qt::Key_Delete);
    platform.ProcessEvents();
    EXPECT_TRUE(vuota->IsNull());
    EXPECT_EQ(de->text().trimmed(), "");
    // The handler was already attached when SetDate() ran above, yet the count is 1: the user's
    // Delete is reported, and a date set in code is not.
    EXPECT_EQ(changes, 1);

    QTest::keyClick(de, Qt::Key_Up);
    platform.ProcessEvents();
    // From an empty picker the first Up gives today itself, not the day after: there is no date
    // yet to step from.
    EXPECT_EQ(vuota->NullableDate(), zel::Date());
    EXPECT_EQ(changes, 2);

    fe->setFocus();
    QTest::keyClick(fe, Qt::Key_Delete);
    platform.ProcessEvents();
    EXPECT_EQ(fissa->NullableDate(), giorno) << "a picker that allows no empty date keeps its date";
}

// A lookup combo with list columns drops down a table with their titles; the row
// the user picks there sets the key, and the edit shows the list field.
TEST_F(QtFixture, ALookupComboWithColumnsDropsDownATableWithTheirTitles) {
    Owned<TForm> f(new TForm(nullptr));
    f->SetName("FNomi");
    f->SetClientSize(320, 200);
    db::Dataset nomi({{"ID", db::FieldType::Integer}, {"NOMEDOC", db::FieldType::String}, {"NUM", db::FieldType::Integer}});
    nomi.LoadRow({7, "Ordine", 12});
    nomi.LoadRow({9, "Ordine web", 3});
    nomi.First();
    auto* src = new TDataSource(f.get());
    src->SetDataSet(&nomi);
    auto* lc = new TDBLookupComboBox(f.get());
    lc->SetName("NomeDoc");
    lc->SetParent(f.get());
    lc->SetBounds(8, 8, 200, 21);
    lc->SetListSource(src);
    lc->SetKeyField("ID");
    lc->SetListField("NOMEDOC");
    // Three settings divide the work: ID is the value stored, NOMEDOC the text of the closed
    // combo, and this list the columns of the table that drops down. ListCaptions gives their
    // titles in the same order.
    lc->SetListFieldNames("NOMEDOC;NUM");
    lc->SetListCaptions({"Nome", "Numero"});
    lc->SetKeyValue(db::Value(7));
    int changes = 0;
    // Attached after the first key is set, so the count further down covers the user's choice
    // alone.
    lc->OnChange = [&](TObject*) { ++changes; };
    f->Show();
    platform.ProcessEvents();
    auto* combo = platform.WidgetFor(*f)->findChild<QComboBox*>("NomeDoc");
    ASSERT_NE(combo, nullptr);
    auto* table = qobject_cast<QTableView*>(combo->view());
    ASSERT_NE(table, nullptr);
    const QAbstractItemModel* m = table->model();
    std::vector<std::string> titles, cells;
    // Hidden columns are passed over, as the model behind the table may hold more fields than the
    // user sees. Titles and cells are collected by the same rule, so they stay in step.
    for (int c = 0; c < m->columnCount(); ++c)
        if (!table->isColumnHidden(c)) titles.push_back(m->headerData(c, Qt::Horizontal).toString().toStdString());
    for (int r = 0; r < m->rowCount(); ++r)
        for (int c = 0; c < m->columnCount(); ++c)
            if (!table->isColumnHidden(c)) cells.push_back(m->index(r, c).data().toString().toStdString());
    EXPECT_EQ(titles, (std::vector<std::string>{"Nome", "Numero"}));
    EXPECT_EQ(cells, (std::vector<std::string>{"Ordine", "12", "Ordine web", "3"}));
    EXPECT_FALSE(table->horizontalHeader()->isHidden());
    EXPECT_EQ(combo->currentText(), "Ordine");

    combo->showPopup();
    platform.ProcessEvents();
    ASSERT_TRUE(table->isVisible());
    // The popup ignores a release too soon after it opened: the keys pick the row.
    EXPECT_EQ(table->currentIndex().row(), 0);
    QTest::keyClick(table, Qt::Key_Down);
    QTest::keyClick(table, Qt::Key_Return);
    platform.ProcessEvents();
    EXPECT_FALSE(table->isVisible());
    EXPECT_EQ(lc->KeyValue(), db::Value(9));
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(lc->Text(), "Ordine web");
    EXPECT_EQ(combo->currentText(), "Ordine web");
}

// The form is closed from inside its own button's handler. Its release has to wait until that
// handler returns, because the handler and the button that called it still use the form.
TEST_F(QtFixture, AWindowClosedWhileItsHandlerLetsMessagesThroughGoesOnceTheHandlerReturns) {
    auto* f = new TForm(nullptr);
    f->SetCaption("Inventario");
    f->SetClientSize(300, 100);
    auto* calcola = new TButton(f);
    calcola->SetName("Calcola");
    calcola->SetParent(f);
    calcola->SetBounds(8, 8, 100, 30);
    bool destroyed = false;
    // Asks for the form to be freed when it closes. Nothing else owns it in this test, so this is
    // also how its memory is given back.
    f->OnClose = [](TObject*, TCloseAction& a) { a = TCloseAction::caFree; };
    f->OnDestroy = [&](TObject*) { destroyed = true; };
    f->Show();
    platform.ProcessEvents();
    QWidget* top = platform.WidgetFor(*f);
    ASSERT_NE(top, nullptr);
    // Starts as true so that the check fails if the click does not reach the handler at all.
    bool goneUnderTheHandler = true;
    std::string captionAfter;
    calcola->OnClick = [&](TObject*) {
        // The user closes the window while the work lets messages through.
        QMetaObject::invokeMethod(top, [top] { top->close(); }, Qt::QueuedConnection);
        // The close was queued, so it happens inside one of these passes. Further passes give a
        // deletion put off too briefly the chance to run here, where it would be caught.
        for (int i = 0; i < 3; ++i) Application().ProcessMessages();
        goneUnderTheHandler = destroyed;
        // Reading the caption uses the form after it has been closed, which works only while the
        // object still exists.
        captionAfter = f->Caption();
    };
    QTest::mouseClick(top->findChild<QPushButton*>("Calcola"), Qt::LeftButton);
    EXPECT_FALSE(goneUnderTheHandler);
    EXPECT_EQ(captionAfter, "Inventario");
    // The handler has returned by now, as mouseClick() delivers its events before it comes back.
    // The pending release may run in this pass, and OnDestroy sets the flag.
    platform.ProcessEvents();
    EXPECT_TRUE(destroyed);
}
