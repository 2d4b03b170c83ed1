#pragma once
// The user service assembled: the application builder with the persistent
// configuration, the service host, the modules and the main loop; the main
// procedure that wires the window shell (the notifications list and the tray)
// to the host's events; the end of the run with its error box.
#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "service/ZelSvc.Host.h"
#include "service/ZelSvc.MainLoop.h"
#include "service/ZelSvcP.Notifications.h"

namespace ZelSvc::App {

// What the tray's menu and clicks do.
struct TRZelSvcTrayActions {
    std::function<void()> Show;   // shows the notifications
    std::function<void()> Toggle; // the icon's click: shows or hides them
    std::function<void()> Close;  // ends the service
    IZelSvcMainLoopPtr MainLoop;
};

struct TRZelSvcAppOptions {
    Host::TRZelSvcHostOptions Host;
    // The main thread's loop; empty: the loop without a window toolkit.
    IZelSvcMainLoopPtr MainLoop;
    // The tray notifier, made by the main procedure; empty: the recorder.
    std::function<IZelSvcSysNotifierPtr(const Zel::App::Core_::IZelApp&, const TRZelSvcTrayActions&)> SysNotifier;
    // The service's modules, in start order (the SdI, news and e-shop modules).
    std::vector<std::function<API::IZelSvcModulePtr()>> Modules;
    // Makes the notifications window for the presenter, on the main thread; empty:
    // the list's rules run without a window.
    std::function<void(TIZelSvcNotificationsP&, const Zel::App::Core_::IZelApp&)> Window;
    // Shows the error box; empty: the standard error.
    std::function<void(const std::string&)> ErrorBox;
    // Shows a message of an activation command; empty: the standard error.
    std::function<void(const std::string&)> MessageBox;
};

// The text of the error box: the message, an empty line, "Dettagli:" and the
// description with its causes.
std::string ErrorBoxText(const std::exception_ptr& error);

class TRApp {
public:
    explicit TRApp(TRZelSvcAppOptions options);
    // Runs the service to its end: 0 after a normal end, 2 when started without a
    // run mode, 1 after any other failure (shown in the error box).
    int Run();

    // The main procedure: wires the shell to the host's events.
    void Main(const Zel::App::TRZelApp& app);
    // Closes the notifications window once, whoever asks (STOP, a signal, the tray).
    void RequestClose();

    const IZelSvcMainLoopPtr& MainLoop() const { return _loop; }
    TIZelSvcNotificationsP& Presenter() { return _presenter; }
    const std::shared_ptr<Host::TIZelSvcBuilder>& HostBuilder() const { return _host; }
    bool Closing() const { return _closing; }

private:
    void OnNotification(const API::Notifications::IZelSvcNotificationPtr& notif);

    TRZelSvcAppOptions _options;
    IZelSvcMainLoopPtr _loop;
    std::shared_ptr<Host::TIZelSvcBuilder> _host;
    Zel::App::TRZelApp _app;
    TIZelSvcNotificationsP _presenter;
    std::atomic<bool> _closing{false};
    std::atomic<bool> _stopRequested{false};
};

}  // namespace ZelSvc::App
