#pragma once
// The user service's extension and builder, as far as its SHTC server and
// local clients go: local clients of its own server, the "PROBE" "/" answer
// with version and address, and the fan-out of module notifications. The
// user service completes these classes.
#include <functional>
#include <memory>
#include <string>

#include "libs/svcframework/shtc/Zel.SHTC.Client.h"
#include "libs/svcframework/shtc/Zel.SHTC.Server.h"
#include "libs/svcframework/shtc/ZelSvc.API.h"

namespace ZelSvc::Impl {

using TZelNotificationHandler = Zel::Core::CZelProc<API::IZelSvcNotificationPtr>;
using TZelNotificationEvent = Zel::Core::IZelEvent<TZelNotificationHandler>;

class TIZelSvc {
public:
    // "%s/%s @ %s": title, version, build.
    std::string _ver;
    // Empty with "local", "localhost" with "server", the "client" value otherwise.
    std::string _serverAddr;
    std::function<Zel::SHTC::Client::IZelSHTCClientPtr()> _localShtcClientFactory;
    std::shared_ptr<TZelNotificationEvent> _onNotif;

    // A new client at every call.
    Zel::SHTC::Client::IZelSHTCClientPtr LocalClient();
    std::shared_ptr<TZelNotificationEvent> OnNotification() const { return _onNotif; }
};

// The options of the user service that choose its address.
struct TRZelSvcAddressOptions {
    bool Local = false;   // "local"
    bool Server = false;  // "server"
    std::string Client;   // the value of "client"
};

class TIZelSvcBuilder {
public:
    TIZelSvcBuilder();

    // "%s/%s @ %s" over title, version and build.
    static std::string VersionText(const std::string& title, const std::string& version, const std::string& build);
    // Empty with "local", "localhost" with "server", the "client" value otherwise.
    static std::string ServerAddress(const TRZelSvcAddressOptions& options);
    // Sets the extension's version text and address.
    void SetIdentity(const std::string& title, const std::string& version, const std::string& build,
                     const TRZelSvcAddressOptions& options);

    Zel::SHTC::Server::IZelSHTCServerPtr _shtcServer;
    std::shared_ptr<TZelNotificationEvent> _onNotif;
    std::shared_ptr<TIZelSvc> _ext;

    // What the builder's OnPrep binds: the local-client factory.
    void BindLocalClientFactory();
    // What its BeforeRun registers on the server's router: "PROBE" "/".
    void RegisterProbeRoute();

    // A client over the pipe on the server's native path; none for an HTTP
    // server; EZelSvcException "Server non ancora inizializzato." before the
    // server exists.
    Zel::SHTC::Client::IZelSHTCClientPtr CreateLocalClient();
    // "x-zelsvc-ver" and "x-zelsvc-url" on the response.
    void AddVersionHeaders(const Zel::SHTC::Routing::IZelSHTCUserPtr& user, const Zel::SHTC::IZelSHTCRequestPtr& request,
                           Zel::SHTC::IZelSHTCOutgoingResponsePtr& response);
    void InternalNotifier(const API::IZelSvcNotificationPtr& notification);
};

}  // namespace ZelSvc::Impl
