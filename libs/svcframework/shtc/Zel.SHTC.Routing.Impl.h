#pragma once
#include "libs/svcframework/core/Zel.Core.Impl.h"
#include "libs/svcframework/shtc/Zel.SHTC.Routing.h"

namespace Zel::SHTC::Routing::Impl {

// Exact and prefix routes by resource key, each with a table of handlers by
// upper-case method (or "*"). Routes are registered during set-up; lookups
// afterwards only read the tables.
class TIZelSHTCRouter final : public Core::TIZelBase, public IZelSHTCRouter {
public:
    TIZelSHTCRouter();
    static std::shared_ptr<TIZelSHTCRouter> Create() { return std::make_shared<TIZelSHTCRouter>(); }

    std::shared_ptr<TZelSHTCRoutingEvent> GetOnPreRouting() override { return _onPreRoute; }
    std::shared_ptr<TZelSHTCRoutingEvent> GetOnPostRouting() override { return _onPostRoute; }
    TEZelSHTCRoutingResult TryHandle(const IZelSHTCUserPtr& user, const IZelSHTCRequestPtr& request,
                                     IZelSHTCOutgoingResponsePtr& response) override;
    TZelSHTCRouteHandler AsHandler() override;
    void AddRoute(const std::string& method, const std::string& resourcePrefix, TZelSHTCRouteHandler handler) override;
    void AddRoute(const std::string& resourcePrefix, TZelSHTCRouteHandler handler) override {
        AddRoute("*", resourcePrefix, std::move(handler));
    }

    // "/sdi/invia" for sdi/invia, /sdi/invia and /sdi/invia/; "/" for "/" and "".
    static std::string ExactKey(const std::string& path);
    // "/sdi/" for /sdi/* and sdi*; "/" for * and /*.
    static std::string PrefixKey(const std::string& path);

private:
    using MethodTable = Core::IZelDict<std::string, TZelSHTCRouteHandler>;
    std::shared_ptr<Core::IZelDict<std::string, std::shared_ptr<MethodTable>>> _specRoutes;
    std::shared_ptr<Core::IZelDict<std::string, std::shared_ptr<MethodTable>>> _globRoutes;
    std::shared_ptr<TZelSHTCRoutingEvent> _onPreRoute;
    std::shared_ptr<TZelSHTCRoutingEvent> _onPostRoute;
};

}  // namespace Zel::SHTC::Routing::Impl
