#pragma once
// What the service does with a raised notification: the parser sorts its
// behaviors into requests to perform now (pushed to every connected main program
// as POST, and calls of the service's own routes), requests to perform when the
// user activates it (the same as PUT), the ids the window keeps, and the silent
// flag. Performing a set never raises: it logs and sums up in a result byte.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "service/Zel.UI.h"
#include "service/ZelSvc.Host.h"

namespace ZelSvc::App {

using API::Notifications::IZelSvcNotificationPtr;
using API::Notifications::TZelOutReqPtr;

enum class TEZelSvcUNotifCommandType : std::uint8_t { Internal = 0, ToZel = 1, ToAlt = 2 };

// Results of PerformAll.
inline constexpr std::uint8_t PerformOk = 0;
inline constexpr std::uint8_t PerformNoClient = 1;
inline constexpr std::uint8_t PerformPushFailed = 2;
inline constexpr std::uint8_t PerformBackFailed = 3;
// The message the user sees for a result (empty for PerformOk).
std::string PerformMessage(std::uint8_t result);

struct TRZelSvcUNotifPushReq {
    TZelOutReqPtr PushRequest;
    TZelOutReqPtr BackRequest;  // may be empty
};

class TRZelSvcUNotifRequests {
public:
    TRZelSvcUNotifRequests() = default;
    // Takes the service's server and a new local client of it.
    TRZelSvcUNotifRequests(std::shared_ptr<Zel::Logging::IZelLogger> log, const Host::TIZelSvc& svc,
                           std::string mtdOverride);
    void AddPushRequest(TZelOutReqPtr pushRequest, TZelOutReqPtr backRequest);
    void AddBackRequest(TZelOutReqPtr request);
    std::uint8_t PerformAll();
    bool Empty() const;

    std::string _mtdOverride;
    Zel::SHTC::Server::IZelSHTCServerPtr _shtcServer;
    Zel::SHTC::Client::IZelSHTCClientPtr _shtcClient;
    std::shared_ptr<Zel::Logging::IZelLogger> _log;
    std::shared_ptr<Zel::Core::IZelList<TRZelSvcUNotifPushReq>> _pushReqs;
    std::shared_ptr<Zel::Core::IZelList<TZelOutReqPtr>> _backReqs;
};

// Opens the notification's link (only addresses the system may open) and
// performs the activation set as PUT, on a background task.
class TIZelSvcUNotifActivationCmd final : public Zel::UI::TIZelUICommandBase {
public:
    TIZelSvcUNotifActivationCmd(std::shared_ptr<Zel::Logging::IZelLogger> log, const Host::TIZelSvc& svc,
                                IZelSvcMainLoopPtr mainLoop);
    void CalculateEnableState();
    void OnExecute(const Zel::UI::IZelUICommandControllerPtr& controller) override;

    std::string _openUrl;
    TRZelSvcUNotifRequests _reqContext;
    std::function<void(const std::string&)> ShowMessage;
};

struct TRZelSvcUNotif {
    IZelSvcNotificationPtr Notif;
    std::shared_ptr<TIZelSvcUNotifActivationCmd> ActivationCommand;
    TEZelSvcUNotifCommandType CommandType = TEZelSvcUNotifCommandType::Internal;
    TRZelSvcUNotifRequests RegistrationRequests;
    std::shared_ptr<Zel::Core::IZelListRO<std::string>> PersistAdd, PersistDel, Once;
    bool Silent = false;

    void SetOnShowMessage(std::function<void(const std::string&)> value) {
        ActivationCommand->ShowMessage = std::move(value);
    }
};

// The parsed notification; the service extension is found through the application.
TRZelSvcUNotif ParseNotification(const Zel::App::Core_::IZelApp& app, const IZelSvcNotificationPtr& notif,
                                 IZelSvcMainLoopPtr mainLoop);

// Raised when a link cannot be opened.
class EZelMtOpenUrlException : public Zel::Core::EZelException {
public:
    EZelMtOpenUrlException(std::string url, const std::string& reason)
        : Zel::Core::EZelException(zel::Format("Impossibile aprire \"%s\": %s", {url, reason})), _url(std::move(url)) {}
    std::string _url;
};

// Opens a web or mail address with the system's default handler; anything the
// system must not open is refused with EZelMtOpenUrlException.
void OpenUrl(const std::string& url);

}  // namespace ZelSvc::App
