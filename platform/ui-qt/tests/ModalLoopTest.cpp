// Modal windows and the end of the program inside Qt's running loop, as in the
// program: a box that closes over no other window, a program ended by its model.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QGuiApplication>
#include <QEventLoop>
#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPointer>
#include <QTimer>

#include "platform/ui-qt/QtPlatform.h"
#include "platform/ui-qt/tests/QtTestApp.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/Menus.h"

using namespace zel::ui;

namespace {

class ModalLoop : public qt::testing::QtAppTest {
protected:

    // Runs `work` inside the program's loop (TApplication::Run) and ends the loop after it.
    // A loop that will not end is a failure, not a hang.
    bool RunInLoop(std::function<void()> work) {
        bool ended = true;
        QTimer::singleShot(0, [&] {
            work();
            app.Terminate();
        });
        QTimer guard;
        guard.setSingleShot(true);
        QObject::connect(&guard, &QTimer::timeout, [&] {
            ended = false;
            QCoreApplication::exit(1);
        });
        guard.start(20000);
        app.Run();
        return ended;
    }
};

// Clicks the button of the message box that shows when the caller's next loop runs.
void AnswerNextBox(const QString& button) {
    QTimer::singleShot(0, [button] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* b = qobject_cast<QMessageBox*>(w); b && b->isVisible())
                for (QAbstractButton* x : b->buttons())
                    if (x->text() == button) x->click();
    });
}

}  // namespace

TEST_F(ModalLoop, ABoxClosedOverNoOtherWindowLeavesLaterModalWindowsWaitingForTheirAnswer) {
    TModalResult primo = mrNone, secondo = mrNone, terzo = mrNone;
    bool risposto = false;
    EXPECT_TRUE(RunInLoop([&] {
        AnswerNextBox("OK");
        primo = MessageDlg("W32SLM1.DLL non trovata !", mtWarning, mbOK);
        app.ProcessMessages();  // as the program does between its steps
        auto* f = app.CreateForm<TForm>();
        f->SetCaption("Seconda");
        f->SetBounds(10, 10, 200, 100);
        f->OnShow = [&](TObject*) {
            QTimer::singleShot(0, [&, f] {
                risposto = true;
                f->SetModalResult(mrOk);
            });
        };
        secondo = f->ShowModal();
        AnswerNextBox("No");
        terzo = MessageDlg("Esci da Zelvora ?", mtConfirmation, mbYesNo);
    }));
    EXPECT_EQ(primo, mrOk);
    EXPECT_TRUE(risposto);
    EXPECT_EQ(secondo, mrOk);
    EXPECT_EQ(terzo, mrNo);
}

TEST_F(ModalLoop, TheModelEndsTheProgramWithoutAskingItsWindowsToClose) {
    auto* main = app.CreateForm<TForm>();
    main->SetCaption("Principale");
    main->SetBounds(10, 10, 300, 200);
    int domande = 0;
    main->OnCloseQuery = [&](TObject*, bool& can) {
        ++domande;
        can = false;  // a window that would refuse the user's close
    };
    EXPECT_TRUE(RunInLoop([] {}));
    EXPECT_TRUE(app.Terminated());
    EXPECT_EQ(domande, 0);
}

TEST_F(ModalLoop, AModalWindowKeptAfterItClosedBlocksNoOtherWindow) {
    auto* main = app.CreateForm<TForm>();
    main->SetCaption("Principale");
    main->SetBounds(10, 10, 300, 200);
    main->Show();
    auto* tenuta = app.CreateForm<TForm>();  // kept for a later showing, as a registry does
    tenuta->SetCaption("Tenuta");
    tenuta->SetBounds(20, 20, 200, 100);
    tenuta->OnShow = [tenuta](TObject*) { QTimer::singleShot(0, [tenuta] { tenuta->Close(); }); };
    EXPECT_TRUE(RunInLoop([&] {
        EXPECT_EQ(tenuta->ShowModal(), mrCancel);
        EXPECT_EQ(QGuiApplication::modalWindow(), nullptr);
    }));
    EXPECT_FALSE(tenuta->Visible());
}

// A command chosen in a popup menu that runs loops of its own (as reading a long file with
// ProcessMessages, or an open dialog, does): the menu Qt is still handling must outlive it.
TEST_F(ModalLoop, APopupMenuOutlivesItsCommandThatProcessesEventsAndOpensAModalWindow) {
    auto* main = app.CreateForm<TForm>();
    main->SetCaption("Principale");
    main->SetBounds(10, 10, 300, 200);
    main->Show();
    auto* menu = new TPopupMenu(main);
    menu->SetName("MenuFormati");
    menu->Items()->AddItem("Primo", "Primo");
    QEventLoop attesa;
    int eseguiti = 0;
    bool vivoDopoEventi = false, vivoDopoModale = false;
    menu->Items()->AddItem("Secondo", "Secondo", [&](TObject*) {
        QPointer<QWidget> qmenu;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->objectName() == "MenuFormati") qmenu = w;
        for (int i = 0; i < 3; ++i) app.ProcessMessages();
        vivoDopoEventi = !qmenu.isNull();
        auto* modale = app.CreateForm<TForm>();
        modale->SetCaption("Apri");
        modale->SetBounds(20, 20, 200, 100);
        modale->OnShow = [modale](TObject*) { QTimer::singleShot(0, [modale] { modale->SetModalResult(mrOk); }); };
        modale->ShowModal();
        app.ProcessMessages();
        vivoDopoModale = !qmenu.isNull();
        ++eseguiti;
        attesa.quit();
    });
    QPointer<QWidget> qmenu;
    EXPECT_TRUE(RunInLoop([&] {
        menu->Popup(40, 40);
        qmenu = QApplication::activePopupWidget();
        ASSERT_NE(qmenu, nullptr);
        // The user's keys come through the loop, so the command runs inside Qt's handling of the menu.
        for (Qt::Key k : {Qt::Key_Down, Qt::Key_Down, Qt::Key_Return})
            QCoreApplication::postEvent(qmenu, new QKeyEvent(QEvent::KeyPress, k, Qt::NoModifier));
        attesa.exec();
        // Once the command has returned the closed menu goes.
        if (qmenu) {
            QEventLoop fine;
            QObject::connect(qmenu, &QObject::destroyed, &fine, &QEventLoop::quit);
            fine.exec();
        }
    }));
    EXPECT_EQ(eseguiti, 1);
    EXPECT_TRUE(vivoDopoEventi);
    EXPECT_TRUE(vivoDopoModale);
    EXPECT_TRUE(qmenu.isNull());
}

namespace {
int LiveMenus() {
    int n = 0;
    for (QWidget* w : QApplication::allWidgets())
        if (qobject_cast<QMenu*>(w)) ++n;
    return n;
}

// A window with the menu bar "File" > "Primo", "Secondo".
TForm* WindowWithMenuBar(TApplication& app, TMenuItem*& file, TNotifyEvent command) {
    auto* main = app.CreateForm<TForm>();
    main->SetCaption("Principale");
    main->SetBounds(10, 10, 300, 200);
    auto* bar = new TMainMenu(main);
    file = bar->Items()->AddItem("MenuFile", "File");
    file->AddItem("Primo", "Primo", command);
    file->AddItem("Secondo", "Secondo", command);
    main->SetMenu(bar);
    main->Show();
    return main;
}
}  // namespace

// Each change of a menu rebuilds its bar: the submenus and actions of the old one go with it.
TEST_F(ModalLoop, RebuildingAMenuBarLeavesNoOldSubmenusBehind) {
    TMenuItem* file = nullptr;
    WindowWithMenuBar(app, file, {});
    EXPECT_TRUE(RunInLoop([&] {
        app.ProcessMessages();
        const int built = LiveMenus();
        EXPECT_GE(built, 1);
        for (int i = 0; i < 5; ++i) {
            file->SetCaption("File " + std::to_string(i));
            file->AddItem("Altro" + std::to_string(i), "Altro");
            app.ProcessMessages();
        }
        EXPECT_EQ(LiveMenus(), built);
        QMenu* sub = nullptr;
        for (QWidget* w : QApplication::allWidgets())
            if (auto* m = qobject_cast<QMenu*>(w); m && m->objectName() == "MenuFile") sub = m;
        ASSERT_NE(sub, nullptr);
        EXPECT_EQ(sub->title(), "File 4");
        EXPECT_EQ(sub->actions().size(), 7);
    }));
}

// A menu-bar command that changes its own window's menu and then runs loops: the bar is rebuilt
// meanwhile, yet the submenu Qt is handling lives until the command has returned.
TEST_F(ModalLoop, AMenuBarCommandThatRebuildsItsOwnMenuBarKeepsTheMenuItRunsFrom) {
    TMenuItem* file = nullptr;
    QEventLoop attesa;
    int eseguiti = 0;
    bool vivoDopoEventi = false, vivoDopoModale = false, ricostruito = false;
    QPointer<QMenu> qmenu;
    WindowWithMenuBar(app, file, [&](TObject*) {
        file->SetCaption("Archivio");
        for (int i = 0; i < 3; ++i) app.ProcessMessages();
        vivoDopoEventi = !qmenu.isNull();
        for (QWidget* w : QApplication::allWidgets())
            if (auto* m = qobject_cast<QMenu*>(w); m && m != qmenu && m->title() == "Archivio") ricostruito = true;
        auto* modale = app.CreateForm<TForm>();
        modale->SetCaption("Apri");
        modale->SetBounds(20, 20, 200, 100);
        modale->OnShow = [modale](TObject*) { QTimer::singleShot(0, [modale] { modale->SetModalResult(mrOk); }); };
        modale->ShowModal();
        app.ProcessMessages();
        vivoDopoModale = !qmenu.isNull();
        ++eseguiti;
        attesa.quit();
    });
    EXPECT_TRUE(RunInLoop([&] {
        app.ProcessMessages();
        QMenuBar* bar = nullptr;
        for (QWidget* w : QApplication::allWidgets())
            if (auto* b = qobject_cast<QMenuBar*>(w); b && b->isVisible()) bar = b;
        ASSERT_NE(bar, nullptr);
        ASSERT_EQ(bar->actions().size(), 1);
        qmenu = bar->actions()[0]->menu();
        ASSERT_NE(qmenu, nullptr);
        bar->setActiveAction(bar->actions()[0]);
        ASSERT_EQ(QApplication::activePopupWidget(), qmenu.data());
        // The user's Enter comes through the loop, so the command runs inside Qt's handling of the menu.
        qmenu->setActiveAction(qmenu->actions()[1]);
        QCoreApplication::postEvent(qmenu, new QKeyEvent(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier));
        attesa.exec();
        if (qmenu) {
            QEventLoop fine;
            QObject::connect(qmenu, &QObject::destroyed, &fine, &QEventLoop::quit);
            fine.exec();
        }
    }));
    EXPECT_EQ(eseguiti, 1);
    EXPECT_TRUE(ricostruito);
    EXPECT_TRUE(vivoDopoEventi);
    EXPECT_TRUE(vivoDopoModale);
    EXPECT_TRUE(qmenu.isNull());
}
