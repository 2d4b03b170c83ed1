#pragma once
// The service host: the application-builder extension that turns the framework's
// application into the user service. It prepares the folders, reads ZelSvc.ini,
// chooses the run mode, creates the SHTC server over the window-message pipe with
// the routes STOP /, PROBE / and GET /ui, starts the modules (one thread each for
// running modules) before it opens the pipe, and at the end tells them to stop
// and waits for them. Its application extension TIZelSvc is what the rest of the
// service finds through the application.
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "libs/svcframework/app/Zel.App._Impl.h"
#include "libs/svcframework/shtc/Zel.SHTC.Server.OverIPC.h"
#include "libs/svcframework/shtc/ZelSvc.Impl.h"
#include "service/api/ZelSvc.API.Impl.h"

namespace ZelSvc::Host {

using TZelShutdownEvent = Zel::Core::IZelEvent<Zel::Core::CZelProc<Zel::SHTC::Routing::IZelSHTCUserPtr>>;
using TZelNotifEvent = ZelSvc::Impl::TZelNotificationEvent;

inline constexpr const char* AppId = "ZelSvcU";
inline constexpr const char* RefusalText = "Non è possibile avviare il servizio di Zelvora direttamente.";

class TIZelSvc final : public Zel::App::Impl_::TIZelAppExtensionBase {
public:
    // The SHTC server (empty before BeforeRun).
    Zel::SHTC::Server::IZelSHTCServerPtr LocalServer() const;
    // A new client of the server; EZelSvcException "Server non ancora inizializzato."
    // before the server exists.
    Zel::SHTC::Client::IZelSHTCClientPtr LocalClient() const;

    // Whether a client of the server is one this service made (LocalClient).
    bool IsLocalUser(const Zel::SHTC::Routing::IZelSHTCUserPtr& user) const;
    void AddLocalUser(const std::string& id);

    // What GET /ui runs (it queues its work to the main thread); empty: 403.
    void SetOnUiActivate(std::function<void()> proc);
    std::function<void()> GetOnUiActivate() const;

    std::string _ver;
    std::string _serverAddr;
    std::string _dbUser, _dbPswd, _dbDll32;
    std::shared_ptr<TZelNotifEvent> _onNotif;
    std::shared_ptr<TZelShutdownEvent> _onShutdown;
    std::function<Zel::SHTC::Server::IZelSHTCServerPtr()> _localShtcGetter;
    std::function<Zel::SHTC::Client::IZelSHTCClientPtr()> _localShtcClientFactory;

private:
    mutable std::mutex _cs;
    std::function<void()> _onUiActivate;
    std::set<std::string> _localUsers;
};

struct TRZelSvcHostOptions {
    // The machine-wide folder that holds Zelvora/ZelSvc.ini (the versions record);
    // empty: $ZELVORA_COMMON_DATA, else /var/lib.
    std::string CommonDataRoot;
    // The workspace; empty: zel::os::WorkFolder() (ZELVORA_DIR, the program folder with its settings, the user's data folder).
    std::string Workspace;
};

class TIZelSvcBuilder final : public Zel::App::Impl_::TIZelAppBuilderExtensionBase {
public:
    explicit TIZelSvcBuilder(TRZelSvcHostOptions options = {});

    void OnPrep(const std::shared_ptr<Zel::App::Core_::IZelAppWriter>& app) override;
    void BeforeRun(const Zel::App::Core_::IZelAppPtr& app, bool& skipMain) override;
    void AfterRun(const Zel::App::Core_::IZelAppPtr& app) override;
    void OnFinalizer(const Zel::App::Core_::IZelAppPtr& app, std::exception_ptr& error) override;

    // Registers a module; modules start in the order they were added.
    void AddModule(API::IZelSvcModulePtr module);
    // Raises the notification on every subscriber of the notification event.
    void InternalNotifier(const API::IZelSvcNotificationPtr& notification);

    // Module hosting (AfterRun and OnFinalizer).
    void StartModules(const Zel::App::Core_::IZelAppPtr& app);
    void StopModules(const Zel::App::Core_::IZelAppPtr& app);

private:
    void InternalReqStop(const Zel::SHTC::Routing::IZelSHTCUserPtr& user, Zel::SHTC::IZelSHTCOutgoingResponsePtr& rsp);
    void InternalUiActivate(Zel::SHTC::IZelSHTCOutgoingResponsePtr& rsp);

    TRZelSvcHostOptions _options;
    // The libs' part of the host: the server, the local clients, PROBE's headers
    // and the notification event.
    std::unique_ptr<ZelSvc::Impl::TIZelSvcBuilder> _core;
    std::shared_ptr<TZelShutdownEvent> _onShutdown;
    std::shared_ptr<TIZelSvc> _ext;
    std::shared_ptr<Zel::Logging::IZelRootLogger> _rootLogger;
    std::vector<std::pair<API::IZelSvcModulePtr, API::IZelSvcModuleControllerPtr>> _mods;
    std::vector<std::pair<API::IZelSvcRunningModulePtr, Zel::Core::TRZelAsync>> _runMods;
};

// The versions record's folder: <root>/Zelvora.
std::string CommonDataDir(const std::string& configuredRoot);

}  // namespace ZelSvc::Host
