#include "service/ZelSvc.App.h"

#include <chrono>
#include <iostream>
#include <thread>

#include "libs/svcframework/app/Zel.App._Impl.CoreExts.h"

namespace ZelSvc::App {

namespace {

// Runs the main loop as the last step after the run (where a window toolkit
// would run its message loop); it returns when the notifications window closes.
class TIZelSvcLoopExtension final : public Zel::App::Impl_::TIZelAppBuilderExtensionBase {
public:
    explicit TIZelSvcLoopExtension(IZelSvcMainLoopPtr loop) : _loop(std::move(loop)) {}
    void AfterRun(const Zel::App::Core_::IZelAppPtr&) override { _loop->Run(); }

private:
    IZelSvcMainLoopPtr _loop;
};

bool IsRefusal(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const Zel::Core::EZelException& e) {
        if (e.Message().find(Host::RefusalText) != std::string::npos) return true;
        if (auto inner = e.InnerException()) return IsRefusal(inner);
    } catch (...) {
    }
    return false;
}

std::string MessageOf(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return "Errore sconosciuto";
    }
}

}  // namespace

std::string ErrorBoxText(const std::exception_ptr& error) {
    return MessageOf(error) + "\n\nDettagli:\n" + Zel::Core::DescribeException(error, true);
}

TRApp::TRApp(TRZelSvcAppOptions options)
    : _options(std::move(options)), _loop(_options.MainLoop ? _options.MainLoop : std::make_shared<TZelSvcQueueLoop>()),
      _host(std::make_shared<Host::TIZelSvcBuilder>(_options.Host)) {}

int TRApp::Run() {
    int code = 0;
    auto showError = [&](const std::exception_ptr& error) {
        code = IsRefusal(error) ? 2 : 1;
        const std::string text = ErrorBoxText(error);
        if (_options.ErrorBox)
            _options.ErrorBox(text);
        else
            std::cerr << text << std::endl;
    };
    try {
        auto builder = Zel::App::TRZelAppBuilder::CreateAppBuilder(Host::AppId);
        builder.AddPersistConfExtension("");
        builder.Use(_host);
        for (const auto& make : _options.Modules) _host->AddModule(make());
        builder.Use(std::make_shared<TIZelSvcLoopExtension>(_loop));
        Zel::App::TRZelAppRunOptions run;
        run.Main = [this](const Zel::App::TRZelApp& app) { Main(app); };
        run.OnFinalize = [&](const Zel::App::TRZelApp&, std::exception_ptr& error) {
            if (!error) return;
            _presenter.Hide();
            showError(error);
            error = nullptr;
        };
        builder.Run(run);
    } catch (...) {
        // A failure while the application was being prepared.
        showError(std::current_exception());
    }
    // The pipe server answers on threads of its own that nothing can wait for:
    // give the answer to STOP the time to leave before the process ends, or the
    // program that asked would wait for it until its time-out.
    if (_stopRequested) std::this_thread::sleep_for(std::chrono::milliseconds(300));
    return code;
}

void TRApp::Main(const Zel::App::TRZelApp& app) {
    _app = app;
    auto application = app.Lock();
    auto svc = application->GetExtension<Host::TIZelSvc>();
    TRZelSvcTrayActions actions{[this] { _presenter.Show(); }, [this] { _presenter.Toggle(); },
                                [this] { RequestClose(); }, _loop};
    _presenter.SetSysNotifier(_options.SysNotifier ? _options.SysNotifier(*application, actions)
                                                   : std::make_shared<TIZelSvcSysNotifierRecorder>());
    auto message = _options.MessageBox;
    _presenter.SetMessageSink([message](const std::string& text) {
        if (message)
            message(text);
        else
            std::cerr << text << std::endl;
    });
    _presenter.SetOnClose([loop = _loop] { loop->Quit(); });
    if (_options.Window) _options.Window(_presenter, *application);
    _closing = false;
    svc->SetOnUiActivate([this] { _loop->Queue([this] { _presenter.Show(); }); });
    svc->_onNotif->Subscribe([this](ZelSvc::API::IZelSvcNotificationPtr n) {
        if (auto notif = std::dynamic_pointer_cast<API::Notifications::IZelSvcNotification>(n)) OnNotification(notif);
    });
    svc->_onShutdown->Subscribe([this](Zel::SHTC::Routing::IZelSHTCUserPtr) {
        _stopRequested = true;
        RequestClose();
    });
}

void TRApp::OnNotification(const API::Notifications::IZelSvcNotificationPtr& notif) {
    auto app = _app.Lock();
    if (!app) return;
    TRZelSvcUNotif parsed = ParseNotification(*app, notif, _loop);
    parsed.RegistrationRequests.PerformAll();
    if (_closing) return;
    auto log = app->GetLogger();
    _loop->Sync([this, &parsed, log] {
        if (_closing) return;
        // The window's failure stays in the log: the module that raised the
        // notice and the main loop go on.
        try {
            _presenter.DisplayNotif(parsed);
        } catch (const std::exception& e) {
            log->LogCritical("Errore durante la visualizzazione della notifica: %s",
                             {Zel::Core::DescribeException(e, true)});
        }
    });
}

void TRApp::RequestClose() {
    _loop->Queue([this] {
        if (_closing.exchange(true)) return;
        _presenter.Close();
    });
}

}  // namespace ZelSvc::App
