/*
 * Ties the service's extension object to its own SHTC server through closures and one shared
 * event. The builder creates the extension and the event; the extension makes local clients by
 * calling back into the builder. That closure looks up the server at each call, so it may be bound
 * before the server exists, whereas the probe route needs the server already in place. Both
 * closures hold a bare pointer to the builder, which must therefore outlive their use.
 */
#include "libs/svcframework/shtc/ZelSvc.Impl.h"

#include "libs/svcframework/core/Zel.Core.Impl.h"
#include "libs/svcframework/shtc/Zel.SHTC.Client.Impl.h"
#include "libs/svcframework/shtc/Zel.SHTC.Server.OverHTTP.h"
#include "libs/svcframework/shtc/Zel.SHTC.Server.OverIPC.h"

namespace ZelSvc::Impl {

// Null has two causes: no factory is bound yet, or the server speaks HTTP. Callers must check
// before using the result.
Zel::SHTC::Client::IZelSHTCClientPtr TIZelSvc::LocalClient() {
    return _localShtcClientFactory ? _localShtcClientFactory() : nullptr;
}

TIZelSvcBuilder::TIZelSvcBuilder()
    : _onNotif(Zel::Core::Impl::TIZelEvent<TZelNotificationHandler>::Create()), _ext(std::make_shared<TIZelSvc>()) {
    // Both objects hold the same event, so handlers subscribed through the extension are reached
    // by InternalNotifier.
    _ext->_onNotif = _onNotif;
}

std::string TIZelSvcBuilder::VersionText(const std::string& title, const std::string& version,
                                         const std::string& build) {
    return title + "/" + version + " @ " + build;
}

std::string TIZelSvcBuilder::ServerAddress(const TRZelSvcAddressOptions& options) {
    // The order decides: Local wins over Server, and either one makes the Client value irrelevant.
    if (options.Local) return "";
    if (options.Server) return "localhost";
    return options.Client;
}

void TIZelSvcBuilder::SetIdentity(const std::string& title, const std::string& version, const std::string& build,
                                  const TRZelSvcAddressOptions& options) {
    _ext->_ver = VersionText(title, version, build);
    _ext->_serverAddr = ServerAddress(options);
}

void TIZelSvcBuilder::BindLocalClientFactory() {
    _ext->_localShtcClientFactory = [this] { return CreateLocalClient(); };
}

void TIZelSvcBuilder::RegisterProbeRoute() {
    // Dereferences the server at once, but the version and address are read at each request, so a
    // later SetIdentity still takes effect.
    _shtcServer->GetRouter()->AddRoute(
        "PROBE", "/",
        [this](Zel::SHTC::Routing::IZelSHTCUserPtr user, Zel::SHTC::IZelSHTCRequestPtr request,
               Zel::SHTC::IZelSHTCOutgoingResponsePtr& response) { AddVersionHeaders(user, request, response); });
}

Zel::SHTC::Client::IZelSHTCClientPtr TIZelSvcBuilder::CreateLocalClient() {
    std::shared_ptr<Zel::Logging::IZelLogger> log;
    if (_shtcServer && _shtcServer->GetLogger()) log = _shtcServer->GetLogger()->GetSubLogger("local-client");
    // A null server fails both casts and reaches the throw, as does a server of neither kind.
    if (auto ipc = std::dynamic_pointer_cast<Zel::SHTC::Server::OverIPC::IZelSHTCServerOverIPC>(_shtcServer))
        return Zel::SHTC::Client::Impl::TIZelSHTCClientOverIPC::Create(log, ipc->GetNativePath());
    if (std::dynamic_pointer_cast<Zel::SHTC::Server::OverHTTP::IZelSHTCServerOverHTTP>(_shtcServer)) return nullptr;
    throw API::EZelSvcException("Server non ancora inizializzato.");
}

void TIZelSvcBuilder::AddVersionHeaders(const Zel::SHTC::Routing::IZelSHTCUserPtr&,
                                        const Zel::SHTC::IZelSHTCRequestPtr&,
                                        Zel::SHTC::IZelSHTCOutgoingResponsePtr& response) {
    auto headers = response->GetHeadersW();
    headers->AddOrSetValue("x-zelsvc-ver", _ext->_ver);
    headers->AddOrSetValue("x-zelsvc-url", _ext->_serverAddr);
}

void TIZelSvcBuilder::InternalNotifier(const API::IZelSvcNotificationPtr& notification) {
    _onNotif->Fire([&](const TZelNotificationHandler& handler) { handler(notification); });
}

}  // namespace ZelSvc::Impl
