#pragma once
// The service's icon in the desktop's notification area: the icon shows a
// severity, a notification becomes a balloon. Where there is no notification
// area (no display) the recorder stands in and keeps what it was asked to show.
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "service/api/ZelSvc.API.Notifications.h"

namespace ZelSvc::App {

class IZelSvcSysNotifier {
public:
    virtual ~IZelSvcSysNotifier() = default;
    virtual void SetSeverity(std::uint8_t level) = 0;
    virtual void Send(const API::Notifications::IZelSvcNotificationPtr& notif) = 0;
};
using IZelSvcSysNotifierPtr = std::shared_ptr<IZelSvcSysNotifier>;

enum class TEZelSvcBalloonKind : std::uint8_t { None, Info, Warning, Error };
enum class TEZelSvcTrayIcon : std::uint8_t { Normal, Info, Pass, Warn, Crit };

// The icon of a level: 1 Info, 2 Pass, 3 Warn, 4 Crit, anything else Normal.
TEZelSvcTrayIcon TrayIconOf(std::uint8_t level);
// At least 4 error, at least 3 warning, below 1 none, else info (signed).
TEZelSvcBalloonKind BalloonKindOf(API::Notifications::TZelSvcSeverity severity);
// "Fare click qui per dettagli."
inline constexpr const char* BalloonText = "Fare click qui per dettagli.";
// The information box: version, mode line, folder and the library version.
std::string TrayAboutText(const std::string& ver, const std::string& serverAddr, const std::string& workspace);

class TIZelSvcSysNotifierRecorder final : public IZelSvcSysNotifier {
public:
    struct Balloon {
        std::string title, text;
        TEZelSvcBalloonKind kind;
    };
    void SetSeverity(std::uint8_t level) override;
    void Send(const API::Notifications::IZelSvcNotificationPtr& notif) override;
    TEZelSvcTrayIcon Icon() const;
    std::vector<Balloon> Balloons() const;

private:
    mutable std::mutex _cs;
    TEZelSvcTrayIcon _icon = TEZelSvcTrayIcon::Normal;
    std::vector<Balloon> _balloons;
};

}  // namespace ZelSvc::App
