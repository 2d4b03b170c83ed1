/*
 * Holds what a transport needs to build on: the server base forwards crypto registrations and
 * logging to its middleware, and keeps one push channel per reachable user. A transport derives
 * from it, implements IZelSHTCPushChannel and registers an instance with SetPushChannel. Push and
 * TryPush then pass that channel a push request, and the channel hands the reply back through
 * Respond. Server and users share one critical section, and users refer to the server weakly.
 */
#pragma once
// The transport-independent half of every SHTC server (middleware, router,
// push channels) and its record of one connected client.
#include <chrono>

#include "libs/svcframework/core/Zel.Core.Impl.h"
#include "libs/svcframework/shtc/Zel.SHTC.Server.h"

namespace Zel::SHTC::Server::Impl {

// The interface is a virtual base so that a transport's own interface, which derives from it too,
// shares one subobject with this class. Instances must be owned by a shared_ptr before
// shared_from_this is used to create users.
class TIZelSHTCServerBase : public Core::TIZelBase,
                            public virtual IZelSHTCServer,
                            public std::enable_shared_from_this<TIZelSHTCServerBase> {
public:
    // A push request: its addressee, the request, the callback and the time-out.
    struct TRZelSHTCPushRequest {
        Core::CZelProc<> _onDestroy;
        bool _called = false;
        // For the pipe channel, zero or less means the pipe client's default: 5000 waits 5 s, 0
        // falls back.
        std::chrono::milliseconds Timeout{0};
        // Push creates the record with a null user and sets this before each send; TryPush sets it
        // once.
        IZelSHTCServerUserPtr OrigUser;
        IZelSHTCRequestPtr OrigReq;
        TZelSHTCPushCallback Callback;
        // May be null; the pipe channel passes it on when it reads the response.
        TZelStreamRC ResponseStream;

        static TRZelSHTCPushRequest Create(IZelSHTCServerUserPtr user, IZelSHTCRequestPtr req,
                                           TZelSHTCPushCallback callback, TZelStreamRC rspStream,
                                           std::chrono::milliseconds timeout) {
            TRZelSHTCPushRequest r;
            r.Timeout = timeout;
            r.OrigUser = std::move(user);
            r.OrigReq = std::move(req);
            r.Callback = std::move(callback);
            r.ResponseStream = std::move(rspStream);
            return r;
        }
        // Runs the callback on the calling thread, inside SendRequest. An exception from the
        // callback therefore reaches PushToUser as if the channel had raised it. An empty callback
        // is allowed.
        void Respond(const TRZelSHTCResponse& rsp) {
            _called = true;
            if (Callback) Callback(OrigUser, OrigReq, rsp);
        }
    };

    // Delivers a push to its client and answers it with Respond. Raises
    // EZelSHTCServerPushingException when the request cannot be written (the
    // channel stays usable), any other exception when the connection fails.
    class IZelSHTCPushChannel {
    public:
        virtual ~IZelSHTCPushChannel() = default;
        // A normal return counts the user as reached, so an implementation must throw when no
        // reply came. PushToUser calls it without taking the lock around it.
        virtual void SendRequest(TRZelSHTCPushRequest& req) = 0;
    };
    using IZelSHTCPushChannelPtr = std::shared_ptr<IZelSHTCPushChannel>;

    TIZelSHTCServerBase(std::shared_ptr<Logging::IZelLogger> log, std::chrono::milliseconds pushTimeout,
                        IZelSHTCServerMiddlewarePtr mw = nullptr);

    // Crypto registrations live in the middleware alone; the server keeps no copy that could
    // differ.
    std::shared_ptr<TZelCryptoConfigsRO> GetCryptoConfigs() override { return _mw->GetCryptoConfigs(); }
    std::shared_ptr<Logging::IZelLogger> GetLogger() const override { return _mw->GetLogger(); }
    Routing::IZelSHTCRouterPtr GetRouter() const override { return _router; }
    std::chrono::milliseconds GetPushTimeout() const override;
    void SetPushTimeout(std::chrono::milliseconds value) override;
    void RegisterCryptoConf(const TRZelSHTCServerCryptoConf& conf) override { _mw->RegisterCryptoConf(conf); }
    // Reads the server's time-out once, so a change during the round does not affect users still
    // to be served.
    std::uint32_t Push(const IZelSHTCRequestPtr& req, TZelSHTCPushCallback onResponse,
                       TZelStreamRC rspStream = nullptr) override {
        return Push(req, std::move(onResponse), GetPushTimeout(), std::move(rspStream));
    }
    std::uint32_t Push(const IZelSHTCRequestPtr& req, TZelSHTCPushCallback onResponse,
                       std::chrono::milliseconds timeout, TZelStreamRC rspStream) override;
    bool TryPush(const IZelSHTCServerUserPtr& user, const IZelSHTCRequestPtr& req, TZelSHTCPushCallback onResponse,
                 TZelStreamRC rspStream = nullptr) override {
        return TryPush(user, req, std::move(onResponse), GetPushTimeout(), std::move(rspStream));
    }
    // The stream has no default here, so a caller that gives a time-out must also pass a stream,
    // or nullptr.
    bool TryPush(const IZelSHTCServerUserPtr& user, const IZelSHTCRequestPtr& req, TZelSHTCPushCallback onResponse,
                 std::chrono::milliseconds timeout, TZelStreamRC rspStream) override;

    // The section is also handed to the users, so holding it blocks reads and updates of their
    // crypto records too.
    const std::shared_ptr<Core::IZelCriticalSection>& GetLock() const { return _cs; }
    // The channel table; guard with GetLock().
    void SetPushChannel(const IZelSHTCServerUserPtr& user, IZelSHTCPushChannelPtr channel);
    IZelSHTCPushChannelPtr GetPushChannel(const IZelSHTCServerUserPtr& user) const;
    const IZelSHTCServerMiddlewarePtr& GetMiddleware() const { return _mw; }

protected:
    // True when SendRequest returned; false when the user has no channel or the send failed. A
    // failure other than EZelSHTCServerPushingException also removes the channel, if it is still
    // the registered one.
    bool PushToUser(TRZelSHTCPushRequest& req);

    // Guards the channel table, the push time-out, the users' crypto records and, in the pipe
    // server, the table of users.
    std::shared_ptr<Core::IZelCriticalSection> _cs;
    Routing::IZelSHTCRouterPtr _router;
    // Owns its users and channels. Users hold the server only weakly, so the table creates no
    // ownership cycle.
    std::shared_ptr<Core::IZelDict<IZelSHTCServerUserPtr, IZelSHTCPushChannelPtr>> _pushChannels;
    std::chrono::milliseconds _pushTimeout;
    IZelSHTCServerMiddlewarePtr _mw;
};

// The ID never changes after construction and is read without the lock; the two crypto records can
// change with a request and are copied out under it.
class TIZelSHTCServerUserBase : public Core::TIZelBase, public virtual IZelSHTCServerUser {
public:
    TIZelSHTCServerUserBase(std::string id, std::shared_ptr<Core::IZelCriticalSection> cs,
                            const std::shared_ptr<IZelSHTCServer>& owner)
        : _cs(std::move(cs)), _owner(owner), _id(std::move(id)) {}

    std::string GetID() const override { return _id; }
    Routing::TRZelSHTCUserCryptoConf GetCryptoConf() const override;
    // Null once the server has been destroyed, so callers must check it.
    std::shared_ptr<IZelSHTCServer> GetOwner() const override { return _owner.lock(); }
    TRZelSHTCServerCryptoConf GetServerCryptoConf() const override;
    void UpdCryptoConf(const Routing::TRZelSHTCUserCryptoConf& clientConf,
                       const TRZelSHTCServerCryptoConf& serverConf) override;
    bool TryPush(const IZelSHTCRequestPtr& req, Core::CZelProc<IZelSHTCServerUserPtr, IZelSHTCRequestPtr, TRZelSHTCResponse> onRsp,
                 TZelStreamRC rspStream = nullptr) override;

    // The owning pointer of this object, set by whoever makes it.
    std::weak_ptr<IZelSHTCServerUser> _self;

protected:
    std::shared_ptr<Core::IZelCriticalSection> _cs;
    std::weak_ptr<IZelSHTCServer> _owner;
    std::string _id;
    // The client's suite and public key, empty until the first UpdCryptoConf.
    Routing::TRZelSHTCUserCryptoConf _cryptoConf;
    // This side's suite and private key, set together with the client's record.
    TRZelSHTCServerCryptoConf _serverCryptoConf;
};

}  // namespace Zel::SHTC::Server::Impl
