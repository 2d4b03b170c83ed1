#pragma once
// The notifications window's rules without the window: the list of notices,
// newest first, with a persistent section on top that later notices update or
// withdraw; once-ids; the tray's severity and balloons while the window is
// hidden. Every operation runs on the main thread.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "service/_ZelSvc.NotifParsing.h"
#include "service/_ZelSvc.TrayNotifications.h"

namespace ZelSvc::App {

// The notifications window as the presenter drives it.
class IZelSvcNotificationsV {
public:
    virtual ~IZelSvcNotificationsV() = default;
    // The list changed.
    virtual void Refresh() = 0;
    // Shows and activates the window (which tells the presenter it is visible).
    virtual void ShowWindow() = 0;
    // Hides the window (which tells the presenter it is hidden).
    virtual void HideWindow() = 0;
    // Closes the window for good.
    virtual void CloseWindow() = 0;
    // The presenter is going: the window must not call it any more.
    virtual void Detach() = 0;
};

class TIZelSvcNotificationsP {
public:
    struct Entry {
        TRZelSvcUNotif Rec;
        std::vector<std::string> Persist;  // keys still held
        std::vector<std::string> Once;
    };

    TIZelSvcNotificationsP() = default;
    TIZelSvcNotificationsP(const TIZelSvcNotificationsP&) = delete;
    TIZelSvcNotificationsP& operator=(const TIZelSvcNotificationsP&) = delete;
    ~TIZelSvcNotificationsP() {
        if (_view) _view->Detach();
    }

    void SetSysNotifier(IZelSvcSysNotifierPtr notifier) { _sysNotify = std::move(notifier); }
    const IZelSvcSysNotifierPtr& SysNotifier() const { return _sysNotify; }
    // How the activation commands show a message to the user.
    void SetMessageSink(std::function<void(const std::string&)> sink) { _message = std::move(sink); }

    // The window of the list; none: the rules run without a window.
    void SetView(IZelSvcNotificationsV* view) { _view = view; }

    void DisplayNotif(TRZelSvcUNotif notif);
    // Shows the window (without one, the user is taken to have seen the list).
    void Show();
    // The window's visibility; becoming visible returns the tray to neutral.
    void SetVisible(bool visible);
    // Hides the window.
    void Hide();
    // The tray icon's click: hides a visible window, shows a hidden one.
    void Toggle() { _visible ? Hide() : Show(); }
    bool Visible() const { return _visible; }
    // Ends the service's message loop (through the shell); counted.
    void Close();
    int Closed() const { return _closed; }
    void SetOnClose(std::function<void()> proc) { _onClose = std::move(proc); }

    // Persistent section first (above the header), then the others.
    const std::vector<Entry>& Persistent() const { return _persistent; }
    const std::vector<Entry>& Listed() const { return _listed; }
    void UpdateSeverity(std::int8_t sev);

private:
    IZelSvcSysNotifierPtr _sysNotify;
    IZelSvcNotificationsV* _view = nullptr;
    std::function<void(const std::string&)> _message;
    std::function<void()> _onClose;
    std::vector<Entry> _persistent;
    std::vector<Entry> _listed;
    std::int8_t _currSev = 0;
    bool _visible = false;
    int _closed = 0;
};

}  // namespace ZelSvc::App
