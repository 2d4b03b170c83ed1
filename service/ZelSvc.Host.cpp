/*
 * Carries the service from its settings to running modules and back through the builder's
 * callbacks. OnPrep creates the shared extension and the workspace folders, BeforeRun settles the
 * run mode, creates the pipe server and registers the routes, AfterRun starts the modules and then
 * the server, and OnFinalizer stops the modules when no error is pending. BeforeRun and AfterRun
 * dereference what the earlier steps created, so the order is fixed. The extension's lambdas hold
 * raw pointers into the builder, which must outlive their use.
 */
#include "service/ZelSvc.Host.h"

#include <ctime>
#include <filesystem>

#include "libs/suite/U_GlobaliAzienda.h"
#include "libs/svcframework/core/Zel.Classes.h"
#include "libs/svcframework/core/Zel.Core.Impl.h"
#include "libs/svcframework/logging/Zel.Logging.Impl.h"
#include "libs/svcframework/shtc/Zel.SHTC.Client.OverIPC.h"
#include "libs/svcframework/shtc/Zel.SHTC.Server.OverIPC.Impl.h"
#include "platform/core/DateTime.h"
#include "platform/ini/IniFile.h"
#include "platform/os/Environment.h"
#include "platform/os/FileOps.h"

namespace ZelSvc::Host {

namespace fs = std::filesystem;
using Zel::App::Core_::IZelAppPtr;
using Zel::App::Core_::IZelAppWriter;
using Zel::Core::DescribeException;

// The first non-empty source wins. A variable that is set but empty falls through to the fixed
// path as well, because the second test looks at the text. A root of /srv/data gives
// /srv/data/Zelvora; BeforeRun creates the folder.
std::string CommonDataDir(const std::string& configuredRoot) {
    std::string root = configuredRoot;
    if (root.empty()) root = zel::os::GetEnv("ZELVORA_COMMON_DATA").value_or("");
    if (root.empty()) root = "/var/lib";
    return (fs::path(root) / "Zelvora").string();
}

// ---- extension

Zel::SHTC::Server::IZelSHTCServerPtr TIZelSvc::LocalServer() const {
    // Null until BeforeRun has created the server, so a caller must test the result; LocalClient
    // throws in that case instead.
    return _localShtcGetter ? _localShtcGetter() : nullptr;
}

Zel::SHTC::Client::IZelSHTCClientPtr TIZelSvc::LocalClient() const {
    if (!_localShtcClientFactory) throw API::EZelSvcException("Server non ancora inizializzato.");
    return _localShtcClientFactory();
}

void TIZelSvc::SetOnUiActivate(std::function<void()> proc) {
    std::lock_guard lock(_cs);
    _onUiActivate = std::move(proc);
}

// A user is local when its id equals the GUID text that the client factory recorded for a client
// it made. A null user is not local. Ids are never removed, so a client stays local for the life
// of the extension.
bool TIZelSvc::IsLocalUser(const Zel::SHTC::Routing::IZelSHTCUserPtr& user) const {
    if (!user) return false;
    std::lock_guard lock(_cs);
    return _localUsers.count(user->GetID()) > 0;
}

void TIZelSvc::AddLocalUser(const std::string& id) {
    std::lock_guard lock(_cs);
    _localUsers.insert(id);
}

// Returns a copy so that the caller runs it after _cs is released; a callback that calls
// SetOnUiActivate would otherwise block on the mutex its own thread holds.
std::function<void()> TIZelSvc::GetOnUiActivate() const {
    std::lock_guard lock(_cs);
    return _onUiActivate;
}

// ---- builder

TIZelSvcBuilder::TIZelSvcBuilder(TRZelSvcHostOptions options)
    : _options(std::move(options)), _core(std::make_unique<ZelSvc::Impl::TIZelSvcBuilder>()),
      _onShutdown(Zel::Core::Impl::TIZelEvent<Zel::Core::CZelProc<Zel::SHTC::Routing::IZelSHTCUserPtr>>::Create()) {}

void TIZelSvcBuilder::AddModule(API::IZelSvcModulePtr module) { _mods.emplace_back(std::move(module), nullptr); }

void TIZelSvcBuilder::InternalNotifier(const API::IZelSvcNotificationPtr& notification) {
    _core->InternalNotifier(notification);
}

void TIZelSvcBuilder::OnPrep(const std::shared_ptr<IZelAppWriter>& app) {
    _ext = std::make_shared<TIZelSvc>();
    _ext->_ver = zel::Format("%s/%s @ %s", {app->GetTitle(), app->GetVersion(), app->GetVersionBuild()});
    _core->_ext->_ver = _ext->_ver;
    _ext->_onNotif = _core->_onNotif;
    _ext->_onShutdown = _onShutdown;
    // Reads the pointer at each call, because the server is created later, in BeforeRun; a copy
    // taken here would stay null.
    _ext->_localShtcGetter = [core = _core.get()] { return core->_shtcServer; };
    _core->BindLocalClientFactory();
    // The extension is captured as a raw pointer because it stores this function itself: a shared
    // pointer would make it own itself and never be freed.
    _ext->_localShtcClientFactory = [core = _core.get(), ext = _ext.get()] {
        if (!core->_shtcServer) throw API::EZelSvcException("Server non ancora inizializzato.");
        auto client = core->CreateLocalClient();
        // The id is recorded before the client is handed out, so IsLocalUser knows it by the time
        // the caller can use the client. A client of another kind is returned unrecorded.
        if (auto ipc = std::dynamic_pointer_cast<Zel::SHTC::Client::OverIPC::IZelSHTCClientOverIPC>(client))
            ext->AddLocalUser(ipc->GetGUID().ToString());
        return client;
    };
    // The workspace is the main program's settings folder, found as the main
    // program finds it (ZELVORA_DIR, the program's folder or the user's data folder).
    std::string ws = _options.Workspace;
    if (ws.empty()) ws = zel::os::WorkFolder().string();
    // Normalising keeps a trailing slash, which the loop then strips: /srv/x/../app/ becomes
    // /srv/app/ and then /srv/app. The size test leaves the root folder / intact.
    ws = fs::path(ws).lexically_normal().string();
    while (ws.size() > 1 && ws.back() == '/') ws.pop_back();
    app->SetWorkspaceDir(ws);
    for (const char* sub : {"ZelSvc/Conf", "ZelSvc/Data", "ZelSvc/Logs"}) fs::create_directories(fs::path(ws) / sub);
    app->RegisterExtension(_ext);
}

void TIZelSvcBuilder::BeforeRun(const IZelAppPtr& app, bool&) {
    const fs::path ws = app->GetWorkspaceDir();
    // 1. The machine-wide record of the installed versions.
    try {
        const fs::path dir = CommonDataDir(_options.CommonDataRoot);
        fs::create_directories(dir);
        // The key is the program folder and the value its build, so installations in different
        // folders keep separate entries. A failure is only logged, which lets a user who may not
        // write the machine-wide folder still run the service.
        zel::ini::TIniFile(( dir / "ZelSvc.ini").string())
            .WriteString("Versions", app->GetRunningBinDir(), app->GetVersionBuild());
    } catch (const std::exception& e) {
        app->GetLogger()->LogWarning("Errore durante l'aggiornamento del record globale delle versioni: %s",
                                     {DescribeException(e, true)});
    }
    // 2-3. Settings and the log file.
    const std::string iniPath = (ws / "ZelSvc" / "Conf" / "ZelSvc.ini").string();
    zel::ini::TIniFile ini(iniPath);
    if (!fs::exists(iniPath)) {
        // The main program keeps the database password in this file: it is made
        // for its owner only.
        zel::os::MakeOwnerOnly(iniPath);
        ini.WriteInteger("Logging", "Enabled", 0);
    }
    if (ini.ReadInteger("Logging", "Enabled", 0) != 0) {
        const std::string stamp = Zel::Core::DateTimeToSeparatedText(zel::Now(), '-', '-', '-');
        const std::string file = (ws / "ZelSvc" / "Logs" / (app->GetID() + "_" + stamp + ".log")).string();
        auto stream = Zel::Core::Impl::TIZelRC<Zel::Classes::TStream>::Create(
            std::make_unique<Zel::Classes::TFileStream>(file, Zel::Classes::TFileOpen::fmCreate));
        Zel::Logging::Impl::TIZelLogStreamEmitter::InjectNew(*app->GetRootLogger(), stream, "file");
    }
    // 5. The run mode, first: a refused start leaves no rendezvous of the pipe.
    auto args = app->GetArgs();
    auto opts = args ? args->GetOptions() : nullptr;
    auto has = [&](const char* name) { return opts && opts->ContainsKey(name); };
    // The options are tested in a fixed order, so local beats server and server beats client. The
    // mode is kept as an address: empty, localhost or the named server. If client carries several
    // values the last one wins, so A followed by B gives B; client without a value is refused like
    // a start with no mode.
    if (has("local"))
        _ext->_serverAddr.clear();
    else if (has("server"))
        _ext->_serverAddr = "localhost";
    else if (auto client = args ? args->GetOption("client") : nullptr; client && client->Count() > 0)
        _ext->_serverAddr = client->Get(client->Count() - 1);
    else
        throw API::EZelSvcException(RefusalText);
    _core->_ext->_serverAddr = _ext->_serverAddr;
    // 4. The pipe server (its rendezvous is published now; it serves from AfterRun).
    fs::create_directories(ws / "Scambio");
    _core->_shtcServer = Zel::SHTC::Server::OverIPC::Impl::TIZelSHTCServerOverIPC::Create(
        app->GetLogger()->GetSubLogger("srv"), (ws / "Scambio" / "ZelSvcU.sock").string());
    // 6-8. Database settings; the password is enciphered with the pass phrase the
    // main program uses (its settings file lies in the same folder).
    _ext->_dbUser = ini.ReadString("Firebird", "User", "SYSDBA");
    const auto keys = zelvora::TChiaviCifratura::Leggi(zel::ini::TIniFile((ws / "Zelvora.ini").string()));
    _ext->_dbPswd = zelvora::DecifraTesto(ini.ReadString("Firebird", "Pswd", ""), keys.ServizioDb);
    _ext->_dbDll32 = ini.ReadString("Firebird", "Lib32", (ws / "Fb" / "Fb25" / "fbembed.dll").string());
    // 9. Built-in routes.
    auto router = _core->_shtcServer->GetRouter();
    // Routes are registered before AfterRun starts the server, so the first request already finds
    // them. The handlers capture this builder, which must therefore outlive the serving.
    router->AddRoute("STOP", "/",
                     [this](Zel::SHTC::Routing::IZelSHTCUserPtr user, Zel::SHTC::IZelSHTCRequestPtr,
                            Zel::SHTC::IZelSHTCOutgoingResponsePtr& rsp) { InternalReqStop(user, rsp); });
    _core->RegisterProbeRoute();
    router->AddRoute("GET", "/ui",
                     [this](Zel::SHTC::Routing::IZelSHTCUserPtr, Zel::SHTC::IZelSHTCRequestPtr,
                            Zel::SHTC::IZelSHTCOutgoingResponsePtr& rsp) { InternalUiActivate(rsp); });
}

void TIZelSvcBuilder::InternalReqStop(const Zel::SHTC::Routing::IZelSHTCUserPtr& user,
                                      Zel::SHTC::IZelSHTCOutgoingResponsePtr& rsp) {
    const bool ran = _onShutdown->Fire([&](const Zel::Core::CZelProc<Zel::SHTC::Routing::IZelSHTCUserPtr>& handler) {
        handler(user);
    });
    // 202 says that the request was accepted and passed to the shutdown handlers, not that the
    // service has stopped; 403 is sent when Fire reports that none ran.
    rsp->SetStatusCode(ran ? 202 : 403);
}

void TIZelSvcBuilder::InternalUiActivate(Zel::SHTC::IZelSHTCOutgoingResponsePtr& rsp) {
    auto activate = _ext->GetOnUiActivate();
    if (!activate) {
        rsp->SetStatusCode(403);
        return;
    }
    activate();
    rsp->SetStatusCode(202);
}

void TIZelSvcBuilder::AfterRun(const IZelAppPtr& app) {
    auto log = app->GetLogger();
    log->LogInformation("%s (%s)", {app->GetRunningBinFile(), app->GetVersionBuild()});
    switch (API::ModeOfServerAddr(_ext->_serverAddr)) {
        case API::TEZelSvcMode::Local: log->LogInformation("Servizio in modalità PC SINGOLO"); break;
        case API::TEZelSvcMode::Server: log->LogInformation("Servizio in modalità SERVER"); break;
        case API::TEZelSvcMode::Client:
            log->LogInformation("Servizio in modalità CLIENT verso \\\\%s\\", {_ext->_serverAddr});
            break;
    }
    // The controllers receive the server's router, so a route that a module adds during Startup
    // exists before the first request is served. If a module fails, the exception leaves this
    // method and the server is never started.
    StartModules(app);
    log->LogInformation("Tutti i moduli sono stati avviati");
    _core->_shtcServer->Start();
    log->LogPassing("Server IPC attivo");
}

void TIZelSvcBuilder::OnFinalizer(const IZelAppPtr& app, std::exception_ptr& error) {
    if (error) return;
    StopModules(app);
}

void TIZelSvcBuilder::StartModules(const IZelAppPtr& app) {
    // One parameter record serves the whole loop: the common fields are filled once, and
    // ModuleLogger and Module are set anew before each controller is built.
    API::Impl::TRZelSvcControllerParams params;
    params.App = Zel::App::TRZelApp(app);
    params.ServerAddr = _ext->_serverAddr;
    params.DbUser = _ext->_dbUser;
    params.DbPassword = _ext->_dbPswd;
    params.DbLibrary32 = _ext->_dbDll32;
    {
        // Where this workstation mounts the server's shares: the main program's setting.
        zel::ini::TIniFile zel((fs::path(app->GetWorkspaceDir()) / "Zelvora.ini").string());
        const std::string root = zel.ReadString("General", "CartellaCondivisioni", "");
        params.SharesRoot = root.empty() ? zel::os::DefaultSharesFolder(app->GetWorkspaceDir()).string() : root;
    }
    params.OnNotify = [this](const API::IZelSvcNotificationPtr& n) { InternalNotifier(n); };
    params.IsLocalUser = [ext = _ext.get()](const Zel::SHTC::Routing::IZelSHTCUserPtr& u) { return ext->IsLocalUser(u); };
    auto mods = app->GetLogger()->GetSubLogger("mods");
    for (auto& [module, controller] : _mods) {
        auto* running = dynamic_cast<API::Impl::TIZelSvcRunningModuleBase*>(module.get());
        const std::string cls = running ? running->ClassName() : API::Impl::ShortClassName(typeid(*module));
        params.ModuleLogger = mods->GetSubLogger(cls);
        params.Module = module;
        try {
            auto ctl = std::make_shared<API::Impl::TIZelSvcModuleController>(params, _core->_shtcServer->GetRouter());
            controller = ctl;
            module->Startup(ctl);
            // Startup has returned by now, so a module's asynchronous part begins after its own
            // setup. A module without the running interface gets no handle, and StopModules
            // neither signals nor awaits it.
            if (auto run = std::dynamic_pointer_cast<API::IZelSvcRunningModule>(module))
                _runMods.emplace_back(run, run->RunAsync(ctl));
        } catch (const std::exception& e) {
            // The failure is logged under the module's own name and then passed on, so the modules
            // after it are not started.
            params.ModuleLogger->LogCritical(DescribeException(e, true));
            throw;
        }
    }
}

void TIZelSvcBuilder::StopModules(const IZelAppPtr& app) {
    auto log = app->GetLogger();
    log->LogInformation("Invio del segnale di arresto a tutti i moduli in esecuzione...");
    // All modules are signalled before the first wait, so their shutdowns overlap. Three modules
    // that need two seconds each end in about two seconds, not six, provided BeginShutdown returns
    // promptly.
    for (auto& [module, handle] : _runMods) module->BeginShutdown();
    for (auto& [module, handle] : _runMods) {
        auto* base = dynamic_cast<API::Impl::TIZelSvcRunningModuleBase*>(module.get());
        log->LogInformation("In attesa del modulo: %s",
                            {base ? base->ClassName() : API::Impl::ShortClassName(typeid(*module))});
        try {
            // A module that ended with an exception is logged here, and the loop goes on to wait
            // for the others.
            handle.Wait();
        } catch (const std::exception& e) {
            log->LogCritical(DescribeException(e, true));
        }
    }
    log->LogPassing("Tutti i moduli sono stati arrestati.");
}

}  // namespace ZelSvc::Host
