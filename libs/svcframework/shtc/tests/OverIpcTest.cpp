/*
 * Runs a real server and its clients in one process, joined by a pipe. Most requests go through
 * the full client; where a malformed message is needed, the test writes the bytes itself, sends
 * them over a bare pipe client and lets the client middleware read the reply. Each test sets up
 * the runtime directory before it creates a server, and a server answers nothing until it is
 * started. Client and server write to the same captured log, so one capture shows both sides.
 */
#include <gtest/gtest.h>

#include <thread>

#include "ShtcTestSupport.h"
#include "libs/svcframework/shtc/Zel.SHTC.Client.Impl.h"
#include "libs/svcframework/shtc/Zel.SHTC.Crypto.Impl.h"
#include "libs/svcframework/shtc/Zel.SHTC.Middlewares.Impl.h"
#include "libs/svcframework/shtc/Zel.SHTC.Impl._IPC.POSIX.h"
#include "libs/svcframework/shtc/Zel.SHTC.Server.OverIPC.Impl.h"
#include "libs/svcframework/shtc/ZelSvc.Impl.h"

using namespace Zel::SHTC;
using namespace ShtcTest;
using Client::Impl::TIZelSHTCClientOverIPC;
using Server::OverIPC::Impl::TIZelSHTCServerOverIPC;

namespace {

// Returns the server with its route but not started, so that a test can act before Start.
std::shared_ptr<TIZelSHTCServerOverIPC> EchoServer(LogCapture& log) {
    auto server = TIZelSHTCServerOverIPC::Create(log.Logger(), "");
    server->GetRouter()->AddRoute("POST", "/echo",
                                  [](Routing::IZelSHTCUserPtr, IZelSHTCRequestPtr req, IZelSHTCOutgoingResponsePtr& rsp) {
                                      rsp->SetContent(Text(req->GetContentStream()), "text/plain");
                                  });
    return server;
}

IZelSHTCRequestPtr Request(const std::string& method, const std::string& resource, const std::string& body = "") {
    auto req = Impl::TIZelSHTCRequest::Create();
    req->SetMethod(method);
    req->SetResource(resource);
    // Without a body the content is never set, so the request carries no content type either.
    if (!body.empty()) req->SetContent(body, "text/plain");
    return req->AsReadOnly();
}

}  // namespace

TEST(ShtcOverIpc, RequestsWaitForStartAndEachClientIsOneUser) {
    RuntimeDir();
    LogCapture log;
    auto server = EchoServer(log);
    auto a = TIZelSHTCClientOverIPC::Create(log.Logger(), server->GetNativePath());
    auto b = TIZelSHTCClientOverIPC::Create(log.Logger(), server->GetNativePath());
    std::atomic<bool> answered{false};
    // Send blocks until the answer arrives, and the server has not been started, so the call needs
    // a thread of its own.
    std::thread early([&] {
        EXPECT_EQ(Text(a->Send(Request("POST", "/echo", "primo"))->GetContentStream()), "primo");
        answered = true;
    });
    while (server->UserCount() == 0) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // Gives a wrongly early answer time to show up; without the pause the check below could pass
    // by luck.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_FALSE(answered.load());
    // Client b exists already but is not counted: a user is recorded when its first message
    // arrives, not when the client is made.
    EXPECT_EQ(server->UserCount(), 1u);  // read and recorded, not routed
    server->Start();
    // Joined before client a is used again, so the echo check inside the thread is finished by
    // then.
    early.join();
    int keyChanges = 0;
    // Subscribed after the first exchange, so the key learned there is not counted and just a
    // later change would be.
    a->GetOnCryptoServerKeyChanging()->Subscribe([&](Crypto::IZelSHTCCryptoPublicKeyPtr) { ++keyChanges; });
    EXPECT_EQ(a->Send(Request("POST", "/echo", "x"))->GetStatusCode(), 200);
    EXPECT_EQ(keyChanges, 0);  // the same (empty) server key every time
    EXPECT_EQ(b->Send(Request("POST", "/echo", "y"))->GetStatusCode(), 200);
    // Two requests from a and one from b make two users, because the server tells them apart by
    // client GUID.
    EXPECT_EQ(server->UserCount(), 2u);
    EXPECT_NE(server->FindUser(a->GetGUID()), nullptr);
    EXPECT_EQ(server->FindUser(a->GetGUID())->GetID(), a->GetGUID().ToString());

    // A refusal by a handler arrives as an ordinary response with status 400. Send does not throw
    // for it, so callers must look at the status.
    auto noPath = a->Send(Request("IOF_OPEN", "/"));
    EXPECT_EQ(noPath->GetStatusCode(), 400);
    EXPECT_EQ(noPath->GetHeaders()->Get("x-shtc-error"),
              "[EZelSHTCReqException] Parametro \"native-path\" non specificato.");
}

TEST(ShtcOverIpc, UnreadableRequestsAreAnsweredNotLeftToTimeOut) {
    RuntimeDir();
    LogCapture log;
    auto server = EchoServer(log);
    server->Start();
    auto pipe = IPC::Impl::TIZelWinPipeClient::Create(log.Logger(), server->GetNativePath());
    auto suite = Crypto::Impl::TIZelSHTCCryptoPlainSuite::Create();
    auto mw = Client::Impl::TIZelSHTCClientMiddleware::Create(nullptr, suite, suite->GenerateKeys());
    // Three outcomes are possible: an exception when the server refuses the message, a response,
    // or null when the reply carries just the key. The key is an output that these checks do not
    // use.
    auto read = [&](const std::vector<std::uint8_t>& bytes) {
        auto reply = pipe->Send(RCOf(bytes), std::chrono::seconds(5));
        Crypto::IZelSHTCCryptoPublicKeyPtr key;
        return mw->ReadResponse(nullptr, *reply->GetInstance(), key);
    };
    // Unknown suite: the protocol's refusal.
    EXPECT_EQ(MessageOf([&] { read(Bytes({0x54, 0x7C, 0x01, 0x07, 0x00, 0x00})); }),
              "Richiesta SHTC rifiutata dal server di destinazione.");
    // Known suite, broken header: an error response.
    std::string json = R"({"method":"GET"})";
    // The JSON length, 16 here, goes into a single byte followed by 0, so a text written by hand
    // must stay under 256 bytes.
    auto bytes = Bytes({0x54, 0x7C, 0x01, 0x00, 0x00, 0x00, int(json.size()), 0});
    bytes.insert(bytes.end(), json.begin(), json.end());
    bytes.insert(bytes.end(), {0, 0});
    auto rsp = read(bytes);
    // Stops the test here on null, since the next lines dereference the response.
    ASSERT_NE(rsp, nullptr);
    EXPECT_EQ(rsp->GetStatusCode(), 500);
    // The JSON itself is readable but has no resource, so the server can still reply with a proper
    // error that names the missing part.
    EXPECT_EQ(rsp->GetHeaders()->Get("x-shtc-error"),
              "[EZelSHTCException] Violazione del protocollo nella richiesta (percorso risorsa)");
    // A handshake is answered with the key and no response.
    EXPECT_EQ(read(Bytes({0x54, 0x7C, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00})), nullptr);
}

TEST(ShtcOverIpc, LocalClientsOfTheServiceBuilder) {
    RuntimeDir();
    LogCapture log;
    ZelSvc::Impl::TIZelSvcBuilder builder;
    builder.BindLocalClientFactory();
    // Binding succeeded without a server; the failure comes when a client is asked for.
    EXPECT_EQ(MessageOf([&] { builder._ext->LocalClient(); }), "Server non ancora inizializzato.");
    auto server = EchoServer(log);
    server->Start();
    // No new binding is needed, because the factory looks at this field on each call.
    builder._shtcServer = server;
    auto one = builder._ext->LocalClient();
    auto two = builder._ext->LocalClient();
    EXPECT_NE(one, two);
    one->Send(Request("POST", "/echo", "1"));
    two->Send(Request("POST", "/echo", "2"));
    // Each local client has its own identity, so one request from each makes two users.
    EXPECT_EQ(server->UserCount(), 2u);

    std::vector<int> seen;
    builder._onNotif->Subscribe([&](ZelSvc::API::IZelSvcNotificationPtr) { seen.push_back(1); });
    // EZelAbort ends the round quietly: the first handler has run, the third is never reached, and
    // nothing escapes from InternalNotifier.
    builder._onNotif->Subscribe([&](ZelSvc::API::IZelSvcNotificationPtr) { throw Zel::Core::EZelAbort(); });
    builder._onNotif->Subscribe([&](ZelSvc::API::IZelSvcNotificationPtr) { seen.push_back(3); });
    builder.InternalNotifier(nullptr);
    EXPECT_EQ(seen, std::vector<int>{1});

    // Version text and address as the service's options choose them.
    struct Case {
        ZelSvc::Impl::TRZelSvcAddressOptions options;
        const char* address;
    } cases[] = {{{true, false, "pc1"}, ""}, {{false, true, "pc1"}, "localhost"}, {{false, false, "pc1"}, "pc1"}};
    for (const auto& c : cases) {
        builder.SetIdentity("Zelvora Servizio", "6.26", "2026-12-01", c.options);
        EXPECT_EQ(builder._ext->_ver, "Zelvora Servizio/6.26 @ 2026-12-01");
        EXPECT_EQ(builder._ext->_serverAddr, c.address);
    }
}

TEST(ShtcOverIpc, TextThatIsNotUtf8IsAnShtcError) {
    RuntimeDir();
    LogCapture log;
    auto server = EchoServer(log);
    server->Start();
    auto client = TIZelSHTCClientOverIPC::Create(log.Logger(), server->GetNativePath());
    auto withHeader = Impl::TIZelSHTCRequest::Create();
    withHeader->SetResource("/echo");
    // In UTF-8 the byte E8 opens a three-byte sequence, but the text ends right after it.
    withHeader->GetHeadersW()->AddOrSetValue("x-nota", "caff\xE8");
    auto withParam = Impl::TIZelSHTCRequest::Create();
    withParam->SetResource("/echo");
    // The bytes FF and FE occur nowhere in valid UTF-8.
    withParam->GetParamsW()->AddOrSetValue("nome", "\xFF\xFE");
    for (const auto& req : {withHeader->AsReadOnly(), withParam->AsReadOnly()}) {
        try {
            client->Send(req);
            // Records the failure without leaving the loop, so the second request is still tried.
            ADD_FAILURE() << "sent";
        } catch (const EZelSHTCException& ex) {
            EXPECT_EQ(ex.Message(), "Intestazione o parametro SHTC non in UTF-8 valido.");
        }
    }
    // A header that does not decode is refused in SHTC terms, and logged as such.
    auto pipe = IPC::Impl::TIZelWinPipeClient::Create(log.Logger(), server->GetNativePath());
    // The bare pipe is needed because the full client would reject such text before sending it.
    auto suite = Crypto::Impl::TIZelSHTCCryptoPlainSuite::Create();
    auto mw = Client::Impl::TIZelSHTCClientMiddleware::Create(nullptr, suite, suite->GenerateKeys());
    // C3 announces a second byte between 80 and BF, but 28 follows, so the header cannot be
    // decoded as UTF-8.
    std::string json = "{\"resource\":\"/echo\",\"method\":\"POST\",\"headers\":{\"x\":\"\xC3\x28\"}}";
    auto bytes = Bytes({0x54, 0x7C, 0x01, 0x00, 0x00, 0x00, int(json.size()), 0});
    bytes.insert(bytes.end(), json.begin(), json.end());
    bytes.insert(bytes.end(), {0, 0});
    auto reply = pipe->Send(RCOf(bytes), std::chrono::seconds(5));
    Crypto::IZelSHTCCryptoPublicKeyPtr key;
    // Refused outright, like an unknown suite, whereas a readable header with a missing field gets
    // a status 500 response.
    EXPECT_EQ(MessageOf([&] { mw->ReadResponse(nullptr, *reply->GetInstance(), key); }),
              "Richiesta SHTC rifiutata dal server di destinazione.");
    // Exactly one: the two requests stopped in the client left no such entry. The count is taken
    // right after the reply, so the server has to log before it answers.
    EXPECT_EQ(log.Count(Zel::Logging::ZelLogWarn, "Intestazione SHTC non leggibile: "), 1);
}
