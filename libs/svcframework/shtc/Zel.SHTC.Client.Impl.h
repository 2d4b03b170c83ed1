/*
 * Gives SHTC clients a common base that holds the middleware, the current server key and the
 * router for pushed requests, and derives from it a client that talks over a pipe. The base leaves
 * the transport open as Exchange, which takes a request stream and hands back a reply stream; the
 * pipe client fills it in. Send and SendAsync without a timeout forward to the timed overloads.
 * The pushed-request handler has to exist before the pipe does, because the pipe is built by a
 * callback that receives it.
 */
#pragma once
// What every SHTC client has (middleware, server key and its change control,
// the router and middleware of pushed requests) and the client over the pipe.
#include "libs/svcframework/core/Zel.Core.Impl.h"
#include "libs/svcframework/shtc/Zel.SHTC.Client.OverIPC.h"
#include "libs/svcframework/shtc/Zel.SHTC.Server.h"

namespace Zel::SHTC::Client::Impl {

using TZelKeyChangingEvent = Core::IZelEvent<Core::CZelProc<Crypto::IZelSHTCCryptoPublicKeyPtr>>;

// Virtual inheritance leaves a single IZelSHTCClient in the pipe client, which reaches that
// interface both through this base and through IZelSHTCClientOverIPC. The getters implemented here
// therefore serve both paths.
class TIZelSHTCClientBase : public Core::TIZelBase, public virtual IZelSHTCClient {
public:
    TIZelSHTCClientBase(IZelSHTCClientMiddlewarePtr middleware, Crypto::IZelSHTCCryptoPublicKeyPtr key);

    // Logger, suite and client keys are fetched through the middleware at each call and not
    // cached, so _mw has to stay non-null for the whole life of the client.
    std::shared_ptr<Logging::IZelLogger> GetLogger() const override { return _mw->GetLogger(); }
    Crypto::IZelSHTCCryptoSuitePtr GetCryptoSuite() const override { return _mw->GetCryptoSuite(); }
    Crypto::IZelSHTCCryptoPrivateKeyPtr GetCryptoClientKeys() const override { return _mw->GetCryptoClientKeys(); }
    Crypto::IZelSHTCCryptoPublicKeyPtr GetCryptoServerKey() const override;
    Routing::IZelSHTCRouterPtr GetIoFRouter() const override { return _iofRouter; }
    std::shared_ptr<TZelKeyChangingEvent> GetOnCryptoServerKeyChanging() const override { return _onKeyChanging; }

protected:
    virtual TZelStreamRC Exchange(TZelStreamRC request) = 0;
    void EnsureServerKey();
    void SetCryptoServerKey(const Crypto::IZelSHTCCryptoPublicKeyPtr& key);

    std::shared_ptr<Core::IZelCriticalSection> _lock;
    IZelSHTCClientMiddlewarePtr _mw;
    Server::IZelSHTCServerMiddlewarePtr _iofMw;
    Routing::IZelSHTCRouterPtr _iofRouter;
    Crypto::IZelSHTCCryptoPublicKeyPtr _serverKey;
    // The getter hands out this shared pointer itself, so a subscriber may keep the event alive
    // after the client is gone.
    std::shared_ptr<TZelKeyChangingEvent> _onKeyChanging;
};

// shared_from_this() throws std::bad_weak_ptr unless a shared_ptr already owns the object, which
// is why both Create overloads return one.
class TIZelSHTCClientOverIPC final : public TIZelSHTCClientBase,
                                     public OverIPC::IZelSHTCClientOverIPC,
                                     public std::enable_shared_from_this<TIZelSHTCClientOverIPC> {
public:
    // From the socket path (reads the rendezvous files at once) or bound to
    // the server's native path.
    static std::shared_ptr<TIZelSHTCClientOverIPC> Create(std::shared_ptr<Logging::IZelLogger> log,
                                                          const std::string& socketPath);
    static std::shared_ptr<TIZelSHTCClientOverIPC> Create(std::shared_ptr<Logging::IZelLogger> log,
                                                          IPC::TZelNativePath nativePath);
    TIZelSHTCClientOverIPC(std::shared_ptr<Logging::IZelLogger> log, IZelSHTCClientMiddlewarePtr mw,
                           Crypto::IZelSHTCCryptoSuitePtr suite, Crypto::IZelSHTCCryptoPrivateKeyPtr keys);

    std::string GetSocketPath() const override { return _pipe->GetSocketPath(); }
    IPC::TZelNativePath GetNativePath() const override { return _pipe->GetNativePath(); }
    IPC::TGUID GetGUID() const override { return _pipe->GetGUID(); }
    IPC::IZelPipeClientPtr GetPipe() const { return _pipe; }
    void OpenIoF(std::chrono::milliseconds timeout) override;
    void OpenIoF() override { OpenIoF(std::chrono::minutes(1)); }
    IZelSHTCResponsePtr Send(const IZelSHTCRequestPtr& req) override { return Send(req, _timeout); }
    IZelSHTCResponsePtr Send(const IZelSHTCRequestPtr& req, std::chrono::milliseconds timeout) override;
    Core::TRZelAsync SendAsync(const IZelSHTCRequestPtr& req, TZelSHTCResponseCallback onRsp) override {
        return SendAsync(req, std::move(onRsp), _timeout);
    }
    Core::TRZelAsync SendAsync(const IZelSHTCRequestPtr& req, TZelSHTCResponseCallback onRsp,
                               std::chrono::milliseconds timeout) override;

protected:
    TZelStreamRC Exchange(TZelStreamRC request) override;

private:
    // Takes a recipe for the pipe instead of a finished one, so the same assembly can serve a
    // socket path or a native path.
    static std::shared_ptr<TIZelSHTCClientOverIPC> Make(
        std::shared_ptr<Logging::IZelLogger> log,
        const std::function<IPC::IZelPipeClientPtr(IPC::TZelPipeRequestHandler)>& makePipe);
    void HandleIoFRequest(const IPC::TGUID& guid, const TZelStreamRC& request, const TZelStreamRC& reply);
    TZelStreamRC WriteRequest(const IZelSHTCRequestPtr& req, std::chrono::milliseconds timeout);
    IZelSHTCResponsePtr ReadReply(const IZelSHTCRequestPtr& req, const TZelStreamRC& reply);

    IPC::IZelPipeClientPtr _pipe;
    // 30000 ms is half a minute and applies to Send and SendAsync without a timeout; OpenIoF
    // without one passes a full minute instead.
    std::chrono::milliseconds _timeout{30000};
};

}  // namespace Zel::SHTC::Client::Impl
