// The window host program started as the background worker starts it, and its
// Qt windows drawn offscreen.
#include <gtest/gtest.h>

#include <QApplication>
#include <QPixmap>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include "libs/foundation/setc/ZelXDK.SeTC.IPC.h"
#include "windowhost/qt/QtViews.h"

using namespace ZWH::UI;
using namespace ZelXDK::SeTC;
using namespace ZelXDK::SeTC::IPC;

namespace {

// The offscreen platform lets the real program create its windows on a machine without a display.
std::shared_ptr<TIParentProcessSetcPipe> StartHost(std::vector<std::string>* stderrLines = nullptr) {
    auto start = TRProcessStartupOptions::Create(ZEL_WINDOWHOST_BIN, {});
    start.GetEnvironment()["QT_QPA_PLATFORM"] = "offscreen";
    (void)stderrLines;
    return TIParentProcessSetcPipe::Create(TIParentProcessSetcPipeOptions::Create(start, nullptr));
}

// QApplication keeps references to argc and argv, so these are static too. One process can have
// just one application, which the first call creates and later calls share.
QApplication& App() {
    static int argc = 1;
    static char name[] = "windowhost_tests";
    static char* argv[] = {name, nullptr};
    static QApplication app(argc, argv);
    return app;
}

// Grabbing renders the widget into a pixmap, which also works for one that was never shown, such
// as the prepared dialog.
void Save(QWidget* w, const char* file) {
    w->grab().save(QString(ZEL_WINDOWHOST_ARTIFACT_DIR) + "/" + file);
}

}  // namespace

// The steps share one process and one id counter, so their order matters: the dialog gets 1 and
// the progress window 2.
TEST(WindowHostProgram, ServesUntilThePipeClosesAndNoProgressWindowIsLeft) {
    using namespace Internals;
    auto pipe = StartHost();
    TRSetcPipe p(pipe);
    auto dialog = std::make_shared<ZwhUIDialogOptions>();
    dialog->Title = "Prova";
    EXPECT_EQ(p.RequestAsync<std::uint32_t>(ZwhUIDialogServiceCreateDialogWndParams{dialog}, {}, "uint32").Wait(), 1u);
    auto progress = std::make_shared<ZwhUIProgressOptions>();
    progress->Title = "Avanzamento";
    // The window gets no log rows, so nothing reaches level 3 and finalizing can close it.
    progress->AutoCloseBelowLevel = 3;
    const auto pid = p.RequestAsync<std::uint32_t>(ZwhUIProgressServiceCreateProgressWndParams{progress}, {}, "uint32").Wait();
    EXPECT_EQ(pid, 2u);
    p.SendValueAsync(ZwhUIProgressServiceFinalizeProgressWndParams{pid}).Wait();  // closes by itself
    EXPECT_FALSE(p.RequestAsync<std::string>(ZwhCryptServiceEncodeParams{"k", "testo"}, {}, "string").Wait().empty());
    // A failure comes back in full (the worker shows it).
    try {
        // No window has id 77, so the request fails, and the id must appear in the message that
        // comes back.
        p.SendValueAsync(ZwhUIProgressServiceSetProgressStatusParams{77, "x", 0.5f}).Wait();
        FAIL();
    } catch (const std::exception& e) {
        EXPECT_NE(std::string(e.what()).find("77"), std::string::npos) << e.what();
    }
    p.CloseAsync().Wait();
    // The process ends although dialog 1 was never freed: a dialog that is not shown does not keep
    // the host running.
    EXPECT_EQ(pipe->GetProcess()->GetAwaiter().Wait(), 0u);
}

TEST(WindowHostWindows, ATaskDialogAndAProgressWindowAsTheUserSeesThem) {
    // Must come before the first widget, which Qt refuses to create without an application.
    App();
    THost host;
    host.Synchronize = [](const std::function<void()>& fn) { fn(); };
    host.PipeClosed = [] { return true; };
    host.Views = QtViews::NewQtViewFactory(host);

    Internals::ZwhUIDialogOptions o;
    o.Title = "Sincronizzazione negozio";
    o.MainInstruction = "Aggiornare i prezzi del negozio online?";
    o.Content = "Verranno inviati 120 articoli con i nuovi listini.";
    // The first button closes with 6; the second has no modal result of its own.
    o.Buttons = {{1, "Invia ora", "", 6}, {2, "Mostra elenco", "", std::nullopt}};
    // Number 3 is the standard Cancel, drawn as "Annulla".
    o.CommonButtons = {3};
    o.MainIcon = 3;
    o.VerificationText = "Non chiedere più";
    o.FooterText = "L'operazione può richiedere alcuni minuti.";
    o.FooterIcon = 1;
    TZwhTaskDialog d;
    d.ApplyOptions(o);
    d.View = host.Views->NewDialogView();
    QtViews::Prepare(*d.View, d);
    auto* dw = QtViews::WidgetOf(*d.View);
    ASSERT_NE(dw, nullptr);
    Save(dw, "windowhost_taskdialog.png");

    auto p = std::make_unique<TWProgress>();
    p->WndId = host.Windows.NextId();
    p->Caption = "Sincronizzazione negozio";
    p->View = host.Views->NewProgressView();
    // Stays valid after the move below, since the table then owns the same object.
    auto* raw = p.get();
    const auto id = raw->WndId;
    host.Windows.Put(id, std::move(p));
    raw->View->Show(*raw);
    raw->Status = "Invio articoli 60 di 120";
    // Levels 2 and 3 show the information and the warning icon in the picture.
    raw->NotifyLogEntry({"Categorie aggiornate", 2});
    raw->NotifyLogEntry({"Articolo 0042 senza immagine", 3});
    raw->NotifyProgress(0.5f);
    auto* pw = QtViews::WidgetOf(*raw->View);
    ASSERT_NE(pw, nullptr);
    Save(pw, "windowhost_progress.png");
    EXPECT_EQ(host.Windows.OpenWindowCount(), 1);
    pw->close();  // the pipe is closed: no question, the window goes
    // The removal waits in a zero timer, so the window stays in the table until events are
    // processed.
    QApplication::processEvents();
    EXPECT_EQ(host.Windows.OpenWindowCount(), 0);
}

// The worker frees a dialog while it is shown modally: its modal loop ends
// first (ShowDialogWnd answers 0) and the dialog goes only afterwards.
TEST(WindowHostWindows, ADialogFreedWhileModalEndsItsLoopBeforeItGoes) {
    App();
    THost host;
    host.Synchronize = [](const std::function<void()>& fn) { fn(); };
    host.PipeClosed = [] { return false; };
    host.Views = QtViews::NewQtViewFactory(host);
    TIZwhUIDialogServiceMapper dialogs(host);
    auto o = std::make_shared<Internals::ZwhUIDialogOptions>();
    o->Title = "Sincronizzazione negozio";
    o->CommonButtons = {0};
    const auto id = dialogs.OnCreateDialogWnd(nullptr, o);
    // Both start with the opposite of what is expected, so the test fails if the timer callback
    // never runs.
    bool freed = false, againFreed = true;
    // Becomes null by itself when the widget is destroyed, which tells hidden from destroyed.
    QPointer<QWidget> widget;
    // Queued before the dialog is shown, so it runs inside the modal loop that OnShowDialogWnd
    // starts below.
    QTimer::singleShot(0, qApp, [&] {
        widget = QtViews::WidgetOf(*host.Windows.Dialog(id).View);
        ASSERT_TRUE(widget && widget->isVisible());
        // Answers true at once, although the dialog is destroyed only after the loop has returned.
        freed = dialogs.OnFreeDialogWnd(nullptr, id);
        // The modal loop still holds the dialog: it is hidden, not destroyed.
        ASSERT_FALSE(widget.isNull());
        EXPECT_FALSE(widget->isVisible());
        // The dialog already counts as gone, so a second free finds nothing and answers false.
        againFreed = dialogs.OnFreeDialogWnd(nullptr, id);
        EXPECT_ANY_THROW(dialogs.OnUpdateDialogWnd(nullptr, id, o));  // gone for the worker already
    });
    // Blocks until the callback above has freed the dialog; without that the test would hang here.
    EXPECT_EQ(dialogs.OnShowDialogWnd(nullptr, id, std::nullopt), 0);
    EXPECT_TRUE(freed);
    // Back from the modal loop, the widget has really been destroyed.
    EXPECT_TRUE(widget.isNull());
    EXPECT_FALSE(againFreed);
    EXPECT_FALSE(host.Windows.HasDialog(id));
    EXPECT_ANY_THROW(dialogs.OnShowDialogWnd(nullptr, id, std::nullopt));
}
