/*
 * Implements the controllers through which a service module reaches its routes, companies, paths,
 * ids and notifications, and the base classes that run a module on a background task. A module
 * controller shares one recursive mutex with the company controllers it creates; it guards
 * notifying and reading the company list. RunAsync starts Run on the task and turns a failure that
 * escapes it into an error notification through ReportError. The looping variant of Run repeats
 * RunCycle with waits in between, until shutdown or a failure that its strategy does not retry.
 */
#include "service/api/ZelSvc.API.Impl.h"

#include <cxxabi.h>
#include <pthread.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <limits>
#include <thread>
#include <typeinfo>

#include "libs/svcframework/core/Zel.Core.Impl.h"
#include "libs/svcframework/shtc/Zel.SHTC._Core.h"
#include "platform/ini/IniFile.h"

namespace ZelSvc::API {

TEZelSvcMode ModeOfServerAddr(const std::string& serverAddr) {
    if (serverAddr.empty()) return TEZelSvcMode::Local;
    if (serverAddr == "localhost") return TEZelSvcMode::Server;
    return TEZelSvcMode::Client;
}

EZelSvcModuleException::EZelSvcModuleException(const TRZelSvcNotifTemplate& tpl, std::exception_ptr inner,
                                               const std::string& message)
    : EZelSvcException(BodyOf(tpl, message)), errorNotif(tpl.Fork()) {
    errorNotif.Body = BodyOf(tpl, message);
    SetInnerException(std::move(inner));
}

// The null test is needed because the list built by GetAzList starts with a null entry. An id
// without a match gives nullptr, while errors raised by GetAzList pass through to the caller.
IZelSvcAzControllerPtr FindAz(IZelSvcModuleController& controller, std::uint32_t azId) {
    const auto list = controller.GetAzList();
    for (const auto& az : *list)
        if (az && az->GetAzId() == azId) return az;
    return nullptr;
}

}  // namespace ZelSvc::API

namespace ZelSvc::API::Impl {

namespace fs = std::filesystem;
using Zel::Core::Impl::TIZelList;

std::string ShortClassName(const std::type_info& type) {
    int status = 0;
    char* demangled = abi::__cxa_demangle(type.name(), nullptr, nullptr, &status);
    std::string name = status == 0 && demangled ? demangled : type.name();
    std::free(demangled);
    // Template arguments are cut before the last :: is looked for, since they may contain one too:
    // ns::Box<ns::Item> becomes ns::Box and then Box.
    if (auto lt = name.find('<'); lt != std::string::npos) name.resize(lt);
    if (auto sep = name.rfind("::"); sep != std::string::npos) name = name.substr(sep + 2);
    return name;
}

namespace {

std::string Join(const std::string& folder, const std::string& name) { return (fs::path(folder) / name).string(); }

std::string Lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
    return s;
}

// Truncating division as the Parts define it: quotient toward zero, the remainder
// must be the company id (never negative).
template <class T>
bool Localize(T globalId, std::uint32_t azId, T& localId) {
    // For company 5, 12005 splits into local id 12 and remainder 5 and matches. -12005 leaves -5
    // and is refused before the cast, which would turn it into a huge number. The quotient is
    // written even when the answer is false.
    localId = globalId / 1000;
    const T rem = globalId % 1000;
    return rem >= 0 && static_cast<std::uint64_t>(rem) == azId;
}

}  // namespace

// ---- base controller

std::string TIZelSvcBaseController::ShareDir(const std::string& share) const {
    return (fs::path(_params.SharesRoot) / _params.ServerAddr / share).string();
}

std::string TIZelSvcBaseController::GetResDir() const {
    if (GetMode() == TEZelSvcMode::Client) return ShareDir("Az1Res");
    return Join(_params.App.GetWorkspaceDir(), "Res");
}

// The handler runs with the mutex held, so notifications of a module and its companies go out one
// at a time. The mutex must be recursive because a company's Notify already holds it when it gets
// here.
void TIZelSvcBaseController::Notify(const TRZelSvcNotifTemplate& tpl) {
    std::lock_guard lock(*_cs);
    auto notif = Notifications::TIZelSvcNotification::Create(tpl);
    if (_params.OnNotify) _params.OnNotify(notif);
}

// ---- module controller

TIZelSvcModuleController::TIZelSvcModuleController(TRZelSvcControllerParams params,
                                                   Zel::SHTC::Routing::IZelSHTCRouterPtr srvRouter)
    : TIZelSvcBaseController(std::move(params), std::make_shared<std::recursive_mutex>()), _mod(_params.Module),
      _router(std::move(srvRouter)) {}

Zel::SHTC::Routing::TZelSHTCRouteHandler TIZelSvcModuleController::InternalRouteHandler(TEZelSvcRouteScope scope,
                                                                                       TZelSvcRouteHandler handler) {
    // The router keeps the handler, so a shared pointer here would tie the controller's life to
    // the route. Each request locks the weak one and holds the controller until the handler is
    // done. The controller must already be owned by a shared_ptr when its routes are added,
    // otherwise that lock fails.
    std::weak_ptr<TIZelSvcModuleController> self = weak_from_this();
    return [self, scope, handler = std::move(handler)](Zel::SHTC::Routing::IZelSHTCUserPtr user,
                                                       Zel::SHTC::IZelSHTCRequestPtr request,
                                                       Zel::SHTC::IZelSHTCOutgoingResponsePtr& response) {
        auto controller = self.lock();
        if (!controller) throw EZelSvcException("Modulo non più disponibile.");
        // A private route (a module's own callback, such as archiving a message
        // once the main program has taken it) serves only the service itself.
        if (scope == TEZelSvcRouteScope::msPrivate &&
            !(controller->_params.IsLocalUser && controller->_params.IsLocalUser(user)))
            throw Zel::SHTC::EZelSHTCReqException(403, "Richiesta riservata al servizio di Zelvora.");
        // Private calls get this far only if IsLocalUser is set and accepts the user; without that
        // function a private route refuses everyone.
        TRZelSvcRoutingContext ctx{controller, std::move(user), scope};
        handler(ctx, request, response);
    };
}

void TIZelSvcModuleController::AddRoute(TEZelSvcRouteScope scope, const std::string& method,
                                        const std::string& resource, TZelSvcRouteHandler handler) {
    _router->AddRoute(method, resource, InternalRouteHandler(scope, std::move(handler)));
}

void TIZelSvcModuleController::AddRoute(TEZelSvcRouteScope scope, const std::string& resource,
                                        TZelSvcRouteHandler handler) {
    _router->AddRoute(resource, InternalRouteHandler(scope, std::move(handler)));
}

// The loop settings live in the module, not in the controller. The accessors below therefore throw
// std::bad_cast for a module that has no loop.
TIZelSvcLoopModuleBase& TIZelSvcModuleController::LoopModule() const {
    auto* loop = dynamic_cast<TIZelSvcLoopModuleBase*>(_mod.get());
    if (!loop) throw std::bad_cast();
    return *loop;
}

std::uint32_t TIZelSvcModuleController::GetLoopInterval() const { return LoopModule()._loopInterval; }
void TIZelSvcModuleController::SetLoopInterval(std::uint32_t value) { LoopModule()._loopInterval = value; }
std::uint32_t TIZelSvcModuleController::GetRetryInterval() const { return LoopModule()._retryInterval; }
void TIZelSvcModuleController::SetRetryInterval(std::uint32_t value) { LoopModule()._retryInterval = value; }
TEZelSvcLoopModuleFailStrategy TIZelSvcModuleController::GetLoopFailStrategy() const {
    return LoopModule()._loopFailStrategy;
}
void TIZelSvcModuleController::SetLoopFailStrategy(TEZelSvcLoopModuleFailStrategy value) {
    LoopModule()._loopFailStrategy = value;
}

// Reads the companies afresh on each call. The first entry is a null placeholder, so callers must
// skip it, and a count of 1 means that no company was found, which raises an exception whose text
// depends on the mode.
std::shared_ptr<Zel::Core::IZelListRO<IZelSvcAzControllerPtr>> TIZelSvcModuleController::GetAzList() {
    auto list = TIZelList<IZelSvcAzControllerPtr>::Create();
    list->Add(nullptr);
    const std::string dataFile = Join(GetResDir(), "Data.ini");
    const std::string ws = _params.App.GetWorkspaceDir();
    {
        std::lock_guard lock(*_cs);
        std::vector<std::string> keys;
        try {
            keys = zel::ini::TIniFile(dataFile).ReadSection("Aziende");
        } catch (const std::exception&) {
            // an unreadable file counts as one without companies
        }
        for (const std::string& key : keys) {
            const std::string root = Join(ws, "Az" + key);
            // Ten digits fit into 64 bits, so stoull cannot overflow, and the next test rejects
            // what exceeds 32 bits: 4294967296 has ten digits but is one too many.
            const bool numeric = !key.empty() && key.size() <= 10 &&
                                 std::all_of(key.begin(), key.end(), [](unsigned char c) { return std::isdigit(c); });
            const std::uint64_t id = numeric ? std::stoull(key) : 0;
            if (!numeric || id > std::numeric_limits<std::uint32_t>::max()) {
                GetLogger()->LogWarning("ID azienda non supportato: %s", {key});
                continue;
            }
            std::error_code ec;
            // A client accepts a company on the strength of the file alone; the other modes
            // require its folder in the workspace. The error_code overload makes a failed lookup
            // count as a missing folder instead of throwing.
            if (GetMode() == TEZelSvcMode::Client || fs::is_directory(root, ec))
                list->Add(std::make_shared<TIZelSvcAzController>(*this, _cs, root, static_cast<std::uint32_t>(id)));
            else
                GetLogger()->LogWarning("Impossibile trovare l'azienda: %s", {root});
        }
    }
    if (list->Count() == 1) {
        if (GetMode() == TEZelSvcMode::Local)
            throw EZelSvcException(zel::Format("Nessuna azienda definita in %s", {dataFile}));
        throw EZelSvcException(zel::Format(
            "Impossibile recuperare l'elenco delle aziende da %s. Verificare la connessione al server di Zelvora.",
            {dataFile}));
    }
    return list->AsReadOnly();
}

// ---- company controller

namespace {
TRZelSvcControllerParams AzParams(const TIZelSvcModuleController& parent, std::uint32_t azId) {
    TRZelSvcControllerParams p = parent.Params();
    p.ModuleLogger = parent.GetLogger()->GetSubLogger("Az" + std::to_string(azId));
    return p;
}
}  // namespace

TIZelSvcAzController::TIZelSvcAzController(const TIZelSvcModuleController& parent,
                                           std::shared_ptr<std::recursive_mutex> cs, std::string azRoot,
                                           std::uint32_t azId)
    : TIZelSvcBaseController(AzParams(parent, azId), std::move(cs)), _azId(azId), _azRoot(std::move(azRoot)) {}

// Names are compared without regard to case but appended as given: for company 5 on a client, Img
// leads to the share Az5Img. Other names stay under the company's own root in all modes.
std::string TIZelSvcAzController::GetAzSub(const std::string& key) const {
    const std::string lower = Lower(key);
    if (GetMode() == TEZelSvcMode::Client && (lower == "img" || lower == "report"))
        return ShareDir("Az" + std::to_string(_azId) + key);
    return Join(_azRoot, key);
}

// Local mode yields the path of the database file; the other modes yield a name such as Az5Dati,
// which goes with the Server part that GetDbString puts in front.
std::string TIZelSvcAzController::GetDbName() const {
    if (GetMode() == TEZelSvcMode::Local) return Join(GetAzSub("Dati"), "Zelvora.fdb");
    return "Az" + std::to_string(_azId) + "Dati";
}

// Reversed by Localize as long as the company id is below 1000 and the local id is not negative:
// local id 12 of company 5 becomes 12005 and splits back into 12 and 5.
std::int64_t TIZelSvcAzController::GlobalizeIndex(std::int64_t localId) const {
    return localId * 1000 + static_cast<std::int64_t>(_azId);
}
std::int32_t TIZelSvcAzController::GlobalizeIndex(std::int32_t localId) const {
    // Computed unsigned because signed overflow is undefined; too large an id wraps instead. Local
    // id 3000000 of company 5 gives 3000000005, which wraps to -1294967291, and TryLocalizeIndex
    // refuses that value.
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(localId) * 1000u + _azId);
}
bool TIZelSvcAzController::TryLocalizeIndex(std::int32_t globalId, std::int32_t& localId) const {
    return Localize(globalId, _azId, localId);
}
bool TIZelSvcAzController::TryLocalizeIndex(std::int64_t globalId, std::int64_t& localId) const {
    return Localize(globalId, _azId, localId);
}
// With throwOnMisassociation false, an id of another company still returns its quotient: for
// company 5, 12007 gives 12 just as 12005 does. A caller that must tell them apart needs
// TryLocalizeIndex.
std::int32_t TIZelSvcAzController::LocalizeIndex(std::int32_t globalId, bool throwOnMisassociation) const {
    std::int32_t local = 0;
    if (!TryLocalizeIndex(globalId, local) && throwOnMisassociation)
        throw zel::SysUtils::EArgumentException(
            zel::Format("L'ID globale %d non si riferisce all'azienda #%d.", {globalId, static_cast<std::int64_t>(_azId)}));
    return local;
}
std::int64_t TIZelSvcAzController::LocalizeIndex(std::int64_t globalId, bool throwOnMisassociation) const {
    std::int64_t local = 0;
    if (!TryLocalizeIndex(globalId, local) && throwOnMisassociation)
        throw zel::SysUtils::EArgumentException(
            zel::Format("L'ID globale %d non si riferisce all'azienda #%d.", {globalId, static_cast<std::int64_t>(_azId)}));
    return local;
}

std::string TIZelSvcAzController::GetDbString() const {
    std::string s;
    if (GetMode() != TEZelSvcMode::Local) s = zel::Format("Server=%s;", {_params.ServerAddr});
    return s + zel::Format("User_Name=%s;Password=%s;Database=%s;DriverID=FB",
                           {_params.DbUser, _params.DbPassword, GetDbName()});
}

// The company tag is lent to the template for this one call and taken off afterwards, also when
// delivery throws, so a reused template does not pile up tags. The removal goes by index, so the
// list must not change otherwise in the meantime. A list created here stays with the template.
void TIZelSvcAzController::Notify(TRZelSvcNotifTemplate& tpl, bool autoTag) {
    std::lock_guard lock(*_cs);
    if (!autoTag) {
        TIZelSvcBaseController::Notify(tpl);
        return;
    }
    if (!tpl.Tags) tpl.Tags = TIZelList<std::string>::Create();
    const std::size_t at = tpl.Tags->Add("az" + std::to_string(_azId));
    try {
        TIZelSvcBaseController::Notify(tpl);
    } catch (...) {
        tpl.Tags->Delete(at);
        throw;
    }
    tpl.Tags->Delete(at);
}

// ---- running module

std::string TIZelSvcRunningModuleBase::ClassName() const { return ShortClassName(typeid(*this)); }

bool TIZelSvcRunningModuleBase::IsShuttingDown() const {
    std::lock_guard lock(_cs);
    return _terminating;
}

void TIZelSvcRunningModuleBase::BeginShutdown() {
    std::lock_guard lock(_cs);
    _terminating = true;
}

bool TIZelSvcRunningModuleBase::IsRunning() const { return !IsShuttingDown(); }

// Waits in slices of at most a second and checks before each one, so a shutdown ends a long wait
// early: 2500 ms becomes 1000, 1000 and 500. If _sleepStep is set, it takes the place of the real
// sleep.
void TIZelSvcRunningModuleBase::Sleep(std::uint32_t ms) {
    while (ms > 0) {
        if (!IsRunning()) return;
        const std::uint32_t step = std::min<std::uint32_t>(ms, 1000);
        if (_sleepStep)
            _sleepStep(std::chrono::milliseconds(step));
        else
            std::this_thread::sleep_for(std::chrono::milliseconds(step));
        ms -= step;
    }
}

// Raises the error notification, or with a null error withdraws it. Both use the same id, which
// depends on the class name alone, so two modules of one class share it.
void TIZelSvcRunningModuleBase::ReportError(const IZelSvcModuleControllerPtr& controller,
                                            const std::exception_ptr& error) {
    const std::string cls = ClassName();
    const std::string id = "mod-" + cls + "-error";
    TRZelSvcNotifTemplate tpl;
    if (error) {
        const std::string desc = Zel::Core::DescribeException(error, true);
        controller->GetLogger()->LogCritical(desc);
        std::string errClass = "Exception";
        bool fromModule = false;
        try {
            std::rethrow_exception(error);
        } catch (const EZelSvcModuleException& e) {
            if (e.errorNotif.Tags) {
                tpl = e.errorNotif.Fork();
                fromModule = true;
            }
            errClass = ShortClassName(typeid(e));
        } catch (const std::exception& e) {
            errClass = ShortClassName(typeid(e));
        } catch (...) {
        }
        if (!fromModule) tpl = TRZelSvcNotifTemplate::Create(4, {}, {}, "Riferimento errore: " + desc);
        // Texts the module has already set are kept; for a plain std::runtime_error the title
        // becomes Errore interno (runtime_error).
        if (tpl.Title.empty()) tpl.Title = zel::Format("Errore interno (%s)", {errClass});
        if (tpl.Subtitle.empty()) tpl.Subtitle = "Modulo " + cls;
        if (tpl.Body.empty()) tpl.Body = cls + ": " + desc;
        tpl.Tags->Add("error");
        tpl.Tags->Add("sys");
        tpl.Behaviors->Add(std::make_shared<Notifications::TIZelSvcNotifPersistBehavior>(id));
    } else {
        tpl = TRZelSvcNotifTemplate::Create();
        tpl.Behaviors->Add(std::make_shared<Notifications::TIZelSvcNotifUnpersistBehavior>(id));
    }
    controller->Notify(tpl);
}

Zel::Core::TRZelAsync TIZelSvcRunningModuleBase::RunAsync(const IZelSvcModuleControllerPtr& controller) {
    auto self = std::dynamic_pointer_cast<TIZelSvcRunningModuleBase>(shared_from_this());
    auto log = controller->GetLogger();
    log->LogInformation("Passaggio allo stato: STARTING");
    // Linux limits thread names to 15 characters plus the terminator, and pthread_setname_np
    // rejects longer ones without setting anything.
    const std::string threadName = ClassName().substr(0, 15);
    return Zel::Core::TRZelAsync::Run([self, controller, log, threadName](std::stop_token) {
        pthread_setname_np(pthread_self(), threadName.c_str());
        log->LogInformation("Passaggio allo stato: RUNNING");
        try {
            self->Run(controller);
        } catch (...) {
            // Every failure of a module's run is reported, whatever its kind:
            // an uncaught one would end the whole service.
            try {
                self->ReportError(controller, std::current_exception());
            } catch (const std::exception& e) {
                log->LogCritical(Zel::Core::DescribeException(e, true));
            }
        }
        log->LogInformation("Passaggio allo stato: STOPPED");
    });
}

// ---- looping module

void TIZelSvcLoopModuleBase::Startup(const std::shared_ptr<IZelSvcModuleInitController>& controller) {
    TIZelSvcRunningModuleBase::Startup(controller);
    auto loop = std::dynamic_pointer_cast<IZelSvcLoopModuleInitController>(controller);
    if (!loop) throw std::bad_cast();
    Startup(loop);
}

bool TIZelSvcLoopModuleBase::GetPremAwake() const {
    std::lock_guard lock(_loopCs);
    return _premAwake;
}

void TIZelSvcLoopModuleBase::SetPremAwake(bool value) {
    std::lock_guard lock(_loopCs);
    _premAwake = value;
}

bool TIZelSvcLoopModuleBase::IsRunning() const { return !IsShuttingDown() && !GetPremAwake(); }

void TIZelSvcLoopModuleBase::Run(const IZelSvcModuleControllerPtr& controller) {
    auto log = controller->GetLogger();
    log->LogDebug("Passaggio allo stato: RUNNING\\BeforeLoop");
    OnBegin(controller);
    // The guard below is set up after this point, so OnEnd is not called when OnBegin throws or a
    // shutdown arrives during it.
    if (IsShuttingDown()) return;
    struct AfterLoop {
        TIZelSvcLoopModuleBase* self;
        const IZelSvcModuleControllerPtr& controller;
        // Calls OnEnd both when the loop ends normally and when lfBreak lets an exception out.
        // Destructors are noexcept by default, so without noexcept(false) an error from OnEnd
        // would end the process.
        ~AfterLoop() noexcept(false) {
            controller->GetLogger()->LogDebug("Passaggio allo stato: RUNNING\\AfterLoop");
            // OnEnd's own error is reported only when no other one is on its way.
            if (std::uncaught_exceptions() == 0)
                self->OnEnd(controller);
            else
                try {
                    self->OnEnd(controller);
                } catch (...) {
                }
        }
    } after{this, controller};
    while (!IsShuttingDown()) {
        try {
            log->LogDebug("Passaggio allo stato: RUNNING\\Loop");
            // Cleared before the cycle and not after it, so a wake requested while the cycle runs
            // is not lost.
            SetPremAwake(false);
            RunCycle(controller);
            // A null error withdraws the notification of an earlier failure. It stands inside the
            // try, so a failure to notify is handled like a failed cycle.
            ReportError(controller, nullptr);
        } catch (...) {
            // Not reported here, since RunAsync reports what leaves Run and would do so a second
            // time.
            if (_loopFailStrategy == TEZelSvcLoopModuleFailStrategy::lfBreak) throw;
            ReportError(controller, std::current_exception());
            const std::uint32_t retry = _retryInterval;
            log->LogDebug("Passaggio allo stato: RUNNING\\Retry(%dms)", {static_cast<std::int64_t>(retry)});
            Sleep(retry);
            continue;
        }
        // Read afresh on each pass, so a changed interval applies from the next wait on, not to
        // one already under way. After a failed cycle the retry wait replaces this one.
        const std::uint32_t wait = _loopInterval;
        log->LogDebug("Passaggio allo stato: RUNNING\\Await(%dms)", {static_cast<std::int64_t>(wait)});
        Sleep(wait);
    }
}

}  // namespace ZelSvc::API::Impl
