#pragma once
// The main program's side of the bridge to the per-user service: joins and
// stops it through libZelSvc.so, sends it requests and receives its pushes.
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "bridge/ZelSvc.Bridge.Interop.h"
#include "libs/svcframework/shtc/Zel.SHTC.h"

namespace ZelSvc::Bridge {

// Every library error the bridge raises, except those of SendReq.
class EZelSvcBridgeException : public Zel::Core::EZelException {
public:
    using Zel::Core::EZelException::EZelException;
};

using TZelPushHandler = Zel::Core::CZelProc<Zel::SHTC::IZelSHTCRequestPtr, Zel::SHTC::IZelSHTCOutgoingResponsePtr>;
using TZelPushEvent = Zel::Core::IZelEvent<TZelPushHandler>;
using TZelSvcResponseCallback = Zel::Core::CZelProc<Zel::SHTC::IZelSHTCRequestPtr, Zel::SHTC::TRZelSHTCResponse>;

// The library's two exports the program uses, loaded once per process.
struct TRZelSvcLibrary {
    Interop::TZelSvc_JoinSvcU JoinSvcU = nullptr;
    Interop::TZelSvc_StopSvcU StopSvcU = nullptr;
    // The library of the path (empty: libZelSvc.so beside this program's file);
    // raises EZelSvcBridgeException when it or either export is missing.
    static const TRZelSvcLibrary& Load(const std::string& path = {});
};
// The folder of this program's own file.
std::string OwnProgramFolder();

class IZelSvcBridge {
public:
    virtual ~IZelSvcBridge() = default;
    virtual std::shared_ptr<TZelPushEvent> GetOnPush(const std::string& method, const std::string& route) = 0;
    // Any status comes back; a library error leaves as the rebuilt EZelInteropException.
    virtual Zel::SHTC::IZelSHTCResponsePtr SendReq(const Zel::SHTC::IZelSHTCRequestPtr& req) = 0;
    virtual Zel::SHTC::IZelSHTCResponsePtr SendReq(const Zel::SHTC::IZelSHTCRequestPtr& req,
                                                   std::chrono::duration<double> timeout) = 0;
    virtual Zel::Core::TRZelAsync SendReqAsync(const Zel::SHTC::IZelSHTCRequestPtr& req,
                                               TZelSvcResponseCallback callback) = 0;
    virtual Zel::Core::TRZelAsync SendReqAsync(const Zel::SHTC::IZelSHTCRequestPtr& req,
                                               TZelSvcResponseCallback callback,
                                               std::chrono::duration<double> timeout) = 0;
    virtual void Start() = 0;
};
using IZelSvcBridgePtr = std::shared_ptr<IZelSvcBridge>;

class IZelSvcInstaller {
public:
    virtual ~IZelSvcInstaller() = default;
    virtual IZelSvcBridgePtr JoinSvcU(const std::string& srvAddress, std::uint16_t srvPort) = 0;
    virtual void StopSvcU() = 0;
};

class TIZelSvcCallbackXE;

class TIZelSvcBridge final : public Zel::Core::TIZelBase,
                             public IZelSvcInstaller,
                             public IZelSvcBridge,
                             public std::enable_shared_from_this<TIZelSvcBridge> {
public:
    // zelDir empty: the folder of this program's file. libraryPath as TRZelSvcLibrary::Load.
    static std::shared_ptr<TIZelSvcBridge> Create(const std::string& zelDir, const std::string& libraryPath = {});
    TIZelSvcBridge(const std::string& zelDir, const std::string& libraryPath);
    ~TIZelSvcBridge() override;

    IZelSvcBridgePtr JoinSvcU(const std::string& srvAddress, std::uint16_t srvPort) override;
    void StopSvcU() override;

    std::shared_ptr<TZelPushEvent> GetOnPush(const std::string& method, const std::string& route) override;
    Zel::SHTC::IZelSHTCResponsePtr SendReq(const Zel::SHTC::IZelSHTCRequestPtr& req) override {
        return SendReq(req, std::chrono::duration<double>::zero());
    }
    Zel::SHTC::IZelSHTCResponsePtr SendReq(const Zel::SHTC::IZelSHTCRequestPtr& req,
                                           std::chrono::duration<double> timeout) override;
    Zel::Core::TRZelAsync SendReqAsync(const Zel::SHTC::IZelSHTCRequestPtr& req,
                                       TZelSvcResponseCallback callback) override {
        return SendReqAsync(req, std::move(callback), std::chrono::duration<double>::zero());
    }
    Zel::Core::TRZelAsync SendReqAsync(const Zel::SHTC::IZelSHTCRequestPtr& req, TZelSvcResponseCallback callback,
                                       std::chrono::duration<double> timeout) override;
    void Start() override;

    const std::string& ZelDir() const { return _zelDir; }
    // Whole milliseconds of a time span, the fraction cut.
    static std::uint32_t TimeoutMs(std::chrono::duration<double> timeout);

private:
    Interop::IZelSvcUConnection* RequireConnection();
    void DropConnection();

    const TRZelSvcLibrary& _lib;
    std::string _zelDir;
    std::u16string _zelDir16, _remote16;
    Interop::TRZelSvcParams _params{};
    std::mutex _lock;
    Interop::IZelSvcUConnection* _conn = nullptr;
    std::shared_ptr<Zel::Core::IZelDict<std::string, std::shared_ptr<TIZelSvcCallbackXE>>> _callbacks;
};

// The one bridge of the process, resolved on first use through DefaultFactory.
class TRZelSvcBridge {
public:
    TRZelSvcBridge() = default;
    TRZelSvcBridge(IZelSvcBridgePtr instance) : _instance(std::move(instance)) {}  // NOLINT
    operator IZelSvcBridgePtr() const { return _instance; }                       // NOLINT

    std::shared_ptr<TZelPushEvent> GetOnPush(const std::string& method, const std::string& route);
    Zel::SHTC::IZelSHTCResponsePtr SendReq(const Zel::SHTC::IZelSHTCRequestPtr& req);
    void Start();

    static void SetDefaultFactory(std::function<IZelSvcBridgePtr()> factory);
    // The process-wide record.
    static TRZelSvcBridge& Process();

private:
    IZelSvcBridgePtr Resolve();
    IZelSvcBridgePtr _instance;
};

}  // namespace ZelSvc::Bridge
