/*
 * Serves SHTC requests that arrive over the pipe and pushes requests back to clients. Create wires
 * up the router, the crypto and the pipe, in that order. Each pipe request is then decoded, tied
 * to a user by its GUID, held at the start gate, routed and answered. A client that sends IOF_OPEN
 * names its window, and the server builds a push channel to it in which the server plays the
 * client's part. Decoding happens before the gate, so a client can be a known user before Start.
 */
#include "libs/svcframework/shtc/Zel.SHTC.Server.OverIPC.Impl.h"

#include <charconv>

#include "libs/svcframework/shtc/Zel.Multitasking._Impl.POSIX.h"
#include "libs/svcframework/shtc/Zel.SHTC.Crypto.Impl.h"
#include "libs/svcframework/shtc/Zel.SHTC.Impl._IPC.POSIX.h"
#include "libs/svcframework/shtc/Zel.SHTC.Impl.h"
#include "libs/svcframework/shtc/Zel.SHTC.Middlewares.Impl.h"

namespace Zel::SHTC::Server::OverIPC::Impl {

namespace {
// A null logger stays null, so logging remains optional throughout.
std::shared_ptr<Logging::IZelLogger> Sub(const std::shared_ptr<Logging::IZelLogger>& log, const char* name) {
    return log ? log->GetSubLogger(name) : nullptr;
}
}  // namespace

// Makes no pipe yet: the pipe's handler needs a weak pointer to a server already owned by a
// shared_ptr, so Create adds it afterwards. The gate starts at 0, which blocks routing until
// Start.
TIZelSHTCServerOverIPC::TIZelSHTCServerOverIPC(std::shared_ptr<Logging::IZelLogger> log)
    : TIZelSHTCServerBase(log, IPC::Impl::TIZelWinPipeClient::DefaultTimeout()),
      _startGate(Core::Impl::TIZelSemaphore::Create(0)),
      _users(Core::Impl::TIZelDict<std::string, std::shared_ptr<TIZelSHTCUserOverIPC>>::Create()) {}

std::shared_ptr<TIZelSHTCServerOverIPC> TIZelSHTCServerOverIPC::Create(std::shared_ptr<Logging::IZelLogger> log,
                                                                       const std::string& socketPath) {
    auto server = std::make_shared<TIZelSHTCServerOverIPC>(log);
    // The server owns the pipe server, whose handler would keep the server alive for ever if it
    // held a strong pointer. The router's handler can use a raw pointer because the server owns
    // the router, and the pipe handler holds the server during each request.
    std::weak_ptr<TIZelSHTCServerOverIPC> weak = server;
    auto* raw = server.get();
    // Route and suite first: the pipe takes requests from the moment it is published.
    server->_router->AddRoute("IOF_OPEN", "/",
                              [raw](Routing::IZelSHTCUserPtr user, IZelSHTCRequestPtr request,
                                    IZelSHTCOutgoingResponsePtr& response) { raw->HandleIoFOpen(user, request, response); });
    // The plain suite works without a real key, hence the null private key. Further suites can be
    // added with RegisterCryptoConf.
    server->RegisterCryptoConf(TRZelSHTCServerCryptoConf::Create(Crypto::Impl::TIZelSHTCCryptoPlainSuite::Create(),
                                                                 Crypto::Impl::TIZelSHTCCryptoNullPrivateKey::Create()));
    server->_pipeServer = IPC::Impl::TIZelWinPipeServer::Create(
        Sub(log, "raw-ipc"), socketPath,
        [weak](const IPC::TGUID& guid, TZelStreamRC request, TZelStreamRC reply) {
            // Held until the request is answered, so the server cannot be destroyed halfway
            // through it.
            auto self = weak.lock();
            if (!self) throw EZelSHTCServerException("Server SHTC non più disponibile.");
            self->HandlePipeRequest(guid, request, reply);
        });
    return server;
}

TIZelSHTCServerOverIPC::~TIZelSHTCServerOverIPC() {
    // Requests still waiting for Start are let through to an empty server.
    _startGate->V(1);
}

// One permit is enough for all requests, since each one gives it back. A second call only adds
// another permit.
void TIZelSHTCServerOverIPC::Start() { _startGate->V(1); }

// Null when the GUID has not yet sent a readable request.
std::shared_ptr<IZelSHTCUserOverIPC> TIZelSHTCServerOverIPC::FindUser(const IPC::TGUID& guid) const {
    Core::TRZelLock lock(_cs);
    return _users->GetValueOrDefault(guid.ToString());
}

std::size_t TIZelSHTCServerOverIPC::UserCount() const {
    Core::TRZelLock lock(_cs);
    return _users->Count();
}

void TIZelSHTCServerOverIPC::HandlePipeRequest(const IPC::TGUID& guid, const TZelStreamRC& requestStream,
                                               const TZelStreamRC& replyStream) {
    IZelSHTCOutgoingResponsePtr response = SHTC::Impl::TIZelSHTCResponse::Create();
    auto& reply = *replyStream->GetInstance();
    // ReadRequest fills this by reference. When it throws, whatever was filled in so far decides
    // below whether an encoded error can be sent.
    Routing::TRZelSHTCUserCryptoConf clientCrypto;
    IZelSHTCRequestPtr request;
    std::shared_ptr<TIZelSHTCUserOverIPC> user;
    try {
        request = _mw->ReadRequest(*requestStream->GetInstance(), clientCrypto);
        // Covers both lookup and insertion, so two first requests from one GUID cannot create two
        // users. It ends with the try block, before the gate: waiting there with the lock held
        // would block every other request.
        Core::TRZelLock lock(_cs);
        const std::string key = guid.ToString();
        if (!_users->TryGetValue(key, user)) {
            user = std::make_shared<TIZelSHTCUserOverIPC>(key, _cs, shared_from_this(), guid);
            // Without this the user's TryPush would return false, as it could not name itself as
            // addressee.
            user->_self = user;
            _users->Add(key, user);
        }
        // Done for known users too, so a client may change its suite or key between requests.
        user->UpdCryptoConf(clientCrypto, _mw->GetCryptoConfigs()->Get(clientCrypto._suite->GetSuiteID()));
    } catch (const std::exception& ex) {
        // Answered, so the client does not wait out its time-out: an error
        // response when the suite is known, else the protocol's refusal.
        auto log = GetLogger();
        if (log) log->LogWarning("Richiesta SHTC non leggibile: %s", {Core::DescribeException(ex, true)});
        reply.SetSize(0);
        if (clientCrypto._suite && clientCrypto._key) {
            try {
                _mw->WriteResponse(nullptr, SHTC::Impl::TIZelSHTCResponse::Create(ex)->AsReadOnly(), reply,
                                   clientCrypto);
                return;
            } catch (...) {
                // Drops a half-written error response, so the refusal stands alone in the reply.
                reply.SetSize(0);
            }
        }
        const std::uint8_t refusal[8] = {0x54, 0x7D, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00};
        reply.WriteBuffer(refusal, sizeof refusal);
        return;
    }
    // Takes the permit and returns it at once. Before Start the count is 0 and requests wait here;
    // afterwards each takes it from 1 to 0 and back to 1, letting the next one through.
    _startGate->P();
    _startGate->V(1);
    // A handshake has no request: nothing is routed, and WriteResponse gets null for both request
    // and response.
    if (request) {
        Routing::IZelSHTCUserPtr routed = user;
        _router->AsHandler()(routed, request, response);
    }
    try {
        _mw->WriteResponse(request, request ? response->AsReadOnly() : nullptr, reply, clientCrypto);
    } catch (const std::exception& ex) {
        // The failed attempt may have left part of a response behind, so the reply is emptied and
        // rewound before the error is written. If that write throws as well, the exception goes to
        // the pipe server.
        reply.SetSize(0);
        reply.SetPosition(0);
        _mw->WriteResponse(request, SHTC::Impl::TIZelSHTCResponse::Create(ex)->AsReadOnly(), reply, clientCrypto);
    }
}

// Runs as the router's handler for IOF_OPEN on "/", so its exceptions become the response. On
// success the response is left as it came.
void TIZelSHTCServerOverIPC::HandleIoFOpen(const Routing::IZelSHTCUserPtr& user, const IZelSHTCRequestPtr& request,
                                           IZelSHTCOutgoingResponsePtr&) {
    std::string text = request->GetParams()->GetValueOrDefault("native-path", "");
    std::int64_t nativePath = 0;
    // The whole text must be a number: "1234" passes, while "1234x" stops early and a value too
    // large for 64 bits sets ec. Both are refused, as is an empty text.
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), nativePath);
    if (text.empty() || ec != std::errc() || end != text.data() + text.size())
        throw EZelSHTCReqException(400, "Parametro \"native-path\" non specificato.");
    auto ipcUser = std::dynamic_pointer_cast<IZelSHTCUserOverIPC>(user);
    if (!ipcUser) throw EZelSHTCServerException("Utente SHTC non collegato tramite pipe.");
    // Accepts 1 to 2147483647. "2147483648" parses as a 64-bit number but is refused here, as are
    // 0 and negative values.
    if (nativePath <= 0 || nativePath > 0x7FFFFFFF)
        throw EZelSHTCReqException(400, "Parametro \"native-path\" non specificato.");
    auto channel = std::make_shared<TIZelSHTCPushChannelOverIPC>(Sub(_mw->GetLogger(), "IoF"), ipcUser, nativePath);
    SetPushChannel(ipcUser, channel);
}

TIZelSHTCServerOverIPC::TIZelSHTCPushChannelOverIPC::TIZelSHTCPushChannelOverIPC(
    std::shared_ptr<Logging::IZelLogger> log, const IZelSHTCServerUserPtr& user, IPC::TZelNativePath nativePipePath) {
    // Roles are swapped for a push: the server's own suite and keys become the client side, and
    // the client's public key the receiver's. Both are copied now, so a later change of the user's
    // crypto does not reach this channel until IOF_OPEN is sent again.
    auto serverConf = user->GetServerCryptoConf();
    auto clientConf = user->GetCryptoConf();
    _mw = Client::Impl::TIZelSHTCClientMiddleware::Create(log, serverConf._suite, serverConf._keys);
    _pipe = IPC::Impl::TIZelWinPipeClient::Create(Sub(log, "raw-ipc"), nativePipePath);
    _key = clientConf._key;
}

// The two phases fail differently. An error while encoding is wrapped, which keeps the channel; an
// error while sending or reading the reply passes through, and PushToUser then removes the
// channel.
void TIZelSHTCServerOverIPC::TIZelSHTCPushChannelOverIPC::SendRequest(TRZelSHTCPushRequest& req) {
    auto stream = SHTC::Impl::NewMemoryStreamRC();
    try {
        _mw->WriteRequest(req.OrigReq, *stream->GetInstance(), _key, true);
        // Writing left the position at the end; the pipe must read from the first byte.
        stream->GetInstance()->SetPosition(0);
    } catch (const std::exception& ex) {
        throw EZelSHTCServerPushingException("Errore durante la formulazione della richiesta: %s", {ex.what()},
                                             std::current_exception());
    }
    // The push request's own time-out (the server's push time-out, 30 s by default).
    auto timeout = req.Timeout.count() > 0 ? req.Timeout : _pipe->GetDefaultTimeout();
    auto replyStream = _pipe->Send(stream, timeout);
    Crypto::IZelSHTCCryptoPublicKeyPtr key;
    auto response = _mw->ReadResponse(req.OrigReq, *replyStream->GetInstance(), key, req.ResponseStream);
    // Runs the push callback before SendRequest returns.
    req.Respond(TRZelSHTCResponse(response));
}

}  // namespace Zel::SHTC::Server::OverIPC::Impl
