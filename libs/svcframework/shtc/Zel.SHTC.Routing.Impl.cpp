/*
 * Maps a request's resource and method to a handler and runs it between two sets of hooks.
 * AddRoute files handlers by upper-case method under a normalized key, exact or ending in a slash
 * for a trailing star, and refuses keys that would overlap. TryHandle relies on this: at most one
 * prefix can match a resource, so the order of registration does not matter. AsHandler wraps
 * TryHandle as a plain handler and turns its result into a status code.
 */
#include "libs/svcframework/shtc/Zel.SHTC.Routing.Impl.h"

#include <algorithm>

#include "libs/svcframework/shtc/Zel.SHTC.Impl.h"

namespace Zel::SHTC::Routing::Impl {

namespace {

bool StartsWith(const std::string& text, const std::string& prefix) {
    return text.size() >= prefix.size() && text.compare(0, prefix.size(), prefix) == 0;
}

// Strips slashes at both ends and leaves inner ones; a path of slashes alone gives an empty text.
std::string TrimSlashes(const std::string& path) {
    auto first = path.find_first_not_of('/');
    if (first == std::string::npos) return {};
    auto last = path.find_last_not_of('/');
    return path.substr(first, last - first + 1);
}

// Changes ASCII letters alone, so the result does not depend on the locale.
std::string UpperInvariant(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c); });
    return text;
}

}  // namespace

TIZelSHTCRouter::TIZelSHTCRouter()
    : _specRoutes(Core::Impl::TIZelDict<std::string, std::shared_ptr<MethodTable>>::Create()),
      _globRoutes(Core::Impl::TIZelDict<std::string, std::shared_ptr<MethodTable>>::Create()),
      _onPreRoute(Core::Impl::TIZelEvent<TZelSHTCRoutingHook>::Create()),
      _onPostRoute(Core::Impl::TIZelEvent<TZelSHTCRoutingHook>::Create()) {}

// "api/", "/api" and "//api//" all give "/api", and an empty path gives "/".
std::string TIZelSHTCRouter::ExactKey(const std::string& path) { return "/" + TrimSlashes(path); }

std::string TIZelSHTCRouter::PrefixKey(const std::string& path) {
    std::string key = "/" + TrimSlashes(path.substr(0, path.size() - 1)) + "/";
    return key == "//" ? "/" : key;
}

void TIZelSHTCRouter::AddRoute(const std::string& method, const std::string& resourcePrefix,
                               TZelSHTCRouteHandler handler) {
    const std::string m = UpperInvariant(method);
    std::string display = m == "*" ? "" : m + " ";
    std::shared_ptr<MethodTable> table;
    if (!resourcePrefix.empty() && resourcePrefix.back() == '*') {
        const std::string k = PrefixKey(resourcePrefix);
        display += k + "*";
        // A known key passed the collision checks when it was first added, so a further method
        // just joins its table.
        if (!_globRoutes->TryGetValue(k, table)) {
            for (const auto& e : _specRoutes->Keys())
                if (StartsWith(e + "/", k))
                    throw EZelSHTCRoutingException(
                        "Impossibile registrare la route \"%s\" poiché colliderebbe con \"%s\"", {display, e});
            for (const auto& g : _globRoutes->Keys())
                if (StartsWith(k, g) || StartsWith(g, k))
                    throw EZelSHTCRoutingException(
                        "Impossibile registrare la route \"%s\" poiché colliderebbe con \"%s*\"", {display, g});
            table = Core::Impl::TIZelDict<std::string, TZelSHTCRouteHandler>::Create();
            _globRoutes->Add(k, table);
        }
    } else {
        const std::string e = ExactKey(resourcePrefix);
        display += e;
        if (!_specRoutes->TryGetValue(e, table)) {
            for (const auto& g : _globRoutes->Keys())
                if (StartsWith(e + "/", g))
                    throw EZelSHTCRoutingException(
                        "Impossibile registrare la route \"%s\" poiché colliderebbe con \"%s*\"", {display, g});
            table = Core::Impl::TIZelDict<std::string, TZelSHTCRouteHandler>::Create();
            _specRoutes->Add(e, table);
        }
    }
    // Reached for new and known keys alike. "*" is a method key of its own, so it can stand beside
    // GET on the same route.
    if (table->ContainsKey(m))
        throw EZelSHTCRoutingException("Non è possibile assegnare un altro handler per la route \"%s\".", {display});
    table->Add(m, std::move(handler));
}

// Hooks receive response and result by reference and may change both. An exception from a hook or
// handler becomes the response and is not passed on, and the post-route hooks are skipped when it
// comes before them.
TEZelSHTCRoutingResult TIZelSHTCRouter::TryHandle(const IZelSHTCUserPtr& user, const IZelSHTCRequestPtr& request,
                                                  IZelSHTCOutgoingResponsePtr& response) {
    auto result = TEZelSHTCRoutingResult::ResourceNotRouted;
    auto fire = [&](TZelSHTCRoutingEvent& event) {
        event.Fire([&](const TZelSHTCRoutingHook& hook) { hook(user, request, response, result); });
    };
    try {
        fire(*_onPreRoute);
        // A pre-route hook that sets Routed has dealt with the request itself. Any other result it
        // sets is replaced by the lookup below.
        if (result != TEZelSHTCRoutingResult::Routed) {
            const std::string r = request->GetResource();
            std::shared_ptr<MethodTable> table;
            // Exact keys have no trailing slash except the root, so the first lookup serves an
            // empty resource, which becomes "/".
            if (!_specRoutes->TryGetValue(r + "/", table) && !_specRoutes->TryGetValue(r, table)) {
                for (std::size_t i = 0, n = _globRoutes->Count(); i < n; ++i) {
                    const auto& pair = _globRoutes->PairAt(i);
                    if (StartsWith(r, pair.first)) {
                        table = pair.second;
                        break;
                    }
                }
            }
            if (!table) {
                result = TEZelSHTCRoutingResult::ResourceNotRouted;
            } else {
                TZelSHTCRouteHandler handler;
                // A handler for the request's own method goes before the "*" one.
                if (table->TryGetValue(request->GetMethod(), handler) || table->TryGetValue("*", handler)) {
                    // Set before the call, so that if the handler throws, the result is already
                    // Routed and AsHandler keeps the status of the exception's response.
                    result = TEZelSHTCRoutingResult::Routed;
                    handler(user, request, response);
                    result = TEZelSHTCRoutingResult::Routed;
                } else {
                    result = TEZelSHTCRoutingResult::MethodNotRouted;
                }
            }
        }
        fire(*_onPostRoute);
    } catch (const std::exception& ex) {
        response = SHTC::Impl::TIZelSHTCResponse::Create(ex);
    }
    return result;
}

// The handler holds a bare pointer to this router, which must outlive it, and expects a non-null
// response.
TZelSHTCRouteHandler TIZelSHTCRouter::AsHandler() {
    return [this](IZelSHTCUserPtr user, IZelSHTCRequestPtr request, IZelSHTCOutgoingResponsePtr& response) {
        // Set before routing, so a handler can still choose another status; the 404 and 405 below
        // are set afterwards and replace it.
        response->SetStatusCode(200);
        switch (TryHandle(user, request, response)) {
            case TEZelSHTCRoutingResult::ResourceNotRouted: response->SetStatusCode(404); break;
            case TEZelSHTCRoutingResult::MethodNotRouted: response->SetStatusCode(405); break;
            case TEZelSHTCRoutingResult::Routed: break;
        }
    };
}

}  // namespace Zel::SHTC::Routing::Impl
