// The user service. It is started by the main program's bridge with a run-mode
// switch (--local, --server or --client <address>), never by a user. With a
// display it shows its icon in the notification area; without one it runs the
// same way with the tray recorded in memory.
#include <atomic>
#include <cstdio>
#include <memory>
#include <unistd.h>

#include "service/ZelSvc.App.h"
#include "service/ZelSvc.Signals.h"
#include "service/qt/ZelSvc.Qt.h"
#include "service/eshop/ZelSvc.Modules.Prestashop.Impl.h"
#include "service/news/ZelSvc.Modules.News.Impl.h"
#include "service/sdi/_ZelSvc.Modules.SDIViaPec.Impl.Base.h"

int main(int argc, char** argv) {
    using namespace ZelSvc::App;
    // Before any thread: termination signals become a close request.
    std::atomic<TRApp*> running{nullptr};
    TZelSvcSignalWatch signals([&running](int) {
        if (TRApp* app = running.load()) app->RequestClose();
    });
    ZelSvc::Qt::TZelSvcQtUi ui(argc, argv);
    TRZelSvcAppOptions options;
    ui.Configure(options);
    options.Modules.push_back([] { return ZelSvc::Modules::SDIViaPec::Impl::CreateSdiModule(); });
    options.Modules.push_back([] { return ZelSvc::Modules::News::Impl::CreateNewsModule(); });
    options.Modules.push_back([] { return ZelSvc::Modules::Prestashop::Impl::CreatePrestashopModule(); });
    int code = 0;
    {
        TRApp app(std::move(options));
        running = &app;
        code = app.Run();
        // No close request may reach the service while it is being taken down.
        signals.Stop();
        running = nullptr;
    }
    // Detached pipe readers may still be finishing a log line; static
    // destructors must not run under them.
    std::fflush(nullptr);
    ::_exit(code);
}
