/*
 * Serves dialogs, progress windows and the cipher over a SeTC pipe while pumping Qt events on the
 * main thread. Handlers pass window work to Synchronize, which runs it on the application's thread
 * and returns when it is done. The loop ends only when the pipe is closed and the open window
 * count is zero.
 */
#include "windowhost/qt/ZWH.UI.App.h"

#include <QApplication>
#include <QThread>

#include "libs/foundation/setc/ZelXDK.SeTC.IPC.h"
#include "windowhost/qt/QtViews.h"

namespace ZWH::UI::App {

using namespace ZelXDK::SeTC;
using namespace ZelXDK::SeTC::IPC;

namespace {
// Window work of a request runs on the main thread, the request's task waits for it.
void Synchronize(const std::function<void()>& fn) {
    // A blocking queued call to one's own thread would wait for itself forever.
    if (QThread::currentThread() == qApp->thread()) {
        fn();
        return;
    }
    // An exception must not leave a Qt event handler, so it is carried back and thrown again in
    // the waiting caller.
    std::exception_ptr failure;
    QMetaObject::invokeMethod(
        qApp,
        [&] {
            try {
                fn();
            } catch (...) {
                failure = std::current_exception();
            }
        },
        Qt::BlockingQueuedConnection);
    if (failure) std::rethrow_exception(failure);
}
}  // namespace

int TProgram::Main(const std::vector<std::string>&) {
    THost host;
    host.Synchronize = Synchronize;
    host.Views = QtViews::NewQtViewFactory(host);
    auto opts = TISetcPipeOptions::Create([&](TISetcPipeOptions& o) {
        // The parent shows our failures in full.
        o.SetPrivateExceptions(true);
        o.SetLogger(Logger().CreateSubLogger("IPC"));
        Internals::Map(o, std::make_shared<TIZwhUIDialogServiceMapper>(host));
        Internals::Map(o, std::make_shared<TIZwhUIProgressServiceMapper>(host));
        Internals::Map(o, std::make_shared<TIZwhCryptServiceMapper>());
    });
    auto pipe = TIChildProcessSetcPipe::Create(opts);
    // Can be set only once the pipe exists; until then the function is empty and callers have to
    // check for that.
    host.PipeClosed = [pipe] { return pipe->IsClosed(); };
    Logger().LogInformation("Attivo");
    pipe->GetPipeClosedEvent().Subscribe(ZelXDK::Patterns::Event::MakeEventHandler<ISetcPipeCloseEventArgs>(
        [](void*, const std::shared_ptr<ISetcPipeCloseEventArgs>&) {
            // Wakes the loop below so a closed pipe is noticed at once.
            QMetaObject::invokeMethod(qApp, [] {}, Qt::QueuedConnection);
        }));
    while (!(pipe->IsClosed() && host.Windows.OpenWindowCount() <= 0)) {
        try {
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        } catch (const std::exception&) {
            Logger().LogError(std::current_exception(), "Errore nella gestione di un messaggio");
        }
    }
    Logger().LogInformation("Terminato");
    return 0;
}

}  // namespace ZWH::UI::App
