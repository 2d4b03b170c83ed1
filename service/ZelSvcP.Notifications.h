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

class TIZelSvcNotificationsP {
public:
    struct Entry {
        TRZelSvcUNotif Rec;
        std::vector<std::string> Persist;  // keys still held
        std::vector<std::string> Once;
    };

    void SetSysNotifier(IZelSvcSysNotifierPtr notifier) { _sysNotify = std::move(notifier); }
    const IZelSvcSysNotifierPtr& SysNotifier() const { return _sysNotify; }
    // How the activation commands show a message to the user.
    void SetMessageSink(std::function<void(const std::string&)> sink) { _message = std::move(sink); }

    void DisplayNotif(TRZelSvcUNotif notif);
    // The user sees the list: the tray returns to neutral.
    void Show();
    void Hide() { _visible = false; }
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
    std::function<void(const std::string&)> _message;
    std::function<void()> _onClose;
    std::vector<Entry> _persistent;
    std::vector<Entry> _listed;
    std::int8_t _currSev = 0;
    bool _visible = false;
    int _closed = 0;
};

}  // namespace ZelSvc::App
