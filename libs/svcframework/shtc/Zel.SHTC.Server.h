/*
 * Sets the contract between a transport, the middleware and the users of a server. A transport
 * gives the middleware a stream, gets back the request and the client's crypto, has the request
 * routed, and passes that same crypto to WriteResponse. Pushes go the other way, from the server
 * or a user to a client, with the reply delivered to a callback. Routes and suites should be in
 * place before Start, since requests may be served from then on.
 */
#pragma once
// The server side of SHTC: the server's crypto registrations, its middleware
// (reads requests, writes responses), the server and its users.
#include <chrono>
#include <cstdint>
#include <memory>

#include "libs/svcframework/shtc/Zel.SHTC.Routing.h"

namespace Zel::SHTC::Server {

// A suite with this side's private key (which holds its public counterpart).
struct TRZelSHTCServerCryptoConf {
    Crypto::IZelSHTCCryptoSuitePtr _suite;
    Crypto::IZelSHTCCryptoPrivateKeyPtr _keys;
    static TRZelSHTCServerCryptoConf Create(Crypto::IZelSHTCCryptoSuitePtr suite,
                                            Crypto::IZelSHTCCryptoPrivateKeyPtr keys) {
        return TRZelSHTCServerCryptoConf{std::move(suite), std::move(keys)};
    }
};

using TZelCryptoConfigsRO = Core::IZelDictRO<std::uint8_t, TRZelSHTCServerCryptoConf>;

// The caller keeps each client's crypto between calls: ReadRequest fills it, while ReadNextRequest
// and WriteResponse take it as input.
class IZelSHTCServerMiddleware {
public:
    virtual ~IZelSHTCServerMiddleware() = default;
    virtual std::shared_ptr<Logging::IZelLogger> GetLogger() const = 0;
    // Keyed by suite ID, which is how the pipe server finds its own keys for the suite a client
    // used.
    virtual std::shared_ptr<TZelCryptoConfigsRO> GetCryptoConfigs() = 0;
    virtual void RegisterCryptoConf(const TRZelSHTCServerCryptoConf& conf) = 0;
    // Preamble, then as ReadNextRequest. None for a handshake (key only).
    virtual IZelSHTCRequestPtr ReadRequest(Classes::TStream& source, Routing::TRZelSHTCUserCryptoConf& clientCrypto,
                                           TZelStreamRC outBodyStream = nullptr) = 0;
    // For a further request from a client whose crypto is already known; unlike ReadRequest, it
    // cannot change that crypto.
    virtual IZelSHTCRequestPtr ReadNextRequest(Classes::TStream& source,
                                               const Routing::TRZelSHTCUserCryptoConf& clientCrypto,
                                               TZelStreamRC outBodyStream = nullptr) = 0;
    // The request is null when it could not be read. For a handshake both request and response are
    // null.
    virtual void WriteResponse(const IZelSHTCRequestPtr& originRequest, const IZelSHTCResponsePtr& response,
                               Classes::TStream& target, const Routing::TRZelSHTCUserCryptoConf& clientCrypto) = 0;
};
using IZelSHTCServerMiddlewarePtr = std::shared_ptr<IZelSHTCServerMiddleware>;

// Declared early because users refer to their server and the server's methods take users.
class IZelSHTCServer;

// The base is virtual so that a transport's user interface and a shared user implementation can be
// combined in one object with a single IZelSHTCUser.
class IZelSHTCServerUser : public virtual Routing::IZelSHTCUser {
public:
    // May return null, as a user can outlive its server.
    virtual std::shared_ptr<IZelSHTCServer> GetOwner() const = 0;
    virtual TRZelSHTCServerCryptoConf GetServerCryptoConf() const = 0;
    // Takes both sides together so that they always describe the same suite.
    virtual void UpdCryptoConf(const Routing::TRZelSHTCUserCryptoConf& clientConf,
                               const TRZelSHTCServerCryptoConf& serverConf) = 0;
    // Uses the owner's current push time-out. Returns false when the owner is gone or the push
    // fails.
    virtual bool TryPush(const IZelSHTCRequestPtr& req,
                         Core::CZelProc<std::shared_ptr<IZelSHTCServerUser>, IZelSHTCRequestPtr, TRZelSHTCResponse> onRsp,
                         TZelStreamRC rspStream = nullptr) = 0;
};
using IZelSHTCServerUserPtr = std::shared_ptr<IZelSHTCServerUser>;

// Called once per user that answered a push.
using TZelSHTCPushCallback = Core::CZelProc<IZelSHTCServerUserPtr, IZelSHTCRequestPtr, TRZelSHTCResponse>;

class IZelSHTCServer {
public:
    virtual ~IZelSHTCServer() = default;
    virtual std::shared_ptr<TZelCryptoConfigsRO> GetCryptoConfigs() = 0;
    virtual std::shared_ptr<Logging::IZelLogger> GetLogger() const = 0;
    virtual Routing::IZelSHTCRouterPtr GetRouter() const = 0;
    virtual std::chrono::milliseconds GetPushTimeout() const = 0;
    // Applies to later pushes that give no time-out of their own.
    virtual void SetPushTimeout(std::chrono::milliseconds value) = 0;
    virtual void RegisterCryptoConf(const TRZelSHTCServerCryptoConf& conf) = 0;
    // The number of users reached.
    virtual std::uint32_t Push(const IZelSHTCRequestPtr& req, TZelSHTCPushCallback onResponse,
                               TZelStreamRC rspStream = nullptr) = 0;
    // The time-out applies to each user separately, not to the whole round.
    virtual std::uint32_t Push(const IZelSHTCRequestPtr& req, TZelSHTCPushCallback onResponse,
                               std::chrono::milliseconds timeout, TZelStreamRC rspStream) = 0;
    // True once the client's reply has been read and the callback has returned; false when the
    // user has no channel or the push fails.
    virtual bool TryPush(const IZelSHTCServerUserPtr& user, const IZelSHTCRequestPtr& req,
                         TZelSHTCPushCallback onResponse, TZelStreamRC rspStream = nullptr) = 0;
    // Blocks the caller while it waits for the reply, so the time-out also limits how long a
    // silent client can hold it up.
    virtual bool TryPush(const IZelSHTCServerUserPtr& user, const IZelSHTCRequestPtr& req,
                         TZelSHTCPushCallback onResponse, std::chrono::milliseconds timeout,
                         TZelStreamRC rspStream) = 0;
    // The pipe server already accepts and decodes requests before this call, but routes them only
    // after it.
    virtual void Start() = 0;
};
using IZelSHTCServerPtr = std::shared_ptr<IZelSHTCServer>;

}  // namespace Zel::SHTC::Server
