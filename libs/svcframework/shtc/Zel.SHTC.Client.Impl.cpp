/*
 * Sends SHTC requests over an IPC pipe and answers requests that arrive the other way through the
 * same pipe object. An outgoing request is serialised by the client middleware with the current
 * server key, carried by the pipe, and its reply decoded by the same middleware, which may also
 * yield a new server key. Incoming requests go through a separate server middleware and router
 * held by the base class. The server key is the state shared between calls and is read and
 * replaced under one lock. The pipe is attached after construction, so clients have to come from
 * the factory functions.
 */
#include "libs/svcframework/shtc/Zel.SHTC.Client.Impl.h"

#include <cstring>

#include "libs/svcframework/shtc/Zel.SHTC.Crypto.Impl.h"
#include "libs/svcframework/shtc/Zel.SHTC.Impl._IPC.POSIX.h"
#include "libs/svcframework/shtc/Zel.SHTC.Impl.h"
#include "libs/svcframework/shtc/Zel.SHTC.Middlewares.Impl.h"
#include "libs/svcframework/shtc/Zel.SHTC.Routing.Impl.h"

namespace Zel::SHTC::Client::Impl {

// The parameter is moved into _mw first, so the logger is taken from _mw and not from the emptied
// parameter. This relies on _mw being declared before _iofMw in the class.
TIZelSHTCClientBase::TIZelSHTCClientBase(IZelSHTCClientMiddlewarePtr middleware, Crypto::IZelSHTCCryptoPublicKeyPtr key)
    : _lock(Core::Impl::TIZelCriticalSection::Create()),
      _mw(std::move(middleware)),
      _iofMw(Server::Impl::TIZelSHTCServerMiddleware::Create(_mw->GetLogger() ? _mw->GetLogger()->GetSubLogger("IoF")
                                                                              : nullptr)),
      _iofRouter(Routing::Impl::TIZelSHTCRouter::Create()),
      _serverKey(std::move(key)),
      _onKeyChanging(Core::Impl::TIZelEvent<Core::CZelProc<Crypto::IZelSHTCCryptoPublicKeyPtr>>::Create()) {}

// The pointer is copied under the lock, so the caller's key stays alive even if another thread
// replaces it right after.
Crypto::IZelSHTCCryptoPublicKeyPtr TIZelSHTCClientBase::GetCryptoServerKey() const {
    Core::TRZelLock lock(_lock);
    return _serverKey;
}

// Fetches the key with a handshake, a request written with neither request object nor key. No lock
// is held during the exchange, so two first callers may both do it; if they get equal keys, the
// second store changes nothing.
void TIZelSHTCClientBase::EnsureServerKey() {
    if (GetCryptoServerKey()) return;
    auto handshake = SHTC::Impl::NewMemoryStreamRC();
    _mw->WriteRequest(nullptr, *handshake->GetInstance(), nullptr, true);
    handshake->GetInstance()->SetPosition(0);
    auto reply = Exchange(handshake);
    Crypto::IZelSHTCCryptoPublicKeyPtr key;
    // A handshake reply must carry a key and no response, so a non-null response here is an error.
    if (_mw->ReadResponse(nullptr, *reply->GetInstance(), key))
        throw EZelSHTCException("Prevista risposta di handshake nulla");
    SetCryptoServerKey(key);
}

// Replaces the key only if the change handlers agree; when Fire returns false the old key stays
// and the call throws. The lock is held throughout, so other threads see either the old key or the
// accepted one.
void TIZelSHTCClientBase::SetCryptoServerKey(const Crypto::IZelSHTCCryptoPublicKeyPtr& key) {
    Core::TRZelLock lock(_lock);
    // Equal bytes count as the same key even in different objects, and the handlers are not asked.
    // Two 32-byte keys are compared byte by byte, 32 against 0 bytes differ by length, and two
    // empty keys match without memcmp. A null on either side goes to the handlers.
    if (_serverKey && key && _serverKey->GetLength() == key->GetLength() &&
        (key->GetLength() == 0 ||
         std::memcmp(_serverKey->GetPayload().data(), key->GetPayload().data(), key->GetLength()) == 0))
        return;
    if (!_onKeyChanging->Fire([&](const Core::CZelProc<Crypto::IZelSHTCCryptoPublicKeyPtr>& h) { h(key); }))
        throw EZelSHTCCryptoException("Modifica non autorizzata della chiave pubblica del server.");
    _serverKey = key;
}

std::shared_ptr<TIZelSHTCClientOverIPC> TIZelSHTCClientOverIPC::Create(std::shared_ptr<Logging::IZelLogger> log,
                                                                       const std::string& socketPath) {
    return Make(log, [&](IPC::TZelPipeRequestHandler iof) {
        return IPC::Impl::TIZelWinPipeClient::Create(log ? log->GetSubLogger("raw-ipc") : nullptr, socketPath, iof);
    });
}

std::shared_ptr<TIZelSHTCClientOverIPC> TIZelSHTCClientOverIPC::Create(std::shared_ptr<Logging::IZelLogger> log,
                                                                       IPC::TZelNativePath nativePath) {
    return Make(log, [&](IPC::TZelPipeRequestHandler iof) {
        return IPC::Impl::TIZelWinPipeClient::Create(log ? log->GetSubLogger("raw-ipc") : nullptr, nativePath, iof);
    });
}

// The pipe needs a handler and the handler needs the client, so the client is built first and gets
// its pipe afterwards.
std::shared_ptr<TIZelSHTCClientOverIPC> TIZelSHTCClientOverIPC::Make(
    std::shared_ptr<Logging::IZelLogger> log,
    const std::function<IPC::IZelPipeClientPtr(IPC::TZelPipeRequestHandler)>& makePipe) {
    auto suite = Crypto::Impl::TIZelSHTCCryptoPlainSuite::Create();
    auto keys = suite->GenerateKeys();
    auto mw = TIZelSHTCClientMiddleware::Create(log, suite, keys);
    auto client = std::make_shared<TIZelSHTCClientOverIPC>(log, mw, suite, keys);
    // The client owns the pipe, so a strong pointer in the pipe's handler could form a cycle that
    // keeps both alive.
    std::weak_ptr<TIZelSHTCClientOverIPC> weak = client;
    client->_pipe = makePipe([weak](const IPC::TGUID& guid, TZelStreamRC request, TZelStreamRC reply) {
        auto self = weak.lock();
        if (!self) throw EZelSHTCClientException("Client SHTC non più disponibile.");
        self->HandleIoFRequest(guid, request, reply);
    });
    client->_timeout = client->_pipe->GetDefaultTimeout();
    return client;
}

TIZelSHTCClientOverIPC::TIZelSHTCClientOverIPC(std::shared_ptr<Logging::IZelLogger>, IZelSHTCClientMiddlewarePtr mw,
                                               Crypto::IZelSHTCCryptoSuitePtr suite,
                                               Crypto::IZelSHTCCryptoPrivateKeyPtr keys)
    : TIZelSHTCClientBase(mw, keys->GetPublicCounterpart()) {
    // The same key pair serves both directions: its public half is the initial server key, so
    // EnsureServerKey does no handshake while that is non-null, and the full pair decodes incoming
    // requests here.
    _iofMw->RegisterCryptoConf(Server::TRZelSHTCServerCryptoConf::Create(suite, keys));
}

// Used for the handshake, which therefore runs on the pipe's default timeout and not on the one
// given by the caller of Send.
TZelStreamRC TIZelSHTCClientOverIPC::Exchange(TZelStreamRC request) {
    return _pipe->Send(std::move(request), _pipe->GetDefaultTimeout());
}

// Shared first half of Send and SendAsync. The timeout is only logged here; the pipe call that
// follows applies it.
TZelStreamRC TIZelSHTCClientOverIPC::WriteRequest(const IZelSHTCRequestPtr& req, std::chrono::milliseconds timeout) {
    EnsureServerKey();
    auto stream = SHTC::Impl::NewMemoryStreamRC();
    _mw->WriteRequest(req, *stream->GetInstance(), GetCryptoServerKey(), true);
    if (auto log = GetLogger()) log->LogDebug("Timeout richiesta dopo %dms", {std::int64_t(timeout.count())});
    stream->GetInstance()->SetPosition(0);
    return stream;
}

IZelSHTCResponsePtr TIZelSHTCClientOverIPC::ReadReply(const IZelSHTCRequestPtr& req, const TZelStreamRC& reply) {
    Crypto::IZelSHTCCryptoPublicKeyPtr key;
    auto response = _mw->ReadResponse(req, *reply->GetInstance(), key);
    // The key is stored before the response is checked, so a reply without a response can still
    // change the key before this throws.
    SetCryptoServerKey(key);
    if (!response) throw EZelSHTCException("Risposta SHTC non pervenuta");
    return response;
}

Core::TRZelAsync TIZelSHTCClientOverIPC::SendAsync(const IZelSHTCRequestPtr& req, TZelSHTCResponseCallback onRsp,
                                                   std::chrono::milliseconds timeout) {
    // Prepared on the caller's thread, so a failure here is thrown from SendAsync itself and does
    // not reach the callback.
    auto stream = WriteRequest(req, timeout);
    // Captured by the callback to keep the client alive while the reply is pending.
    auto self = shared_from_this();
    return _pipe->SendAsync(
        stream,
        [self, req, onRsp](TZelStreamRC reply, std::exception_ptr error) {
            if (error) {
                onRsp(req, TRZelSHTCResponse(error));
                return;
            }
            try {
                onRsp(req, TRZelSHTCResponse(self->ReadReply(req, reply)));
            } catch (...) {
                onRsp(req, TRZelSHTCResponse(std::current_exception()));
            }
        },
        timeout);
}

// The same outcome as SendAsync and a wait, on the caller's thread.
IZelSHTCResponsePtr TIZelSHTCClientOverIPC::Send(const IZelSHTCRequestPtr& req, std::chrono::milliseconds timeout) {
    auto stream = WriteRequest(req, timeout);
    return ReadReply(req, _pipe->Send(stream, timeout));
}

void TIZelSHTCClientOverIPC::OpenIoF(std::chrono::milliseconds timeout) {
    auto request = SHTC::Impl::TIZelSHTCRequest::Create();
    request->SetResource("/");
    request->SetMethod("IOF_OPEN");
    // The pipe's IoF handle travels as decimal text, so 1234 is sent as "1234".
    request->GetParamsW()->AddOrSetValue("native-path", std::to_string(_pipe->GetIoF()));
    auto response = Send(request->AsReadOnly(), timeout);
    // Only 200 is accepted; another success code such as 204 throws as well.
    if (response->GetStatusCode() != 200)
        throw EZelSHTCClientException("Errore %d durante l'apertura del canale IoF.", {int(response->GetStatusCode())});
}

void TIZelSHTCClientOverIPC::HandleIoFRequest(const IPC::TGUID&, const TZelStreamRC& requestStream,
                                              const TZelStreamRC& replyStream) {
    Routing::TRZelSHTCUserCryptoConf pusher;
    auto request = _iofMw->ReadRequest(*requestStream->GetInstance(), pusher);
    IZelSHTCOutgoingResponsePtr response = SHTC::Impl::TIZelSHTCResponse::Create();
    // A null request skips the router and is answered with a null response, while pusher still
    // carries what ReadRequest put in it to WriteResponse.
    if (request) _iofRouter->AsHandler()(nullptr, request, response);
    _iofMw->WriteResponse(request, request ? response->AsReadOnly() : nullptr, *replyStream->GetInstance(), pusher);
}

}  // namespace Zel::SHTC::Client::Impl
