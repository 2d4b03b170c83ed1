#pragma once
// The peer of a request, the routing result and the router's interface.
#include <cstdint>
#include <memory>
#include <string>

#include "libs/svcframework/shtc/Zel.SHTC.Crypto.h"
#include "libs/svcframework/shtc/Zel.SHTC.h"

namespace Zel::SHTC::Routing {

// A peer's suite and public key.
struct TRZelSHTCUserCryptoConf {
    Crypto::IZelSHTCCryptoSuitePtr _suite;
    Crypto::IZelSHTCCryptoPublicKeyPtr _key;
    static TRZelSHTCUserCryptoConf Create(Crypto::IZelSHTCCryptoSuitePtr suite, Crypto::IZelSHTCCryptoPublicKeyPtr key) {
        return TRZelSHTCUserCryptoConf{std::move(suite), std::move(key)};
    }
};

class IZelSHTCUser {
public:
    virtual ~IZelSHTCUser() = default;
    virtual std::string GetID() const = 0;
    virtual TRZelSHTCUserCryptoConf GetCryptoConf() const = 0;
};
using IZelSHTCUserPtr = std::shared_ptr<IZelSHTCUser>;

enum class TEZelSHTCRoutingResult : std::uint8_t { ResourceNotRouted = 0, MethodNotRouted = 1, Routed = 2 };

// (user, request, response by reference): may fill the response or replace it.
using TZelSHTCRouteHandler = Core::CZelProcV1<IZelSHTCUserPtr, IZelSHTCRequestPtr, IZelSHTCOutgoingResponsePtr>;
// (user, request, response by reference, result by reference).
using TZelSHTCRoutingHook =
    Core::CZelProcV2<IZelSHTCUserPtr, IZelSHTCRequestPtr, IZelSHTCOutgoingResponsePtr, TEZelSHTCRoutingResult>;
using TZelSHTCRoutingEvent = Core::IZelEvent<TZelSHTCRoutingHook>;

class IZelSHTCRouter {
public:
    virtual ~IZelSHTCRouter() = default;
    virtual std::shared_ptr<TZelSHTCRoutingEvent> GetOnPreRouting() = 0;
    virtual std::shared_ptr<TZelSHTCRoutingEvent> GetOnPostRouting() = 0;
    // Hooks and the matching handler; exceptions become the response.
    virtual TEZelSHTCRoutingResult TryHandle(const IZelSHTCUserPtr& user, const IZelSHTCRequestPtr& request,
                                             IZelSHTCOutgoingResponsePtr& response) = 0;
    // A handler that serves a whole request with 200/404/405. It does not
    // keep the router alive: the router must outlive it.
    virtual TZelSHTCRouteHandler AsHandler() = 0;
    // A path ending with "*" registers a prefix route.
    virtual void AddRoute(const std::string& method, const std::string& resourcePrefix,
                          TZelSHTCRouteHandler handler) = 0;
    virtual void AddRoute(const std::string& resourcePrefix, TZelSHTCRouteHandler handler) = 0;
};
using IZelSHTCRouterPtr = std::shared_ptr<IZelSHTCRouter>;

}  // namespace Zel::SHTC::Routing
