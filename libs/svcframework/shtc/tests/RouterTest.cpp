/*
 * Checks which routes may be registered together, which one a request reaches, and how failures
 * turn into responses. Mark makes handlers that write their name into a header, and Serve sends a
 * request through AsHandler and reads back the status and that name. The tables build routers from
 * plain strings and compare error texts or status codes. The last test adds handlers and
 * pre-routing hooks that throw or settle the result themselves.
 */
#include <gtest/gtest.h>

#include "ShtcTestSupport.h"
#include "libs/svcframework/shtc/Zel.SHTC.Routing.Impl.h"

using namespace Zel::SHTC;
using namespace ShtcTest;
using Routing::TEZelSHTCRoutingResult;
using Routing::Impl::TIZelSHTCRouter;

namespace {

// The name is captured by value, so the handler stays valid after the caller's string is gone.
Routing::TZelSHTCRouteHandler Mark(const std::string& name) {
    return [name](Routing::IZelSHTCUserPtr, IZelSHTCRequestPtr, IZelSHTCOutgoingResponsePtr& rsp) {
        rsp->GetHeadersW()->AddOrSetValue("x-route", name);
    };
}

// Status and matched route through AsHandler.
std::pair<int, std::string> Serve(TIZelSHTCRouter& router, const std::string& method, const std::string& resource) {
    auto req = Impl::TIZelSHTCRequest::Create();
    req->SetMethod(method);
    req->SetResource(resource);
    IZelSHTCOutgoingResponsePtr rsp = Impl::TIZelSHTCResponse::Create();
    // The user is null because the handlers registered here ignore it. An empty route name in the
    // result means that no Mark handler ran.
    router.AsHandler()(nullptr, req->AsReadOnly(), rsp);
    return {rsp->GetStatusCode(), rsp->GetHeaders()->GetValueOrDefault("x-route", "")};
}

}  // namespace

TEST(ShtcRouter, CollisionTable) {
    struct Case {
        std::vector<std::pair<std::string, std::string>> before;  // method, path
        std::string method, path;
        // Empty when the registration must succeed. Repeating the same method and path gives a
        // different text from a wildcard collision.
        std::string error;
    } cases[] = {
        {{{"*", "/sdi/*"}}, "POST", "/sdi/invia",
         "Impossibile registrare la route \"POST /sdi/invia\" poiché colliderebbe con \"/sdi/*\""},
        {{{"*", "/sdi/*"}}, "*", "/sdi", "Impossibile registrare la route \"/sdi\" poiché colliderebbe con \"/sdi/*\""},
        {{{"post", "/sdi/invia"}}, "*", "/sdi/*",
         "Impossibile registrare la route \"/sdi/*\" poiché colliderebbe con \"/sdi/invia\""},
        {{{"*", "/a/*"}}, "*", "/a/b/*", "Impossibile registrare la route \"/a/b/*\" poiché colliderebbe con \"/a/*\""},
        {{{"*", "/a/b/*"}}, "get", "a/*", "Impossibile registrare la route \"GET /a/*\" poiché colliderebbe con \"/a/b/*\""},
        {{{"*", "/a/*"}}, "*", "/ab/*", ""},
        {{{"*", "/x"}}, "*", "*", "Impossibile registrare la route \"/*\" poiché colliderebbe con \"/x\""},
        {{{"*", "/*"}}, "*", "/x", "Impossibile registrare la route \"/x\" poiché colliderebbe con \"/*\""},
        {{{"post", "/sdi/invia/"}}, "POST", "sdi/invia",
         "Non è possibile assegnare un altro handler per la route \"POST /sdi/invia\"."},
        {{{"post", "/sdi/invia"}}, "GET", "/sdi/invia", ""},
    };
    for (const auto& c : cases) {
        // A new router for each case keeps routes of earlier rows from causing collisions.
        TIZelSHTCRouter router;
        for (const auto& [m, path] : c.before) router.AddRoute(m, path, Mark(path));
        EXPECT_EQ(MessageOf([&] { router.AddRoute(c.method, c.path, Mark(c.path)); }), c.error) << c.path;
    }
}

TEST(ShtcRouter, LookupTable) {
    TIZelSHTCRouter router;
    // The method is put in upper case on registration but compared as it stands in a request, so
    // "POST" finds this route and "post" gets 405. A known path with the wrong method gives 405;
    // an unknown path gives 404.
    router.AddRoute("post", "/sdi/invia", Mark("invia"));
    // Without a method the route takes any, which is why DELETE reaches it.
    router.AddRoute("/ui", Mark("ui"));
    // An empty resource counts as "/", so both spellings reach this route, and the method alone
    // separates it from PROBE on the same path.
    router.AddRoute("IOF_OPEN", "/", Mark("iof"));
    router.AddRoute("PROBE", "/", Mark("probe"));
    // Matches "/shop/ordini/1" but not "/shopping", which shares the letters and not the segment.
    router.AddRoute("*", "/shop/*", Mark("shop"));
    struct Case {
        const char* method;
        const char* resource;
        int status;
        const char* route;
    } cases[] = {
        {"POST", "/sdi/invia", 200, "invia"},  {"post", "/sdi/invia", 405, ""},   {"GET", "/sdi/invia", 405, ""},
        {"POST", "/sdi/invia/x", 404, ""},     {"DELETE", "/ui", 200, "ui"},      {"IOF_OPEN", "/", 200, "iof"},
        {"IOF_OPEN", "", 200, "iof"},          {"PROBE", "", 200, "probe"},        {"GET", "/shop/ordini/1", 200, "shop"},
        {"GET", "/shopping", 404, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Serve(router, c.method, c.resource), std::make_pair(c.status, std::string(c.route)))
            << c.method << " " << c.resource;
}

TEST(ShtcRouter, HandlerAndHookFailuresBecomeResponses) {
    TIZelSHTCRouter router;
    router.AddRoute("POST", "/bad", [](Routing::IZelSHTCUserPtr, IZelSHTCRequestPtr, IZelSHTCOutgoingResponsePtr&) {
        throw EZelSHTCReqException(400, "M");
    });
    router.AddRoute("POST", "/boom", [](Routing::IZelSHTCUserPtr, IZelSHTCRequestPtr, IZelSHTCOutgoingResponsePtr&) {
        throw std::runtime_error("x");
    });
    auto req = Impl::TIZelSHTCRequest::Create();
    req->SetResource("/bad");
    IZelSHTCOutgoingResponsePtr rsp = Impl::TIZelSHTCResponse::Create();
    // The request sets no method and still reaches a POST route, so POST is the default. The
    // result is Routed even though the handler threw, because a route was found and the error
    // became its response.
    EXPECT_EQ(router.TryHandle(nullptr, req->AsReadOnly(), rsp), TEZelSHTCRoutingResult::Routed);
    EXPECT_EQ(rsp->GetStatusCode(), 400);
    EXPECT_EQ(rsp->GetHeaders()->Get("x-shtc-error"), "[EZelSHTCReqException] M");
    // An exception without a status of its own becomes 500, while EZelSHTCReqException above
    // carries its 400 through.
    EXPECT_EQ(Serve(router, "POST", "/boom").first, 500);

    // A pre-routing hook that routes by itself: no lookup, status stays 200.
    TIZelSHTCRouter hooked;
    hooked.GetOnPreRouting()->Subscribe([](Routing::IZelSHTCUserPtr, IZelSHTCRequestPtr, IZelSHTCOutgoingResponsePtr&,
                                           TEZelSHTCRoutingResult& result) { result = TEZelSHTCRoutingResult::Routed; });
    // This router has no routes, so an ordinary lookup would have ended in 404.
    EXPECT_EQ(Serve(hooked, "GET", "/nowhere").first, 200);
    // A hook that fails before any result: error response, then 404.
    TIZelSHTCRouter failing;
    failing.GetOnPreRouting()->Subscribe([](Routing::IZelSHTCUserPtr, IZelSHTCRequestPtr, IZelSHTCOutgoingResponsePtr&,
                                            TEZelSHTCRoutingResult&) { throw EZelSHTCException("hook"); });
    auto req2 = Impl::TIZelSHTCRequest::Create();
    IZelSHTCOutgoingResponsePtr rsp2 = Impl::TIZelSHTCResponse::Create();
    failing.AsHandler()(nullptr, req2->AsReadOnly(), rsp2);
    // The 404 replaces any status left by the hook's error, but the error header survives, so the
    // caller can still see why the hook failed.
    EXPECT_EQ(rsp2->GetStatusCode(), 404);
    EXPECT_EQ(rsp2->GetHeaders()->Get("x-shtc-error"), "[EZelSHTCException] hook");
}
