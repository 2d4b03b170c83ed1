/*
 * Delivers pushes to connected users and keeps each user's crypto state consistent. A push goes
 * from Push or TryPush to PushToUser, which looks up the user's channel, sends on it and turns a
 * failure into false. The lock guards the channel table, the time-out and the crypto records, but
 * is not held while a channel sends. A user's own TryPush goes back through its owning server, so
 * both ways end in the same delivery code.
 */
#include "libs/svcframework/shtc/Zel.SHTC.Server.Impl.h"

#include "libs/svcframework/shtc/Zel.SHTC.Middlewares.Impl.h"
#include "libs/svcframework/shtc/Zel.SHTC.Routing.Impl.h"

namespace Zel::SHTC::Server::Impl {

// With no middleware given, a default one is built around the log. With one given, the log passed
// here goes unused and GetLogger returns the middleware's.
TIZelSHTCServerBase::TIZelSHTCServerBase(std::shared_ptr<Logging::IZelLogger> log,
                                         std::chrono::milliseconds pushTimeout, IZelSHTCServerMiddlewarePtr mw)
    : _cs(Core::Impl::TIZelCriticalSection::Create()),
      _router(Routing::Impl::TIZelSHTCRouter::Create()),
      _pushChannels(Core::Impl::TIZelDict<IZelSHTCServerUserPtr, IZelSHTCPushChannelPtr>::Create()),
      _pushTimeout(pushTimeout),
      _mw(mw ? std::move(mw) : TIZelSHTCServerMiddleware::Create(std::move(log))) {}

std::chrono::milliseconds TIZelSHTCServerBase::GetPushTimeout() const {
    Core::TRZelLock lock(_cs);
    return _pushTimeout;
}

void TIZelSHTCServerBase::SetPushTimeout(std::chrono::milliseconds value) {
    Core::TRZelLock lock(_cs);
    _pushTimeout = value;
}

// Replaces the user's earlier channel, if there was one, so a client that opens its window again
// gets pushes on the new one.
void TIZelSHTCServerBase::SetPushChannel(const IZelSHTCServerUserPtr& user, IZelSHTCPushChannelPtr channel) {
    Core::TRZelLock lock(_cs);
    _pushChannels->AddOrSetValue(user, std::move(channel));
}

TIZelSHTCServerBase::IZelSHTCPushChannelPtr TIZelSHTCServerBase::GetPushChannel(
    const IZelSHTCServerUserPtr& user) const {
    Core::TRZelLock lock(_cs);
    return _pushChannels->GetValueOrDefault(user);
}

std::uint32_t TIZelSHTCServerBase::Push(const IZelSHTCRequestPtr& req, TZelSHTCPushCallback onResponse,
                                        std::chrono::milliseconds timeout, TZelStreamRC rspStream) {
    // Copied under the lock, then sent without it, because a send may block for its whole
    // time-out. PushToUser looks the channel up again, so a user whose channel has gone since the
    // copy is not counted.
    std::vector<std::pair<IZelSHTCServerUserPtr, IZelSHTCPushChannelPtr>> pairs;
    {
        Core::TRZelLock lock(_cs);
        pairs = _pushChannels->ToArray();
    }
    auto* content = req->GetContentStream() ? req->GetContentStream()->GetInstance() : nullptr;
    // Sending reads the body and moves its position. With a body starting at 10, each user's send
    // must start again at 10, or the second user would get only what the first left.
    const std::int64_t position = content ? content->GetPosition() : 0;
    // One record serves the whole round; only the addressee changes. Sends run one after another,
    // each with the full time-out: 3 silent users at 30 s can take about 90 s.
    auto push = TRZelSHTCPushRequest::Create(nullptr, req, std::move(onResponse), std::move(rspStream), timeout);
    std::uint32_t count = 0;
    for (const auto& pair : pairs) {
        push.OrigUser = pair.first;
        if (content) content->SetPosition(position);
        if (PushToUser(push)) ++count;
    }
    return count;
}

bool TIZelSHTCServerBase::TryPush(const IZelSHTCServerUserPtr& user, const IZelSHTCRequestPtr& req,
                                  TZelSHTCPushCallback onResponse, std::chrono::milliseconds timeout,
                                  TZelStreamRC rspStream) {
    auto push = TRZelSHTCPushRequest::Create(user, req, std::move(onResponse), std::move(rspStream), timeout);
    return PushToUser(push);
}

bool TIZelSHTCServerBase::PushToUser(TRZelSHTCPushRequest& req) {
    // The local pointer keeps the channel alive during the send, even if another thread replaces
    // it in the table.
    auto channel = GetPushChannel(req.OrigUser);
    if (!channel) return false;
    try {
        channel->SendRequest(req);
        return true;
    } catch (const EZelSHTCServerPushingException&) {
        // Only the writing of this request failed, so the channel stays registered for later
        // pushes.
        return false;
    } catch (const std::exception& ex) {
        if (auto log = GetLogger())
            log->LogWarning("Chiusura connessione IoF verso \"%s\": %s",
                            {req.OrigUser->GetID(), Core::DescribeException(ex, true)});
        Core::TRZelLock lock(_cs);
        // Only the channel that failed: a new IOF_OPEN may have replaced it.
        IZelSHTCPushChannelPtr current;
        if (_pushChannels->TryGetValue(req.OrigUser, current) && current == channel) _pushChannels->Remove(req.OrigUser);
        return false;
    }
}

Routing::TRZelSHTCUserCryptoConf TIZelSHTCServerUserBase::GetCryptoConf() const {
    Core::TRZelLock lock(_cs);
    return _cryptoConf;
}

TRZelSHTCServerCryptoConf TIZelSHTCServerUserBase::GetServerCryptoConf() const {
    Core::TRZelLock lock(_cs);
    return _serverCryptoConf;
}

// Sets both halves under one lock. The pipe server calls this while already holding the same
// section, so the section must let its owning thread enter again.
void TIZelSHTCServerUserBase::UpdCryptoConf(const Routing::TRZelSHTCUserCryptoConf& clientConf,
                                            const TRZelSHTCServerCryptoConf& serverConf) {
    Core::TRZelLock lock(_cs);
    _cryptoConf = clientConf;
    _serverCryptoConf = serverConf;
}

bool TIZelSHTCServerUserBase::TryPush(const IZelSHTCRequestPtr& req,
                                      Core::CZelProc<IZelSHTCServerUserPtr, IZelSHTCRequestPtr, TRZelSHTCResponse> onRsp,
                                      TZelStreamRC) {
    // Both are weak references: no push is possible once the server is gone or when _self was
    // never set.
    auto owner = GetOwner();
    auto self = _self.lock();
    if (!owner || !self) return false;
    return owner->TryPush(self, req, std::move(onRsp), owner->GetPushTimeout(), nullptr);
}

}  // namespace Zel::SHTC::Server::Impl
