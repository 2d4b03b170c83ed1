/*
 * Connects a program to an SHTC service over a local socket and carries calls between flat
 * boundary records and message objects. The base connection holds a logger and a replaceable
 * client guarded by a lock; its boundary methods rebuild the incoming record, use the client, and
 * turn exceptions into the error record. The user service connection adds process control: it
 * probes the service's socket, replaces a service that does not answer, starts the program and
 * waits for its socket file. Stopping sends a request but trusts only the end of the process,
 * killing it after a timeout, and then drops the client, so later calls on that connection raise.
 */
#include "bridge/_ZelSvc.Bridge.Interop.Impl.h"

#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <system_error>
#include <thread>

#include "libs/svcframework/logging/Zel.Logging.Impl.h"
#include "libs/svcframework/shtc/Zel.Multitasking._Impl.POSIX.h"
#include "libs/svcframework/shtc/Zel.SHTC.Impl.h"
#include "platform/core/Format.h"
#include "platform/os/Environment.h"
#include "platform/os/Process.h"
#include "platform/os/Registry.h"
#include "platform/os/UniqueFd.h"

namespace ZelSvc::Bridge::Interop::Impl {

namespace fs = std::filesystem;
using Zel::Core::DescribeException;
using Zel::SHTC::Impl::TIZelSHTCRequest;

namespace {

// Reads errno, so it must be the first thing called after the failing system call. It returns the
// error; the caller throws it.
std::system_error LastError(const std::string& what) { return std::system_error(errno, std::generic_category(), what); }

// Whether the process behind `pidfd` ends within `ms`.
bool WaitProcessEnd(int pidfd, int ms) {
    // A pidfd becomes readable when its process ends, so a positive poll result means the process
    // is gone.
    pollfd p{pidfd, POLLIN, 0};
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    for (;;) {
        // The rest is worked out again on each turn, so signals cannot stretch the wait: 3000 ms
        // interrupted after 1200 polls again for at most 1800. It is clamped at 0 because a
        // negative timeout would make poll wait without limit.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
        const int rc = ::poll(&p, 1, int(std::max<std::int64_t>(0, left.count())));
        if (rc > 0) return true;
        if (rc == 0) return false;
        if (errno != EINTR) throw LastError("poll");
    }
}

// A line of the program's own log (its standard error), whoever listens to the bridge's.
void ProgramLog(const std::string& text) {
    // Built as one string and written with one call, to keep the line together. The result is
    // dropped on purpose: a lost log line must not fail the caller.
    const std::string line = "zelvora: " + text + "\n";
    [[maybe_unused]] auto n = ::write(STDERR_FILENO, line.data(), line.size());
}

std::shared_ptr<TIZelSHTCRequest> NewRequest(const std::string& method, const std::string& resource) {
    auto req = TIZelSHTCRequest::Create();
    req->SetMethod(method);
    req->SetResource(resource);
    return req;
}

std::shared_ptr<Zel::Logging::IZelRootLogger> NewRoot(const std::string& name) {
    auto root = Zel::Logging::Impl::TIZelRootLogger::Create(name);
    Zel::Logging::Impl::TIZelLogDebugEmitter::InjectNew(*root, "debug");
    return root;
}

// The push handler: hands a pushed request to the registering module's callback.
class TPushHandler {
public:
    // Holds one reference to the callback for as long as the handler lives; cb must not be null.
    // Copying is deleted because a copy would release a reference it never took.
    explicit TPushHandler(IZelSvcCallback* cb) : _cb(cb) { _cb->AddRef(); }
    TPushHandler(const TPushHandler&) = delete;
    TPushHandler& operator=(const TPushHandler&) = delete;
    ~TPushHandler() { _cb->Release(); }

    void Handle(const Zel::SHTC::IZelSHTCRequestPtr& q, Zel::SHTC::IZelSHTCOutgoingResponsePtr& out) {
        // Both records are scoped, so they are finalized on the way out even when the callback
        // reports an error or a conversion throws.
        TRZelScoped<TRZelSHTCRequestInterop> req;
        req.rec = MarshalRequest(*q);
        TRZelScoped<TRZelSHTCResponseInterop> rsp;
        TRZelExceptionInterop error{};
        _cb->OnRequest(&req.rec, &rsp.rec, &error);
        // Must follow the call directly: the error texts belong to the callback's side and last
        // only until its next call on this thread. Raising here also keeps a failed callback's
        // response from being read.
        RaiseIfAny(error);
        // The rebuilt answer owns its content, so the stream handed to out stays valid after rsp
        // is finalized at the end of the scope.
        auto answer = UnmarshalResponse(rsp.rec);
        out->SetStatusCode(answer->GetStatusCode());
        auto headers = answer->GetHeaders();
        for (std::size_t i = 0; i < headers->Count(); ++i) {
            const auto& [k, v] = headers->PairAt(i);
            out->GetHeadersW()->AddOrSetValue(k, v);
        }
        out->SetContentStream(answer->GetContentStream());
    }

private:
    IZelSvcCallback* _cb;
};

// A stop refusal handed from the pipe thread to the waiting caller.
struct TRefusal {
    // Whoever exchanges the pointer out owns it and must delete it. That lets the pipe thread and
    // the waiting caller pass the exception without a lock and without freeing it twice.
    std::atomic<std::exception_ptr*> p{nullptr};
    // Frees a refusal nobody collected, such as one stored after the caller had stopped waiting.
    ~TRefusal() { delete p.load(); }
};

}  // namespace

// ---- TIZelSHTCConnection ---------------------------------------------------------

TIZelSHTCConnection::TIZelSHTCConnection(const std::string& rootName) : _root(NewRoot(rootName)) {}

// Native path 42 gives the logger name shtc<42>.
TIZelSHTCConnection::TIZelSHTCConnection(Zel::SHTC::IPC::TZelNativePath nativePath)
    : TIZelSHTCConnection(zel::Format("shtc<%d>", {std::int64_t(nativePath)})) {
    auto client = Zel::SHTC::Client::Impl::TIZelSHTCClientOverIPC::Create(_root->GetLogger(), nativePath);
    // The client is stored only after a successful answer to HEAD; otherwise the constructor
    // throws and no connection comes into being. This is stricter than the PROBE of the user
    // service, which accepts any status.
    client->Send(NewRequest("HEAD", "/")->AsReadOnly())->ExpectSuccessful();
    SetClient(std::move(client));
}

std::int32_t TIZelSHTCConnection::QueryInterface(const TZelGUID& iid, void** obj) noexcept {
    if (SameGUID(iid, IID_IUnknown) || SameGUID(iid, IID_IZelSHTCConnection)) {
        // The reference added here belongs to the caller, who must give it back with Release.
        AddRef();
        *obj = static_cast<IZelSHTCConnection*>(this);
        return S_OK;
    }
    *obj = nullptr;
    return E_NOINTERFACE;
}

std::uint32_t TIZelSHTCConnection::Release() noexcept {
    // fetch_sub returns the count before the subtraction, so a count of 1 gives left 0 and deletes
    // the object. The result is kept in a local because no member may be touched after that. The
    // acquire-release order lets the deleting thread see what other threads wrote before their own
    // Release.
    const std::uint32_t left = _refs.fetch_sub(1, std::memory_order_acq_rel) - 1;
    if (left == 0) delete this;
    return left;
}

// Hands out a shared copy taken under the lock, so a caller can go on using its client while
// another thread replaces or clears the stored one.
TClientPtr TIZelSHTCConnection::Client() const {
    std::lock_guard lock(_lock);
    return _client;
}

// The client is null after a successful stop, or while an unanswering service is being replaced.
// Boundary methods come through here so that this state becomes an error record and not a null
// access.
TClientPtr TIZelSHTCConnection::RequireClient() const {
    auto client = Client();
    if (!client) throw EZelSvcUException("Connessione SHTC terminata.");
    return client;
}

void TIZelSHTCConnection::SetClient(TClientPtr client) {
    std::lock_guard lock(_lock);
    _client = std::move(client);
}

void TIZelSHTCConnection::OpenIoF(TRZelExceptionInterop* error) noexcept {
    if (!error) return;
    // Marks the call as successful before anything can fail; the catch block then overwrites the
    // record only on an error. Nothing may escape, since the method is noexcept.
    FromException(*error, nullptr);
    try {
        RequireClient()->OpenIoF();
    } catch (...) {
        FromCurrentException(*error);
    }
}

void TIZelSHTCConnection::SendRequest(const TRZelSHTCRequestInterop* req, TRZelSHTCResponseInterop* rsp,
                                      std::uint32_t timeoutMs, TRZelExceptionInterop* error) noexcept {
    if (!error) return;
    FromException(*error, nullptr);
    try {
        if (!rsp) throw Zel::Core::EZelArgumentException::CreateBecauseNull("rsp");
        // Releases what the caller's record still holds from an earlier response, so it must come
        // in either empty or valid. Doing this before req is checked leaves the record empty on
        // each later failure.
        Finalize(*rsp);
        if (!req) throw Zel::Core::EZelArgumentException::CreateBecauseNull("req");
        auto client = RequireClient();
        auto request = UnmarshalRequest(*req);
        auto response = timeoutMs > 0 ? client->Send(request->AsReadOnly(), std::chrono::milliseconds(timeoutMs))
                                      : client->Send(request->AsReadOnly());
        *rsp = MarshalResponse(*response);
    } catch (...) {
        FromCurrentException(*error);
    }
}

void TIZelSHTCConnection::RegisterPushCallback(const char16_t* method, const char16_t* route,
                                               IZelSvcCallback* callback, TRZelExceptionInterop* error) noexcept {
    if (!error) return;
    FromException(*error, nullptr);
    try {
        if (!callback) throw Zel::Core::EZelArgumentException::CreateBecauseNull("callback");
        // Shared because the route's function object may be copied; the callback is released when
        // the last copy goes. If the client is missing or adding the route fails, the handler is
        // destroyed here and its reference is returned.
        auto handler = std::make_shared<TPushHandler>(callback);
        RequireClient()->GetIoFRouter()->AddRoute(
            Utf16ToUtf8(method), Utf16ToUtf8(route),
            [handler](Zel::SHTC::Routing::IZelSHTCUserPtr, Zel::SHTC::IZelSHTCRequestPtr q,
                      Zel::SHTC::IZelSHTCOutgoingResponsePtr& out) { handler->Handle(q, out); });
    } catch (...) {
        FromCurrentException(*error);
    }
}

// A plain connection has no service to stop. The user service connection overrides this.
void TIZelSHTCConnection::StopSvcU() {
    throw EZelSvcUException("La connessione non è al servizio utente di Zelvora.");
}

// ---- The user service --------------------------------------------------------------

TRZelSvcUPaths TRZelSvcUPaths::Of(const std::string& zelDir) {
    // For the folder /srv/z the socket is /srv/z/Scambio/ZelSvcU.sock.
    const fs::path dir(zelDir);
    // The socket in the folder served; the program the folder's own, else the installed one.
    return TRZelSvcUPaths{(dir / "Scambio" / "ZelSvcU.sock").string(), zel::os::InstalledFile("ZelSvcU", dir).string()};
}

// Chooses the service's mode from the remote address: empty gives --local, "localhost" gives
// --server, and "pc1" gives --client pc1. The comparison is exact, so "LOCALHOST" is treated as a
// remote name and ends up in the client case.
std::vector<std::string> ServiceArguments(const std::string& remoteAddr) {
    if (remoteAddr.empty()) return {"--local"};
    if (remoteAddr == "localhost") return {"--server"};
    return {"--client", remoteAddr};
}

// Connects to the socket only to ask the kernel who listens on it; no data is sent, so this works
// even when the service is hung. It throws when nobody accepts connections there.
ucred WindowPeer(Zel::SHTC::IPC::TZelNativePath nativePath) {
    const std::string path = Zel::Multitasking::Impl::WindowPath(Zel::Multitasking::Impl::TZelHwnd(nativePath));
    zel::os::UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!fd) throw LastError("socket");
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    // The path must leave room for its final zero, which the zeroed address supplies: a path
    // exactly as long as sun_path is refused, one byte less fits.
    if (path.size() >= sizeof addr.sun_path) throw std::system_error(ENAMETOOLONG, std::generic_category(), path);
    path.copy(addr.sun_path, path.size());
    if (::connect(fd.Get(), reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) throw LastError(path);
    ucred cred{};
    socklen_t len = sizeof cred;
    if (::getsockopt(fd.Get(), SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0) throw LastError(path);
    return cred;
}

int WindowProcessId(Zel::SHTC::IPC::TZelNativePath nativePath) { return WindowPeer(nativePath).pid; }

// Joins the service with at most two probes. With no socket file, the program is started first and
// then probed with the long limit. With a file present, the first probe gets the shorter limit; if
// it fails, the old process is ended, a new one started and probed again. The second failure is
// thrown.
TIZelSvcUConnection::TIZelSvcUConnection(const TRZelSvcParams& params, bool canStart,
                                         std::shared_ptr<Zel::Logging::IZelLogEmitter> extraEmitter)
    : TIZelSHTCConnection(std::string("zelsvc.dll")) {
    if (extraEmitter) _root->RegisterEmitter("extra", std::move(extraEmitter));
    auto log = _root->GetLogger();
    _join = log->GetSubLogger("join");
    _stop = log->GetSubLogger("stop");
    // The texts are copied first because the paths derive from the folder, and removing the
    // startup value needs the program's path.
    _zelDir = Utf16ToUtf8(params.ZelDir);
    _remoteAddr = Utf16ToUtf8(params.RemoteAddr);
    _paths = TRZelSvcUPaths::Of(_zelDir);
    RemoveStartupValue();
    bool started = false;
    if (!fs::exists(_paths.SocketFile)) {
        Start(canStart);
        started = true;
    }
    for (int n = 0;; ++n) {
        try {
            // Creating the client is inside the try, so a socket that cannot be opened counts as a
            // failed probe and leads to a restart as well.
            SetClient(Zel::SHTC::Client::Impl::TIZelSHTCClientOverIPC::Create(log, _paths.SocketFile));
            Client()->Send(NewRequest("PROBE", "/")->AsReadOnly(),
                           std::chrono::milliseconds(started ? StartLimitMs : FoundProbeLimitMs));
            return;  // any status: the service answers
        } catch (const std::exception& ex) {
            log->LogWarning("[%d/2] Errore durante il PROBE: %s", {std::int64_t(n + 1), DescribeException(ex, true)});
            if (n == 1) throw;
        }
        // A service left by a program that ended abnormally, dead or hung, holds the
        // pipe: it must not make every start wait for it.
        if (canStart && !started) EndUnanswering();
        // Outside the try, so an error from starting leaves the constructor at once and is not
        // retried. When starting is not allowed, this is where the caller gets EZelSvcUNotRunning.
        Start(canStart);
        started = true;
    }
}

void TIZelSvcUConnection::EndUnanswering() {
    // The local copy is kept just long enough to read the socket's peer; the stored one is cleared
    // so that nothing else uses the failed client.
    auto client = Client();
    SetClient(nullptr);
    ucred peer{};
    try {
        if (client) peer = WindowPeer(client->GetNativePath());
    } catch (const std::exception&) {
        peer.pid = 0;  // nobody serves the pipe any more: only its files are left
    }
    client.reset();
    // Signals go only to a process of the same effective user, and never to this process itself.
    // In the other cases nothing is ended, and Start deals with the socket file left behind.
    if (peer.pid <= 0 || peer.uid != ::geteuid() || peer.pid == ::getpid()) {
        const std::string text = "Il servizio utente di Zelvora non è più in esecuzione: viene avviato di nuovo.";
        _join->LogWarning(text);
        ProgramLog(text);
        return;
    }
    const std::string text = zel::Format(
        "Il servizio utente di Zelvora (processo %d) non risponde: viene arrestato e avviato di nuovo.", {peer.pid});
    _join->LogWarning(text);
    ProgramLog(text);
    try {
        // The descriptor stays bound to this one process, so the signals below cannot hit another
        // that later gets the same number.
        zel::os::UniqueFd pidfd(static_cast<int>(::syscall(SYS_pidfd_open, peer.pid, 0)));
        if (!pidfd) throw LastError("pidfd_open");
        // A stopped process takes its TERM once continued; one that ignores it is killed.
        ::syscall(SYS_pidfd_send_signal, pidfd.Get(), SIGTERM, nullptr, 0);
        ::syscall(SYS_pidfd_send_signal, pidfd.Get(), SIGCONT, nullptr, 0);
        // The results of the two signals are not checked; the wait decides. After 3 seconds
        // without an end, SIGKILL follows with up to 5 more.
        if (WaitProcessEnd(pidfd.Get(), 3000)) return;
        _join->LogWarning("Arresto forzato del processo %d", {std::int64_t(peer.pid)});
        if (::syscall(SYS_pidfd_send_signal, pidfd.Get(), SIGKILL, nullptr, 0) != 0 && errno != ESRCH)
            throw LastError("pidfd_send_signal");
        if (!WaitProcessEnd(pidfd.Get(), 5000)) throw std::system_error(ETIMEDOUT, std::generic_category(), "kill");
    } catch (const std::exception& ex) {
        // ESRCH from opening the descriptor means the process has already ended, which is the
        // result wanted. Other errors are logged and raised, so no second service is started
        // beside one that may still run.
        if (auto* e = dynamic_cast<const std::system_error*>(&ex); e && e->code().value() == ESRCH) return;  // gone already
        _join->LogCritical(DescribeException(ex, true));
        throw;
    }
}

std::int32_t TIZelSvcUConnection::QueryInterface(const TZelGUID& iid, void** obj) noexcept {
    if (SameGUID(iid, IID_IZelSvcUConnection)) {
        AddRef();
        *obj = static_cast<IZelSvcUConnection*>(this);
        return S_OK;
    }
    // Anything but the service's own interface is answered by the base, which adds the reference
    // itself.
    return TIZelSHTCConnection::QueryInterface(iid, obj);
}

void TIZelSvcUConnection::RemoveStartupValue() {
    try {
        zel::os::Registry reg;
        // A missing key is raised so that it takes the same path as a failed deletion: a warning
        // in the log. Neither joining nor stopping the service depends on this cleanup.
        if (!reg.KeyExists(RunKey)) throw std::system_error(ENOENT, std::generic_category(), RunKey);
        reg.DeleteValue(RunKey, fs::absolute(_paths.Program).string());
        _root->GetLogger()->LogPassing("Rimossa voce di avvio da HKCU\\...\\Run");
    } catch (const std::exception& ex) {
        _root->GetLogger()->LogWarning("Errore durante la rimozione del servizio utente da Windows: %s",
                                       {DescribeException(ex, true)});
    }
}

void TIZelSvcUConnection::Start(bool canStart) {
    try {
        // Checked inside the try, so a refusal to start is logged like any other failed start.
        if (!canStart) throw EZelSvcUNotRunning("Il servizio di Zelvora non è in esecuzione.");
        std::error_code ec;
        // An old file has to go first: the loop below takes the file's presence as the sign that
        // the new program is up, and a leftover would end the wait at once.
        if (fs::exists(_paths.SocketFile, ec)) {
            // remove also returns false when the file has vanished meanwhile, but then ec is
            // clear; only a real error leads to stopping the service.
            if (!fs::remove(_paths.SocketFile, ec) && ec) {
                const std::system_error err(ec, _paths.SocketFile);
                _join->LogWarning("Impossibile resettare il pipe %s: %s",
                                  {_paths.SocketFile, DescribeException(err, true)});
                StopSvcU();
            }
        }
        std::vector<std::string> argv{_paths.Program};
        for (auto& a : ServiceArguments(_remoteAddr)) argv.push_back(std::move(a));
        zel::os::ProcessOptions opts;
        opts.workingDir = fs::path(_paths.Program).parent_path();
        // The service serves the folder it was started for.
        opts.environment = {{"ZELVORA_DIR", fs::absolute(_zelDir).string()}};
        opts.stdinMode = zel::os::Stdio::Null;
        zel::os::Process proc;
        // Covers the launch alone, so this message is used only when the program could not be
        // started; the cause travels as the inner exception.
        try {
            proc = zel::os::Process::Start(argv, opts);
        } catch (const std::exception&) {
            throw EZelSvcUException("Impossibile avviare il servizio di Zelvora.", std::current_exception());
        }
        // Bounded: a service that neither publishes its pipe nor ends must not
        // hold the caller for ever.
        const auto limit = std::chrono::steady_clock::now() + std::chrono::milliseconds(StartLimitMs);
        for (;;) {
            if (fs::exists(_paths.SocketFile, ec)) break;
            // The wait doubles as the pause between checks: it returns after StartPollMs without a
            // value, or with the exit code if the program ends sooner.
            if (auto code = proc.Wait(std::chrono::milliseconds(StartPollMs))) {
                // The file may have appeared between the last check and the exit. That still
                // counts as started, and the probe afterwards decides whether anyone answers.
                if (fs::exists(_paths.SocketFile, ec)) break;
                throw EZelSvcUException("Il servizio di Zelvora si è arrestato riportando codice %d.",
                                        {std::int64_t(*code)});
            }
            if (std::chrono::steady_clock::now() > limit) {
                // The late process is let go, not ended, before the error is raised.
                proc.Detach();
                throw EZelSvcUException("Il servizio di Zelvora non si è avviato entro %d secondi.",
                                        {std::int64_t(StartLimitMs / 1000)});
            }
        }
        // It outlives this connection and its caller.
        proc.Detach();
    } catch (const std::exception& ex) {
        _join->LogCritical(DescribeException(ex, true));
        throw;
    }
}

void TIZelSvcUConnection::StopSvcU() {
    _root->GetLogger()->LogInformation("Inizio procedura di arresto...");
    RemoveStartupValue();
    try {
        auto client = RequireClient();
        const auto native = client->GetNativePath();
        // The process is identified and its descriptor opened before STOP is sent; afterwards the
        // service might already be gone and could not be watched.
        const int pid = WindowProcessId(native);
        zel::os::UniqueFd pidfd(static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)));
        if (!pidfd) throw LastError("pidfd_open");
        // Shared with the callback, which may still run after this method has returned or thrown.
        auto refusal = std::make_shared<TRefusal>();
        auto log = _root->GetLogger();
        client->SendAsync(NewRequest("STOP", "/")->AsReadOnly(),
                          [refusal, log](Zel::SHTC::IZelSHTCRequestPtr, Zel::SHTC::TRZelSHTCResponse r) {
                              try {
                                  Zel::SHTC::IZelSHTCResponsePtr rsp;
                                  if (!r.TryGetResponse(rsp) || !rsp)
                                      throw Zel::SHTC::EZelSHTCClientException("Risposta SHTC non pervenuta");
                                  rsp->ExpectSuccessful();
                                  log->LogPassing("Il servizio ha iniziato la procedura di arresto");
                              } catch (...) {
                                  std::exception_ptr inner = std::current_exception();
                                  auto* stored = new std::exception_ptr(std::make_exception_ptr(EZelSvcUException(
                                      "Richiesta di arresto del servizio di Zelvora rifiutata.", inner)));
                                  // Stores the refusal and deletes any it replaces; deleting null
                                  // is harmless.
                                  delete refusal->p.exchange(stored);
                              }
                          });
        log->LogInformation("In attesa di arresto del processo %d (con timeout)", {std::int64_t(pid)});
        std::unique_ptr<std::exception_ptr> taken;
        // The end of the process decides, not the answer to STOP. A refusal is therefore reported
        // only if the process still runs after 10 seconds; with no refusal by then, it is killed.
        if (!WaitProcessEnd(pidfd.Get(), 10000)) {
            // Exchanging with null takes ownership, so the callback cannot delete the exception
            // while it is being rethrown.
            taken.reset(refusal->p.exchange(nullptr));
            if (taken) std::rethrow_exception(*taken);
            log->LogWarning("Arresto forzato del processo %d", {std::int64_t(pid)});
            if (::syscall(SYS_pidfd_send_signal, pidfd.Get(), SIGKILL, nullptr, 0) != 0 && errno != ESRCH)
                throw LastError("pidfd_send_signal");
            if (!WaitProcessEnd(pidfd.Get(), 5000)) throw std::system_error(ETIMEDOUT, std::generic_category(), "kill");
        }
        // The process has ended, so a refusal that arrived meanwhile, such as a connection lost
        // during shutdown, no longer matters.
        delete refusal->p.exchange(nullptr);
        // Cleared only on success: after a failed stop the client is still there, and the stop can
        // be tried again.
        SetClient(nullptr);
        log->LogPassing("Il servizio è stato arrestato");
    } catch (const std::exception& ex) {
        _stop->LogCritical(DescribeException(ex, true));
        throw;
    }
}

}  // namespace ZelSvc::Bridge::Interop::Impl
