#pragma once
// The objects behind the bridge library's exports: a connection over an SHTC
// server's pipe, and the connection to the per-user service that finds,
// starts, probes and stops it.
#include <sys/socket.h>

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

#include "bridge/ZelSvc.Bridge.Interop.h"
#include "libs/svcframework/logging/Zel.Logging.h"
#include "libs/svcframework/shtc/Zel.SHTC.Client.Impl.h"

namespace ZelSvc::Bridge::Interop::Impl {

using TClientPtr = std::shared_ptr<Zel::SHTC::Client::Impl::TIZelSHTCClientOverIPC>;

class TIZelSHTCConnection : public IZelSvcUConnection {
public:
    // Connects to the server's pipe window and checks it answers "HEAD" "/".
    explicit TIZelSHTCConnection(Zel::SHTC::IPC::TZelNativePath nativePath);
    virtual ~TIZelSHTCConnection() = default;

    std::int32_t QueryInterface(const TZelGUID& iid, void** obj) noexcept override;
    std::uint32_t AddRef() noexcept override { return _refs.fetch_add(1) + 1; }
    std::uint32_t Release() noexcept override;

    void OpenIoF(TRZelExceptionInterop* error) noexcept override;
    void SendRequest(const TRZelSHTCRequestInterop* req, TRZelSHTCResponseInterop* rsp, std::uint32_t timeoutMs,
                     TRZelExceptionInterop* error) noexcept override;
    void RegisterPushCallback(const char16_t* method, const char16_t* route, IZelSvcCallback* callback,
                              TRZelExceptionInterop* error) noexcept override;
    void StopSvcU() override;

protected:
    // For derived connections: no client yet.
    explicit TIZelSHTCConnection(const std::string& rootName);
    TClientPtr Client() const;
    // Raises "Connessione SHTC terminata." once the client is gone.
    TClientPtr RequireClient() const;
    void SetClient(TClientPtr client);

    std::shared_ptr<Zel::Logging::IZelRootLogger> _root;

private:
    std::atomic<std::uint32_t> _refs{1};
    mutable std::mutex _lock;
    TClientPtr _client;
};

// Fixed names of the service under a program folder.
struct TRZelSvcUPaths {
    std::string SocketFile;  // <dir>/Scambio/ZelSvcU.sock
    std::string Program;     // <dir>/ZelSvcU
    static TRZelSvcUPaths Of(const std::string& zelDir);
};
// The run-mode switch for the address of the wanted server.
std::vector<std::string> ServiceArguments(const std::string& remoteAddr);
// Name of the start-up key under the user's store.
inline constexpr const char* RunKey = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run";
// The process serving a pipe window and its user; raises the system's error when
// there is none.
ucred WindowPeer(Zel::SHTC::IPC::TZelNativePath nativePath);
int WindowProcessId(Zel::SHTC::IPC::TZelNativePath nativePath);

class TIZelSvcUConnection final : public TIZelSHTCConnection {
public:
    // Joins the service, starting it when it is not running and canStart is set;
    // raises on failure. `extraEmitter` also receives the connection's log.
    TIZelSvcUConnection(const TRZelSvcParams& params, bool canStart,
                        std::shared_ptr<Zel::Logging::IZelLogEmitter> extraEmitter = nullptr);

    std::int32_t QueryInterface(const TZelGUID& iid, void** obj) noexcept override;
    void StopSvcU() override;

    // Bounds of the wait for a started service's pipe.
    static constexpr int StartPollMs = 50;
    static constexpr int StartLimitMs = 30000;
    // A service found running answers PROBE within this, or it is replaced; one just
    // started is given the start's bound.
    static constexpr int FoundProbeLimitMs = 5000;

private:
    void Start(bool canStart);
    // The service behind the rendezvous did not answer: a live one of this user is
    // ended (TERM, then KILL), and either way the program's log says it is replaced.
    void EndUnanswering();
    void RemoveStartupValue();

    std::string _zelDir;
    std::string _remoteAddr;
    TRZelSvcUPaths _paths;
    std::shared_ptr<Zel::Logging::IZelLogger> _join, _stop;
};

}  // namespace ZelSvc::Bridge::Interop::Impl
