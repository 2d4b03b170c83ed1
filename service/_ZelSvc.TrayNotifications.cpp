/*
 * Maps severities to tray icons and balloon kinds, builds the about text, and provides a notifier
 * that records instead of showing. The recorder guards its icon and balloon list with one mutex,
 * so threads may report and read at the same time.
 */
#include "service/_ZelSvc.TrayNotifications.h"

#include "platform/core/Format.h"
#include "service/api/ZelSvc.API.h"

namespace ZelSvc::App {

TEZelSvcTrayIcon TrayIconOf(std::uint8_t level) {
    switch (level) {
        case 1: return TEZelSvcTrayIcon::Info;
        case 2: return TEZelSvcTrayIcon::Pass;
        case 3: return TEZelSvcTrayIcon::Warn;
        case 4: return TEZelSvcTrayIcon::Crit;
        default: return TEZelSvcTrayIcon::Normal;
    }
}

// The tests run from the highest threshold down, so 7 is still Error, 2 falls through to Info, and
// 0 or a negative value gives None.
TEZelSvcBalloonKind BalloonKindOf(API::Notifications::TZelSvcSeverity severity) {
    if (severity >= 4) return TEZelSvcBalloonKind::Error;
    if (severity >= 3) return TEZelSvcBalloonKind::Warning;
    if (severity < 1) return TEZelSvcBalloonKind::None;
    return TEZelSvcBalloonKind::Info;
}

std::string TrayAboutText(const std::string& ver, const std::string& serverAddr, const std::string& workspace) {
    std::string mode;
    switch (API::ModeOfServerAddr(serverAddr)) {
        case API::TEZelSvcMode::Local: mode = "PC singolo"; break;
        case API::TEZelSvcMode::Server: mode = "server"; break;
        // For the address SRV1 this reads client (\\SRV1\).
        case API::TEZelSvcMode::Client: mode = "client (\\\\" + serverAddr + "\\)"; break;
    }
    return ver + "\n\nModalità " + mode + "\nDirectory: " + workspace + "\n\n" +
           zel::Format("- ZelXDK v%s", {std::string(ZEL_XDK_VERSION)});
}

void TIZelSvcSysNotifierRecorder::SetSeverity(std::uint8_t level) {
    std::lock_guard lock(_cs);
    _icon = TrayIconOf(level);
}

void TIZelSvcSysNotifierRecorder::Send(const API::Notifications::IZelSvcNotificationPtr& notif) {
    std::lock_guard lock(_cs);
    _balloons.push_back({notif->GetTitle(), BalloonText, BalloonKindOf(notif->GetSeverity())});
}

TEZelSvcTrayIcon TIZelSvcSysNotifierRecorder::Icon() const {
    std::lock_guard lock(_cs);
    return _icon;
}

// Returns a copy made under the lock, so later calls to Send do not disturb a caller going through
// it.
std::vector<TIZelSvcSysNotifierRecorder::Balloon> TIZelSvcSysNotifierRecorder::Balloons() const {
    std::lock_guard lock(_cs);
    return _balloons;
}

}  // namespace ZelSvc::App
