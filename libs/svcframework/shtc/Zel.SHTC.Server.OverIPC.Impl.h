#pragma once
#include "libs/svcframework/shtc/Zel.SHTC.Client.h"
#include "libs/svcframework/shtc/Zel.SHTC.Server.Impl.h"
#include "libs/svcframework/shtc/Zel.SHTC.Server.OverIPC.h"

namespace Zel::SHTC::Server::OverIPC::Impl {

class TIZelSHTCUserOverIPC final : public Server::Impl::TIZelSHTCServerUserBase, public IZelSHTCUserOverIPC {
public:
    TIZelSHTCUserOverIPC(std::string id, std::shared_ptr<Core::IZelCriticalSection> cs,
                         const std::shared_ptr<IZelSHTCServer>& owner, IPC::TGUID guid)
        : TIZelSHTCServerUserBase(std::move(id), std::move(cs), owner), _guid(guid) {}
    IPC::TGUID GetGUID() const override { return _guid; }

private:
    IPC::TGUID _guid;
};

// Every pipe client that talks to it is a user (keyed by its GUID); a client
// that sends "IOF_OPEN" gets a push channel to its IoF window. Requests are
// read at once but routed only after Start.
class TIZelSHTCServerOverIPC final : public Server::Impl::TIZelSHTCServerBase, public IZelSHTCServerOverIPC {
public:
    // Publishes the pipe server on the socket path (empty: native path only).
    static std::shared_ptr<TIZelSHTCServerOverIPC> Create(std::shared_ptr<Logging::IZelLogger> log,
                                                          const std::string& socketPath);
    explicit TIZelSHTCServerOverIPC(std::shared_ptr<Logging::IZelLogger> log);
    ~TIZelSHTCServerOverIPC() override;

    void Start() override;
    std::string GetSocketPath() const override { return _pipeServer->GetSocketPath(); }
    IPC::TZelNativePath GetNativePath() const override { return _pipeServer->GetNativePath(); }

    // The user of a GUID, when it has talked to the server.
    std::shared_ptr<IZelSHTCUserOverIPC> FindUser(const IPC::TGUID& guid) const;
    std::size_t UserCount() const;

    // Push channel over the pipe to a client's IoF window.
    class TIZelSHTCPushChannelOverIPC final : public Core::TIZelBase, public IZelSHTCPushChannel {
    public:
        TIZelSHTCPushChannelOverIPC(std::shared_ptr<Logging::IZelLogger> log, const IZelSHTCServerUserPtr& user,
                                    IPC::TZelNativePath nativePipePath);
        void SendRequest(TRZelSHTCPushRequest& req) override;

    private:
        Client::IZelSHTCClientMiddlewarePtr _mw;
        IPC::IZelPipeClientPtr _pipe;
        Crypto::IZelSHTCCryptoPublicKeyPtr _key;
    };

private:
    void HandlePipeRequest(const IPC::TGUID& guid, const TZelStreamRC& request, const TZelStreamRC& reply);
    void HandleIoFOpen(const Routing::IZelSHTCUserPtr& user, const IZelSHTCRequestPtr& request,
                       IZelSHTCOutgoingResponsePtr& response);

    std::shared_ptr<Core::IZelSemaphore> _startGate;
    IPC::IZelPipeServerPtr _pipeServer;
    std::shared_ptr<Core::IZelDict<std::string, std::shared_ptr<TIZelSHTCUserOverIPC>>> _users;
};

}  // namespace Zel::SHTC::Server::OverIPC::Impl
