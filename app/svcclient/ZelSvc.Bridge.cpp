/*
 * Turns calls on C++ objects into calls on the functions and interfaces of a library loaded at run
 * time, and back again. TIZelSvcBridge joins the service, keeps the one connection pointer it gets
 * under _lock, and needs it for Start, GetOnPush and SendReq, so JoinSvcU has to come first.
 * Requests go out as marshalled records, and failures come back in an error record that is raised
 * here as an exception. Pushes travel the other way: the library calls OnRequest on a registered
 * callback, which fires the event that GetOnPush handed out. TRZelSvcBridge sits on top and gets
 * its bridge from a replaceable factory on first use.
 */
#include "app/svcclient/ZelSvc.Bridge.h"

#include <dlfcn.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <map>
#include <thread>

#include "app/svcclient/_ZelSvc.Bridge.Impl.Callbacks.h"
#include "libs/svcframework/core/Zel.Core.Impl.h"
#include "platform/core/SysUtils.h"

namespace ZelSvc::Bridge {

namespace fs = std::filesystem;
using namespace Interop;

// ---- Callbacks --------------------------------------------------------------------

namespace {
constexpr TZelGUID IID_IZelSvcCallbackXE{0x320CA01D, 0x16D2, 0x40D2, {0x9D, 0xC7, 0xB4, 0x1A, 0xC7, 0xFC, 0x78, 0x84}};
}

TIZelSvcCallbackXE::TIZelSvcCallbackXE() : _event(Zel::Core::Impl::TIZelEvent<TZelPushHandler>::Create()) {}

// The deleter calls Release instead of delete, so the object outlives the shared_ptr while someone
// still holds a reference taken with AddRef.
std::shared_ptr<TIZelSvcCallbackXE> TIZelSvcCallbackXE::Create() {
    return std::shared_ptr<TIZelSvcCallbackXE>(new TIZelSvcCallbackXE(), [](TIZelSvcCallbackXE* p) { p->Release(); });
}

// All three ids answer with the same IZelSvcCallback pointer. A successful call has already added
// a reference, which the caller must give back with Release; any other id sets *obj to null.
std::int32_t TIZelSvcCallbackXE::QueryInterface(const TZelGUID& iid, void** obj) noexcept {
    if (SameGUID(iid, IID_IUnknown) || SameGUID(iid, IID_IZelSvcCallback) || SameGUID(iid, IID_IZelSvcCallbackXE)) {
        AddRef();
        *obj = static_cast<IZelSvcCallback*>(this);
        return S_OK;
    }
    *obj = nullptr;
    return E_NOINTERFACE;
}

std::uint32_t TIZelSvcCallbackXE::AddRef() noexcept { return _refs.fetch_add(1) + 1; }

std::uint32_t TIZelSvcCallbackXE::Release() noexcept {
    // acq_rel makes the writes of the other holders visible to the thread that deletes. The count
    // stays in a local because _refs is gone after the delete.
    const std::uint32_t left = _refs.fetch_sub(1, std::memory_order_acq_rel) - 1;
    if (left == 0) delete this;
    return left;
}

// Must not throw: the caller is the library, so a failure travels in the error record. All
// handlers get the same read-only request and the same response object, which is marshalled once
// Fire has returned.
void TIZelSvcCallbackXE::OnRequest(const TRZelSHTCRequestInterop* req, TRZelSHTCResponseInterop* rsp,
                                   TRZelExceptionInterop* error) noexcept {
    Finalize(*rsp);
    FromException(*error, nullptr);
    try {
        Zel::SHTC::IZelSHTCRequestPtr request = UnmarshalRequest(*req)->AsReadOnly();
        auto answer = Zel::SHTC::Impl::TIZelSHTCResponse::Create();
        Zel::SHTC::IZelSHTCOutgoingResponsePtr out = answer;
        _event->Fire([&](const TZelPushHandler& handler) { handler(request, out); });
        *rsp = MarshalResponse(*answer->AsReadOnly());
    } catch (...) {
        // Drops whatever the response record already holds, so an error never travels with a
        // partial answer.
        Finalize(*rsp);
        FromCurrentException(*error);
    }
}

// ---- The library ------------------------------------------------------------------

std::string OwnProgramFolder() {
    std::error_code ec;
    // Linux keeps a link to the running executable here, so the result doesn't depend on how or
    // from where the program was started. Only when the link can't be read does the current
    // directory stand in.
    const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    return ec ? fs::current_path().string() : exe.parent_path().string();
}

// Looks the file up by its path text, after an empty path has been replaced by the default one.
// The returned reference stays valid because map entries don't move and none is erased;
// TIZelSvcBridge keeps it as _lib. A failed load stores nothing, so the next call tries again.
const TRZelSvcLibrary& TRZelSvcLibrary::Load(const std::string& path) {
    static std::mutex lock;
    static std::map<std::string, TRZelSvcLibrary> loaded;
    const std::string file = path.empty() ? (fs::path(OwnProgramFolder()) / LibraryFileName).string() : path;
    std::lock_guard guard(lock);
    if (auto it = loaded.find(file); it != loaded.end()) return it->second;
    // Never unloaded: the service's connection and pipe threads live in it.
    void* handle = ::dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
    if (!handle) {
        // dlerror may return null, from which a std::string must not be built.
        const char* why = ::dlerror();
        throw EZelSvcBridgeException("Impossibile caricare la libreria del servizio di Zelvora \"%s\": %s",
                                     {file, std::string(why ? why : "")});
    }
    TRZelSvcLibrary lib;
    lib.JoinSvcU = reinterpret_cast<TZelSvc_JoinSvcU>(::dlsym(handle, "ZelSvc_JoinSvcU"));
    lib.StopSvcU = reinterpret_cast<TZelSvc_StopSvcU>(::dlsym(handle, "ZelSvc_StopSvcU"));
    if (!lib.JoinSvcU || !lib.StopSvcU)
        throw EZelSvcBridgeException("La libreria del servizio di Zelvora \"%s\" non è valida.", {file});
    return loaded.emplace(file, lib).first->second;
}

// ---- TIZelSvcBridge -----------------------------------------------------------------

std::shared_ptr<TIZelSvcBridge> TIZelSvcBridge::Create(const std::string& zelDir, const std::string& libraryPath) {
    // Bridges have to be owned by a shared_ptr: JoinSvcU and SendReqAsync call shared_from_this,
    // which throws std::bad_weak_ptr otherwise.
    return std::make_shared<TIZelSvcBridge>(zelDir, libraryPath);
}

TIZelSvcBridge::TIZelSvcBridge(const std::string& zelDir, const std::string& libraryPath)
    : _lib(TRZelSvcLibrary::Load(libraryPath)),
      _zelDir(zelDir.empty() ? OwnProgramFolder() : zelDir),
      _callbacks(Zel::Core::Impl::TIZelDict<std::string, std::shared_ptr<TIZelSvcCallbackXE>>::Create()) {
    _zelDir16 = Utf8ToUtf16(_zelDir);
    // _params holds bare pointers into _zelDir16 and _remote16, so it must be rebuilt whenever one
    // of these strings changes. Filling it here lets StopSvcU run before any join, with an empty
    // address and port 0.
    _params = TRZelSvcParams{_zelDir16.c_str(), _remote16.c_str(), 0};
}

TIZelSvcBridge::~TIZelSvcBridge() { DropConnection(); }

// May be called repeatedly: the pointer is cleared along with the release, so the reference is
// given back once.
void TIZelSvcBridge::DropConnection() {
    std::lock_guard guard(_lock);
    if (_conn) _conn->Release();
    _conn = nullptr;
}

// The returned pointer carries no reference of its own; callers use it and must not Release it.
IZelSvcUConnection* TIZelSvcBridge::RequireConnection() {
    std::lock_guard guard(_lock);
    if (!_conn) throw EZelSvcBridgeException("Il servizio utente di Zelvora non è connesso.");
    return _conn;
}

// The old connection goes first, so a failed join leaves the bridge unconnected.
IZelSvcBridgePtr TIZelSvcBridge::JoinSvcU(const std::string& srvAddress, std::uint16_t srvPort) {
    DropConnection();
    _remote16 = Utf8ToUtf16(srvAddress);
    _params = TRZelSvcParams{_zelDir16.c_str(), _remote16.c_str(), srvPort};
    IZelSvcUConnection* conn = nullptr;
    TRZelExceptionInterop error{};
    _lib.JoinSvcU(&_params, &conn, &error);
    RaiseWrapped<EZelSvcBridgeException>(error);
    {
        // Reached only when the library reported no error. The lock covers just the pointer, not
        // the library call before it.
        std::lock_guard guard(_lock);
        _conn = conn;
    }
    return shared_from_this();
}

// Works from the parameters of the last join and needs no connection. If the library reports an
// error, the exception leaves before DropConnection and the connection is kept.
void TIZelSvcBridge::StopSvcU() {
    TRZelExceptionInterop error{};
    _lib.StopSvcU(&_params, &error);
    RaiseWrapped<EZelSvcBridgeException>(error);
    DropConnection();
}

void TIZelSvcBridge::Start() {
    TRZelExceptionInterop error{};
    RequireConnection()->OpenIoF(&error);
    RaiseWrapped<EZelSvcBridgeException>(error);
}

// Registers one callback for each method and route, keyed for instance "GET /status"; later calls
// for the same pair return the same event without asking the library again.
std::shared_ptr<TZelPushEvent> TIZelSvcBridge::GetOnPush(const std::string& method, const std::string& route) {
    const std::string key = method + " " + route;
    std::shared_ptr<TIZelSvcCallbackXE> cb;
    if (_callbacks->TryGetValue(key, cb)) return cb->GetEvent();
    cb = TIZelSvcCallbackXE::Create();
    const std::u16string m = Utf8ToUtf16(method), r = Utf8ToUtf16(route);
    TRZelExceptionInterop error{};
    RequireConnection()->RegisterPushCallback(m.c_str(), r.c_str(), cb.get(), &error);
    RaiseWrapped<EZelSvcBridgeException>(error);
    // Stored only after the registration succeeded, so a failed one can be tried again. The entry
    // also keeps the callback alive with the bridge.
    _callbacks->AddOrSetValue(key, cb);
    return cb->GetEvent();
}

std::uint32_t TIZelSvcBridge::TimeoutMs(std::chrono::duration<double> timeout) {
    // The small addend makes up for binary rounding: 1.001 s times 1000 is 1000.9999999999999,
    // which would be cut to 1000 instead of 1001. A real fraction is still cut, so 0.0015 s gives
    // 1.
    const double ms = std::floor(timeout.count() * 1000.0 + 1e-9);
    if (ms <= 0) return 0;
    // Limits the value before the cast, since converting a double beyond the range of uint32_t is
    // undefined.
    return ms >= 4294967295.0 ? 4294967295u : static_cast<std::uint32_t>(ms);
}

Zel::SHTC::IZelSHTCResponsePtr TIZelSvcBridge::SendReq(const Zel::SHTC::IZelSHTCRequestPtr& req,
                                                       std::chrono::duration<double> timeout) {
    TRZelScoped<TRZelSHTCRequestInterop> q;
    q.rec = MarshalRequest(*req);
    TRZelScoped<TRZelSHTCResponseInterop> r;
    TRZelExceptionInterop error{};
    RequireConnection()->SendRequest(&q.rec, &r.rec, TimeoutMs(timeout), &error);
    // Lets the library's error out in its own type, not wrapped as in the other methods;
    // SendReqAsync relies on this to tell it apart.
    RaiseIfAny(error);
    return UnmarshalResponse(r.rec)->AsReadOnly();
}

Zel::Core::TRZelAsync TIZelSvcBridge::SendReqAsync(const Zel::SHTC::IZelSHTCRequestPtr& req,
                                                   TZelSvcResponseCallback callback,
                                                   std::chrono::duration<double> timeout) {
    auto sem = Zel::Core::Impl::TIZelSemaphore::Create(0);
    std::stop_source stop;
    // The thread is detached, so it holds the bridge through self until the request and the
    // callback are done.
    std::thread([self = shared_from_this(), req, callback = std::move(callback), sem, timeout] {
        // Signals the semaphore from a destructor, thus after the callback has returned: whoever
        // waits on the returned TRZelAsync finds the callback's work finished.
        struct TRelease {
            std::shared_ptr<Zel::Core::IZelSemaphore> s;
            ~TRelease() { s->V(1); }
        } release{sem};
        Zel::SHTC::TRZelSHTCResponse result;
        try {
            result = Zel::SHTC::TRZelSHTCResponse(self->SendReq(req, timeout));
        } catch (const EZelInteropException& e) {
            result = Zel::SHTC::TRZelSHTCResponse(std::make_exception_ptr(EZelSvcBridgeException(
                "Errore durante l'invio della richiesta: %s", {std::string(e.what())}, std::current_exception())));
        } catch (...) {
            // Other errors, such as the missing connection raised by RequireConnection, reach the
            // callback unchanged.
            result = Zel::SHTC::TRZelSHTCResponse(std::current_exception());
        }
        if (callback) callback(req, result);
    }).detach();
    return Zel::Core::TRZelAsync(sem, stop);
}

// ---- TRZelSvcBridge -------------------------------------------------------------------

namespace {
std::mutex factoryLock;
// A static inside a function is built on first use, so a factory can be set even while other
// files' globals are still being initialised.
std::function<IZelSvcBridgePtr()>& Factory() {
    static std::function<IZelSvcBridgePtr()> f;
    return f;
}
}  // namespace

// Affects only records without a bridge; one that has resolved its instance keeps it.
void TRZelSvcBridge::SetDefaultFactory(std::function<IZelSvcBridgePtr()> factory) {
    std::lock_guard guard(factoryLock);
    Factory() = std::move(factory);
}

TRZelSvcBridge& TRZelSvcBridge::Process() {
    static TRZelSvcBridge record;
    return record;
}

IZelSvcBridgePtr TRZelSvcBridge::Resolve() {
    if (!_instance) {
        std::function<IZelSvcBridgePtr()> f;
        {
            std::lock_guard guard(factoryLock);
            // Copied under the lock and called after it is released, so the factory may itself
            // call SetDefaultFactory without a deadlock.
            f = Factory();
        }
        if (f) _instance = f();
    }
    // Reached with no factory or when the factory returned null. Nothing is stored then, so a
    // later call tries again.
    if (!_instance) throw zel::SysUtils::EInvalidContainer("Tentativo di accesso ad un TRZelSvcBridge non assegnato.");
    return _instance;
}

std::shared_ptr<TZelPushEvent> TRZelSvcBridge::GetOnPush(const std::string& method, const std::string& route) {
    return Resolve()->GetOnPush(method, route);
}
Zel::SHTC::IZelSHTCResponsePtr TRZelSvcBridge::SendReq(const Zel::SHTC::IZelSHTCRequestPtr& req) {
    return Resolve()->SendReq(req);
}
void TRZelSvcBridge::Start() { Resolve()->Start(); }

}  // namespace ZelSvc::Bridge
