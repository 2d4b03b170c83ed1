#pragma once
// The controllers the host gives its modules, and the three module bases: the
// plain module, the running module (a thread of its own, a shutdown flag, a
// sleep that a shutdown ends within a second, errors reported as notifications)
// and the looping module (prepare, then cycle, wait and repeat until shutdown).
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "service/api/ZelSvc.API.h"

namespace ZelSvc::API::Impl {

struct TRZelSvcControllerParams {
    Zel::App::TRZelApp App;
    std::string ServerAddr;
    std::string DbUser, DbPassword, DbLibrary32;
    // Where the server's shares (\\server\share) are mounted on this computer (the
    // host sets it from the main program's settings).
    std::string SharesRoot;
    std::shared_ptr<Zel::Logging::IZelLogger> ModuleLogger;
    std::function<void(const IZelSvcNotificationPtr&)> OnNotify;
    // Whether a client is one of the service's own (private routes serve only them).
    std::function<bool(const Zel::SHTC::Routing::IZelSHTCUserPtr&)> IsLocalUser;
    IZelSvcModulePtr Module;
};

class TIZelSvcBaseController : public Zel::Core::TIZelBase, public virtual IZelSvcBaseController {
public:
    TIZelSvcBaseController(TRZelSvcControllerParams params, std::shared_ptr<std::recursive_mutex> cs)
        : _params(std::move(params)), _cs(std::move(cs)) {}
    std::shared_ptr<Zel::Logging::IZelLogger> GetLogger() const override { return _params.ModuleLogger; }
    Zel::App::TRZelApp GetApp() const override { return _params.App; }
    TEZelSvcMode GetMode() const override { return ModeOfServerAddr(_params.ServerAddr); }
    std::string GetResDir() const override;
    std::string GetDbUser() const override { return _params.DbUser; }
    std::string GetDbPassword() const override { return _params.DbPassword; }
    std::string GetDbLib32() const override { return _params.DbLibrary32; }
    void Notify(const TRZelSvcNotifTemplate& tpl) override;

    const TRZelSvcControllerParams& Params() const { return _params; }
    // The folder a share \\<server>\<share> stands for.
    std::string ShareDir(const std::string& share) const;

protected:
    TRZelSvcControllerParams _params;
    std::shared_ptr<std::recursive_mutex> _cs;
};

class TIZelSvcModuleController final : public TIZelSvcBaseController,
                                       public IZelSvcLoopModuleInitController,
                                       public std::enable_shared_from_this<TIZelSvcModuleController> {
public:
    TIZelSvcModuleController(TRZelSvcControllerParams params, Zel::SHTC::Routing::IZelSHTCRouterPtr srvRouter);

    IZelSvcModulePtr GetModule() const override { return _mod; }
    std::shared_ptr<Zel::Core::IZelListRO<IZelSvcAzControllerPtr>> GetAzList() override;
    void AddRoute(TEZelSvcRouteScope scope, const std::string& method, const std::string& resource,
                  TZelSvcRouteHandler handler) override;
    void AddRoute(TEZelSvcRouteScope scope, const std::string& resource, TZelSvcRouteHandler handler) override;
    std::uint32_t GetLoopInterval() const override;
    void SetLoopInterval(std::uint32_t value) override;
    std::uint32_t GetRetryInterval() const override;
    void SetRetryInterval(std::uint32_t value) override;
    TEZelSvcLoopModuleFailStrategy GetLoopFailStrategy() const override;
    void SetLoopFailStrategy(TEZelSvcLoopModuleFailStrategy value) override;

private:
    Zel::SHTC::Routing::TZelSHTCRouteHandler InternalRouteHandler(TEZelSvcRouteScope scope, TZelSvcRouteHandler handler);
    class TIZelSvcLoopModuleBase& LoopModule() const;

    IZelSvcModulePtr _mod;
    Zel::SHTC::Routing::IZelSHTCRouterPtr _router;
};

class TIZelSvcAzController final : public TIZelSvcBaseController, public IZelSvcAzController {
public:
    TIZelSvcAzController(const TIZelSvcModuleController& parent, std::shared_ptr<std::recursive_mutex> cs,
                         std::string azRoot, std::uint32_t azId);

    std::uint32_t GetAzId() const override { return _azId; }
    std::string GetAzRoot() const override { return _azRoot; }
    std::string GetAzSub(const std::string& key) const override;
    std::string GetDbName() const override;
    std::int64_t GlobalizeIndex(std::int64_t localId) const override;
    std::int32_t GlobalizeIndex(std::int32_t localId) const override;
    bool TryLocalizeIndex(std::int32_t globalId, std::int32_t& localId) const override;
    bool TryLocalizeIndex(std::int64_t globalId, std::int64_t& localId) const override;
    std::int32_t LocalizeIndex(std::int32_t globalId, bool throwOnMisassociation) const override;
    std::int64_t LocalizeIndex(std::int64_t globalId, bool throwOnMisassociation) const override;
    std::string GetDbString() const override;
    using TIZelSvcBaseController::Notify;
    void Notify(TRZelSvcNotifTemplate& tpl, bool autoTag) override;

private:
    std::uint32_t _azId;
    std::string _azRoot;
};

// How a sleep waits one step; tests put virtual time here.
using TZelSvcSleepStep = std::function<void(std::chrono::milliseconds)>;

class TIZelSvcModuleBase : public Zel::Core::TIZelBase, public virtual IZelSvcModule {
public:
    void Startup(const std::shared_ptr<IZelSvcModuleInitController>&) override {}
};

class TIZelSvcRunningModuleBase : public TIZelSvcModuleBase,
                                  public IZelSvcRunningModule,
                                  public std::enable_shared_from_this<TIZelSvcRunningModuleBase> {
public:
    Zel::Core::TRZelAsync RunAsync(const IZelSvcModuleControllerPtr& controller) final;
    bool IsShuttingDown() const final;
    void BeginShutdown() override;
    // The class name used in logs, thread names and the error notification's id.
    virtual std::string ClassName() const;

    // Waits ms in steps of at most 1000 ms, asking IsRunning before each.
    void Sleep(std::uint32_t ms);
    void SetSleepStep(TZelSvcSleepStep step) { _sleepStep = std::move(step); }
    // Raises or (without error) withdraws the module's error notification.
    void ReportError(const IZelSvcModuleControllerPtr& controller, const std::exception_ptr& error);

protected:
    virtual bool IsRunning() const;

private:
    mutable std::mutex _cs;
    bool _terminating = false;
    TZelSvcSleepStep _sleepStep;
};

class TIZelSvcLoopModuleBase : public TIZelSvcRunningModuleBase {
public:
    void Startup(const std::shared_ptr<IZelSvcModuleInitController>& controller) final;
    void Run(const IZelSvcModuleControllerPtr& controller) final;

    bool GetPremAwake() const;
    // Starts the next cycle early (from a route handler); cleared at every cycle.
    void SetPremAwake(bool value);

    // Meant to be set in Startup; a later change takes effect at the next sleep.
    std::atomic<std::uint32_t> _loopInterval{1000};
    std::atomic<std::uint32_t> _retryInterval{1000};
    std::atomic<TEZelSvcLoopModuleFailStrategy> _loopFailStrategy{TEZelSvcLoopModuleFailStrategy::lfSkip};

protected:
    bool IsRunning() const override;
    virtual void Startup(const std::shared_ptr<IZelSvcLoopModuleInitController>&) {}
    virtual void RunCycle(const IZelSvcModuleControllerPtr& controller) = 0;
    virtual void OnBegin(const IZelSvcModuleControllerPtr&) {}
    virtual void OnEnd(const IZelSvcModuleControllerPtr&) {}

private:
    mutable std::mutex _loopCs;
    bool _premAwake = false;
};

// The class name of an object without its namespaces ("TIZelSvcNews").
std::string ShortClassName(const std::type_info& type);

}  // namespace ZelSvc::API::Impl
