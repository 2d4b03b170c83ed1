/*
 * Checks how a server pushes one request to its users and what it does when a channel fails.
 * Fixture ties a user to the server's lock and gives it a TestChannel, which answers or throws
 * according to its mode. Push then sends a request whose stream already stands past its start, and
 * collects the answers through the callback. The tests compare the count, the answers, the
 * channels left and the warnings logged.
 */
#include <gtest/gtest.h>

#include "ShtcTestSupport.h"
#include "libs/svcframework/shtc/Zel.SHTC.Server.Impl.h"

using namespace Zel::SHTC;
using namespace ShtcTest;
using Server::Impl::TIZelSHTCServerBase;
using Server::Impl::TIZelSHTCServerUserBase;

namespace {

class TestServer final : public TIZelSHTCServerBase {
public:
    using TIZelSHTCServerBase::TIZelSHTCServerBase;
    void Start() override {}
};

// Answers with the content it was pushed, read from where the stream stands;
// or fails as told.
class TestChannel final : public TIZelSHTCServerBase::IZelSHTCPushChannel {
public:
    enum class Mode { Answer, ConnectionError, WriteError };
    explicit TestChannel(Mode mode) : mode(mode) {}
    void SendRequest(TIZelSHTCServerBase::TRZelSHTCPushRequest& req) override {
        // The kind of exception decides the channel's fate: a general error makes the server drop
        // the channel, while EZelSHTCServerPushingException leaves it in place.
        if (mode == Mode::ConnectionError) throw std::runtime_error("connessione persa");
        if (mode == Mode::WriteError) throw EZelSHTCServerPushingException("non scrivibile");
        auto rsp = Impl::TIZelSHTCResponse::Create();
        rsp->SetContent(Text(req.OrigReq->GetContentStream()), "text/plain");
        req.Respond(TRZelSHTCResponse(IZelSHTCResponsePtr(rsp->AsReadOnly())));
    }
    Mode mode;
};

struct Fixture {
    // Declared first so that it is destroyed last, after the server and users that may log to it.
    LogCapture log;
    std::shared_ptr<TestServer> server = std::make_shared<TestServer>(log.Logger(), std::chrono::seconds(30));
    std::vector<Server::IZelSHTCServerUserPtr> users;

    Server::IZelSHTCServerUserPtr AddUser(const std::string& id, TestChannel::Mode mode) {
        auto user = std::make_shared<TIZelSHTCServerUserBase>(id, server->GetLock(), server);
        // Set by hand before the server sees the user, since no shared_ptr to the object exists
        // while its constructor runs.
        user->_self = user;
        server->SetPushChannel(user, std::make_shared<TestChannel>(mode));
        users.push_back(user);
        return user;
    }
    // Pushes "xxHELLO" read from offset 2; the ids that answered and what they got.
    std::pair<std::uint32_t, std::vector<std::string>> Push() {
        auto req = Impl::TIZelSHTCRequest::Create();
        req->SetContent("xxHELLO", "text/plain");
        req->GetContentStream()->GetInstance()->SetPosition(2);
        std::vector<std::string> got;
        // The callback fills a local vector that is returned straight away, so this relies on Push
        // having run the callbacks by the time it returns.
        auto n = server->Push(req->AsReadOnly(), [&](Server::IZelSHTCServerUserPtr user, IZelSHTCRequestPtr,
                                                     TRZelSHTCResponse rsp) {
            got.push_back(user->GetID() + "=" + Text(rsp.GetResponse()->GetContentStream()));
        });
        return {n, got};
    }
};

}  // namespace

TEST(ShtcPush, NoChannelsReachNobody) {
    Fixture f;
    EXPECT_EQ(f.Push().first, 0u);
    auto user = std::make_shared<TIZelSHTCServerUserBase>("u", f.server->GetLock(), f.server);
    user->_self = user;
    // Without a channel there is no answer to hand over, so the null callback is enough here.
    EXPECT_FALSE(user->TryPush(Impl::TIZelSHTCRequest::Create()->AsReadOnly(), nullptr));
}

TEST(ShtcPush, FailingChannelIsDroppedWithWarningOthersServedFromSamePosition) {
    Fixture f;
    f.AddUser("a", TestChannel::Mode::Answer);
    auto broken = f.AddUser("b", TestChannel::Mode::ConnectionError);
    f.AddUser("c", TestChannel::Mode::Answer);
    auto [n, got] = f.Push();
    EXPECT_EQ(n, 2u);
    // "a" reads the stream to its end and "b" fails, yet "c" still gets HELLO: the position must
    // go back to 2 before each user. Otherwise "c" would receive an empty text.
    EXPECT_EQ(got, (std::vector<std::string>{"a=HELLO", "c=HELLO"}));
    EXPECT_EQ(f.log.Count(Zel::Logging::ZelLogWarn, "Chiusura connessione IoF verso \"b\""), 1);
    EXPECT_EQ(f.server->GetPushChannel(broken), nullptr);
    EXPECT_EQ(f.Push().first, 2u);
    // The count stays at one after the second push because "b" has no channel any more and is not
    // tried again.
    EXPECT_EQ(f.log.Count(Zel::Logging::ZelLogWarn, "Chiusura connessione IoF"), 1);
}

TEST(ShtcPush, WriteErrorKeepsTheChannelQuietly) {
    Fixture f;
    auto user = f.AddUser("w", TestChannel::Mode::WriteError);
    EXPECT_EQ(f.Push().first, 0u);
    // The push reached nobody, but the channel stays available for the next one.
    EXPECT_NE(f.server->GetPushChannel(user), nullptr);
    EXPECT_EQ(f.log.Count(Zel::Logging::ZelLogWarn, "Chiusura"), 0);
}
