/*
 * Turns "ToPdf" requests from the pipe into PDF files, with all rendering done on one thread. A
 * request handler queues its work through Synchronize and blocks, the main thread runs it inside
 * RunUntil, and a failure travels back to the handler as an exception. The library is initialised
 * before the pipe opens and shut down after the pipe is gone. When the pipe closes, WakeUp makes
 * the loop check its stop condition.
 */
#include "pdfconv/App.h"

#include <future>

#include "libs/foundation/setc/ZelXDK.SeTC.IPC.h"
#include "pdfconv/WkHtmlToX.Bindings.h"
#include "pdfconv/WkHtmlToX.Classes.h"

namespace Zel::WkHtmlToX::App {

using namespace ZelXDK::SeTC;
using namespace ZelXDK::SeTC::IPC;

// Must not be called from the thread that runs RunUntil: it would wait for work that only it can
// do. The queued lambda refers to fn and done on this stack, which stays in place because
// result.get() blocks until the work has ended.
void TMainThread::Synchronize(const std::function<void()>& fn) {
    std::promise<void> done;
    auto result = done.get_future();
    {
        std::lock_guard lock(_lock);
        _queue.push_back([&] {
            try {
                fn();
                done.set_value();
            } catch (...) {
                done.set_exception(std::current_exception());
            }
        });
    }
    _cv.notify_all();
    result.get();
}

// Taking the lock, even for an empty block, means the notification cannot fall between the loop's
// test of stop() and its wait, where it would be lost.
void TMainThread::WakeUp() {
    { std::lock_guard lock(_lock); }
    _cv.notify_all();
}

// Work already queued runs before stop() is tested, so closing does not drop it. The lock is
// released around each item so that other threads can queue meanwhile. stop() is called with the
// lock held and must not call back into this object.
void TMainThread::RunUntil(const std::function<bool()>& stop) {
    std::unique_lock lock(_lock);
    while (true) {
        while (!_queue.empty()) {
            auto work = std::move(_queue.front());
            _queue.pop_front();
            lock.unlock();
            work();
            lock.lock();
        }
        if (stop()) return;
        _cv.wait(lock, [&] { return !_queue.empty() || stop(); });
    }
}

void GeneratePdf(const TRZelWkHtmlToPdfArgs& args) {
    auto factory = WkHtmlToPdf();
    auto global = factory->CreateGlobalSettings();
    global->SetValue("out", args.PdfTargetPath);
    auto object = factory->CreateObjectSettings();
    object->SetValue("page", args.HtmlPath);
    object->SetValue("web.enableIntelligentShrinking", "true");
    object->SetValue("web.printMediaType", "true");
    object->SetValue("load.loadErrorHandling", "ignore");
    // Pages come from invoices and other outside data: no scripts, and no local
    // files but those of the page's own folder.
    object->SetValue("web.enableJavascript", "false");
    object->SetValue("load.blockLocalFileAccess", "true");
    auto converter = factory->CreateConverter(global);
    converter->AddObject(object);
    converter->Convert();
}

int TProgram::Main(const std::vector<std::string>&) {
    auto opts = TISetcPipeOptions::Create([this](TISetcPipeOptions& o) {
        o.SetLogger(Logger().CreateSubLogger("IPC"));
        o.Map<TRZelWkHtmlToPdfArgs>(
            [this](const ISetcTransactionContextPtr&, const TRZelWkHtmlToPdfArgs& args) {
                _main.Synchronize([&] { GeneratePdf(args); });
            },
            "ToPdf");
    });
    auto factory = WkHtmlToPdf();  // loads and initialises the library on this thread
    // Destroyed after the pipe but before the factory variable above. DeInit clears the
    // initialised flag first, so the factory's destructor, which runs once the library is
    // unloaded, finds nothing left to do.
    struct DeInitGuard {
        ~DeInitGuard() {
            try {
                WkHtmlToPdf()->DeInit();
            } catch (...) {
            }
            ReleaseWkHtmlToPdf();
            UnloadWkHtmlToX();
        }
    } guard;
    auto pipe = TIChildProcessSetcPipe::Create(opts);
    pipe->GetPipeClosedEvent().Subscribe(ZelXDK::Patterns::Event::MakeEventHandler<ISetcPipeCloseEventArgs>(
        [this](void*, const std::shared_ptr<ISetcPipeCloseEventArgs>&) { _main.WakeUp(); }));
    // A close that came before the subscription is not missed, since RunUntil tests IsClosed
    // before its first wait.
    _main.RunUntil([&] { return pipe->IsClosed(); });
    return 0;
}

}  // namespace Zel::WkHtmlToX::App
