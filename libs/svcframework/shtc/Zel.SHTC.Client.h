/*
 * Splits the client side of SHTC into a middleware, which turns request objects into bytes and
 * reply bytes into response objects, and a client, which sends a request and delivers its
 * response. The middleware works on streams alone, so it does not depend on how the bytes travel.
 * The server key is a plain input when a request is written but a changeable reference when a
 * response is read, so reading a reply can replace the key its caller holds.
 */
#pragma once
// The client side of SHTC: its middleware (writes requests, reads responses)
// and the client.
#include <memory>

#include "libs/svcframework/core/Zel.Core.h"
#include "libs/svcframework/shtc/Zel.SHTC.Routing.h"

namespace Zel::SHTC::Client {

using SHTC::EZelSHTCClientException;

class IZelSHTCClientMiddleware {
public:
    virtual ~IZelSHTCClientMiddleware() = default;
    virtual Crypto::IZelSHTCCryptoSuitePtr GetCryptoSuite() const = 0;
    virtual Crypto::IZelSHTCCryptoPrivateKeyPtr GetCryptoClientKeys() const = 0;
    // No request: the preamble (when asked) and an empty header.
    virtual void WriteRequest(const IZelSHTCRequestPtr& request, Classes::TStream& target,
                              const Crypto::IZelSHTCCryptoPublicKeyPtr& serverKey, bool writeHeader) = 0;
    // None for the answer to a handshake.
    virtual IZelSHTCResponsePtr ReadResponse(const IZelSHTCRequestPtr& originRequest, Classes::TStream& source,
                                             Crypto::IZelSHTCCryptoPublicKeyPtr& serverKey,
                                             TZelStreamRC outBodyStream = nullptr) = 0;
    virtual std::shared_ptr<Logging::IZelLogger> GetLogger() const = 0;
};
using IZelSHTCClientMiddlewarePtr = std::shared_ptr<IZelSHTCClientMiddleware>;

using TZelSHTCResponseCallback = Core::CZelProc<IZelSHTCRequestPtr, TRZelSHTCResponse>;

class IZelSHTCClient {
public:
    virtual ~IZelSHTCClient() = default;
    virtual std::shared_ptr<Logging::IZelLogger> GetLogger() const = 0;
    virtual Crypto::IZelSHTCCryptoSuitePtr GetCryptoSuite() const = 0;
    virtual Crypto::IZelSHTCCryptoPrivateKeyPtr GetCryptoClientKeys() const = 0;
    virtual Crypto::IZelSHTCCryptoPublicKeyPtr GetCryptoServerKey() const = 0;
    virtual Routing::IZelSHTCRouterPtr GetIoFRouter() const = 0;
    // Subscribers receive the key as a shared pointer and may keep it after the event call
    // returns.
    virtual std::shared_ptr<Core::IZelEvent<Core::CZelProc<Crypto::IZelSHTCCryptoPublicKeyPtr>>>
    GetOnCryptoServerKeyChanging() const = 0;
    virtual IZelSHTCResponsePtr Send(const IZelSHTCRequestPtr& req) = 0;
    // The callback gets the originating request beside the outcome, so one callback can serve
    // several requests in flight.
    virtual Core::TRZelAsync SendAsync(const IZelSHTCRequestPtr& req, TZelSHTCResponseCallback onRsp) = 0;
};
using IZelSHTCClientPtr = std::shared_ptr<IZelSHTCClient>;

}  // namespace Zel::SHTC::Client
