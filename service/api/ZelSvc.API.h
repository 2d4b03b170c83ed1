#pragma once
// The contract between the user service's host and its modules: the run mode,
// the module interfaces and the controllers through which a module reaches the
// application, the database settings, the companies, its routes and the
// notifications.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "libs/svcframework/app/Zel.App.h"
#include "libs/svcframework/shtc/Zel.SHTC.Routing.h"
#include "libs/svcframework/shtc/ZelSvc.API.h"
#include "service/api/ZelSvc.API.Notifications.h"

namespace ZelSvc::API {

using Notifications::TRZelSvcNotifTemplate;

enum class TEZelSvcMode : std::uint8_t { Local, Server, Client };
enum class TEZelSvcRouteScope : std::uint8_t { msPublic, msProtected, msPrivate };
enum class TEZelSvcLoopModuleFailStrategy : std::uint8_t { lfSkip, lfBreak };

// Empty → Local, exactly "localhost" → Server, anything else → Client.
TEZelSvcMode ModeOfServerAddr(const std::string& serverAddr);

// A module's failure with the notification that reports it. A non-empty message
// replaces the template's body; the exception's message is the resulting body.
class EZelSvcModuleException : public EZelSvcException {
public:
    EZelSvcModuleException(const TRZelSvcNotifTemplate& errorNotif, std::exception_ptr inner, const std::string& message);
    EZelSvcModuleException(const TRZelSvcNotifTemplate& errorNotif, std::exception_ptr inner, std::string_view format,
                           std::initializer_list<zel::FormatArg> args)
        : EZelSvcModuleException(errorNotif, std::move(inner), zel::Format(format, args)) {}
    TRZelSvcNotifTemplate errorNotif;

private:
    static std::string BodyOf(const TRZelSvcNotifTemplate& tpl, const std::string& message) {
        return message.empty() ? tpl.Body : message;
    }
};

class IZelSvcModule;
class IZelSvcAzController;

class IZelSvcBaseController {
public:
    virtual ~IZelSvcBaseController() = default;
    virtual std::shared_ptr<Zel::Logging::IZelLogger> GetLogger() const = 0;
    virtual Zel::App::TRZelApp GetApp() const = 0;
    virtual TEZelSvcMode GetMode() const = 0;
    // Local and Server: <workspace>/Res; Client: the server's share Az1Res.
    virtual std::string GetResDir() const = 0;
    virtual std::string GetDbUser() const = 0;
    virtual std::string GetDbPassword() const = 0;
    virtual std::string GetDbLib32() const = 0;
    virtual void Notify(const TRZelSvcNotifTemplate& tpl) = 0;
};

class IZelSvcModuleController : public virtual IZelSvcBaseController {
public:
    virtual std::shared_ptr<IZelSvcModule> GetModule() const = 0;
    // An empty entry first, then one controller per company of Data.ini.
    virtual std::shared_ptr<Zel::Core::IZelListRO<std::shared_ptr<IZelSvcAzController>>> GetAzList() = 0;
};
using IZelSvcModuleControllerPtr = std::shared_ptr<IZelSvcModuleController>;

struct TRZelSvcRoutingContext {
    IZelSvcModuleControllerPtr Controller;
    Zel::SHTC::Routing::IZelSHTCUserPtr User;
    TEZelSvcRouteScope Scope = TEZelSvcRouteScope::msPublic;
};
using TZelSvcRouteHandler = std::function<void(const TRZelSvcRoutingContext&, const Zel::SHTC::IZelSHTCRequestPtr&,
                                               Zel::SHTC::IZelSHTCOutgoingResponsePtr&)>;

class IZelSvcModuleInitController : public virtual IZelSvcModuleController {
public:
    virtual void AddRoute(TEZelSvcRouteScope scope, const std::string& method, const std::string& resource,
                          TZelSvcRouteHandler handler) = 0;
    // Any method.
    virtual void AddRoute(TEZelSvcRouteScope scope, const std::string& resource, TZelSvcRouteHandler handler) = 0;
};

// The loop settings of a looping module; any other module raises std::bad_cast.
class IZelSvcLoopModuleInitController : public virtual IZelSvcModuleInitController {
public:
    virtual std::uint32_t GetLoopInterval() const = 0;
    virtual void SetLoopInterval(std::uint32_t value) = 0;
    virtual std::uint32_t GetRetryInterval() const = 0;
    virtual void SetRetryInterval(std::uint32_t value) = 0;
    virtual TEZelSvcLoopModuleFailStrategy GetLoopFailStrategy() const = 0;
    virtual void SetLoopFailStrategy(TEZelSvcLoopModuleFailStrategy value) = 0;
};

class IZelSvcAzController : public virtual IZelSvcBaseController {
public:
    virtual std::uint32_t GetAzId() const = 0;
    virtual std::string GetAzRoot() const = 0;
    // Client mode with "img" or "report" (any case): the server's share Az<id><key>;
    // otherwise the company root joined with the key.
    virtual std::string GetAzSub(const std::string& key) const = 0;
    virtual std::string GetDbName() const = 0;
    // localId × 1000 + company id.
    virtual std::int64_t GlobalizeIndex(std::int64_t localId) const = 0;
    virtual std::int32_t GlobalizeIndex(std::int32_t localId) const = 0;
    virtual bool TryLocalizeIndex(std::int32_t globalId, std::int32_t& localId) const = 0;
    virtual bool TryLocalizeIndex(std::int64_t globalId, std::int64_t& localId) const = 0;
    // Raises "L'ID globale %d non si riferisce all'azienda #%d." when asked to.
    virtual std::int32_t LocalizeIndex(std::int32_t globalId, bool throwOnMisassociation) const = 0;
    virtual std::int64_t LocalizeIndex(std::int64_t globalId, bool throwOnMisassociation) const = 0;
    virtual std::string GetDbString() const = 0;
    using IZelSvcBaseController::Notify;
    // With autoTag the tag "az<id>" is added for this notification only.
    virtual void Notify(TRZelSvcNotifTemplate& tpl, bool autoTag) = 0;
};
using IZelSvcAzControllerPtr = std::shared_ptr<IZelSvcAzController>;

// The company with that number (the n of its folder Az<n>, the number the main
// program sends), or none when the service does not know it.
IZelSvcAzControllerPtr FindAz(IZelSvcModuleController& controller, std::uint32_t azId);

class IZelSvcModule {
public:
    virtual ~IZelSvcModule() = default;
    virtual void Startup(const std::shared_ptr<IZelSvcModuleInitController>& controller) = 0;
};
using IZelSvcModulePtr = std::shared_ptr<IZelSvcModule>;

class IZelSvcRunningModule : public virtual IZelSvcModule {
public:
    virtual void Run(const IZelSvcModuleControllerPtr& controller) = 0;
    virtual Zel::Core::TRZelAsync RunAsync(const IZelSvcModuleControllerPtr& controller) = 0;
    virtual bool IsShuttingDown() const = 0;
    virtual void BeginShutdown() = 0;
};
using IZelSvcRunningModulePtr = std::shared_ptr<IZelSvcRunningModule>;

}  // namespace ZelSvc::API
