// The main program's bridge to the user service: through the real bridge
// library (dlopen), against the real service program and an in-test SHTC server.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <filesystem>
#include <future>

#include "app/svcclient/U_ServizioUtenteBridge.h"
#include "app/svcclient/_ZelSvc.Bridge.Impl.Callbacks.h"
#include "bridge/_ZelSvc.Bridge.Interop.Impl.h"
#include "libs/svcframework/shtc/Zel.SHTC.Server.OverIPC.Impl.h"

namespace fs = std::filesystem;
using namespace ZelSvc::Bridge;
using namespace ZelSvc::Bridge::Interop;

namespace {

// mkdtemp overwrites the six X characters in place, so it needs a writable buffer and not the
// literal itself.
std::string MakeTemp(const char* stem) {
    std::string tmpl = std::string("/tmp/") + stem + "XXXXXX";
    return ::mkdtemp(tmpl.data());
}

class SvcEnv final : public ::testing::Environment {
public:
    // Runs before the first test, because the service programs started later inherit this
    // environment: fresh runtime, configuration and common data folders instead of the user's own,
    // and no display to open windows on.
    void SetUp() override {
        ::setenv("XDG_RUNTIME_DIR", MakeTemp("zelscrt").c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", MakeTemp("zelsccfg").c_str(), 1);
        ::setenv("ZELVORA_COMMON_DATA", MakeTemp("zelsccommon").c_str(), 1);
        ::unsetenv("DISPLAY");
        ::unsetenv("WAYLAND_DISPLAY");
    }
};
// The initializer runs before main, in time for the environment to be set up with the tests.
// GoogleTest takes ownership of the object, so it must not be deleted here.
const auto* const registered = ::testing::AddGlobalTestEnvironment(new SvcEnv);

// A program folder of its own for one test, with the service program linked into it. The socket
// lies below that folder, so services of different tests don't meet.
struct ProgramDir {
    fs::path path = MakeTemp("zelscws");
    ProgramDir() { fs::create_symlink(ZEL_SVCU_EXE, path / "ZelSvcU"); }
    ~ProgramDir() {
        // A socket still there means that a test ended without stopping its service, so the
        // process behind it is looked up through a connection and killed. A test that serves the
        // socket from its own process must therefore destroy its server before this object, or the
        // process found would be the test itself. Errors are swallowed because a destructor must
        // not throw.
        if (fs::exists(Socket())) {
            try {
                auto c = Zel::SHTC::Client::Impl::TIZelSHTCClientOverIPC::Create(nullptr, Socket().string());
                ::kill(Impl::WindowProcessId(c->GetNativePath()), SIGKILL);
            } catch (...) {
            }
        }
        // The overload with an error code keeps a failed removal from throwing out of the
        // destructor.
        std::error_code ec;
        fs::remove_all(path, ec);
    }
    fs::path Socket() const { return path / "Scambio" / "ZelSvcU.sock"; }
};

Zel::SHTC::IZelSHTCRequestPtr Req(const std::string& method, const std::string& resource) {
    auto r = Zel::SHTC::Impl::TIZelSHTCRequest::Create();
    r->SetMethod(method);
    r->SetResource(resource);
    return r->AsReadOnly();
}

// Rewinds first, so the result is the whole content wherever the stream was left; afterwards the
// position is at the end.
std::string Body(const Zel::SHTC::TZelStreamRC& s) {
    s->GetInstance()->SetPosition(0);
    auto b = s->GetInstance()->ReadToEnd();
    return {b.begin(), b.end()};
}

}  // namespace

TEST(SvcBridge, ProgramServiceJoinsRequestsAndStopsThroughTheLibrary) {
    ProgramDir dir;
    zelvora::TOpzioniServizioBridge o;
    o.Cartella = dir.path.string();
    o.Libreria = ZEL_BRIDGE_LIB;
    int routes = 0;
    // Counts its runs: the hook is called once per join, so the count shows below that the
    // on-demand join registers the routes just as an explicit one does.
    o.RegistraRotte = [&](IZelSvcBridge& b) {
        ++routes;
        b.GetOnPush("POST", "/sdi/esito-invio");
    };
    auto servizio = zelvora::ServizioUtenteBridge(o);
    // A request before any join joins on demand, through the record's factory.
    TRZelSvcBridge::Process() = TRZelSvcBridge();
    // The process-wide record was emptied after the service had been built, so this request finds
    // no bridge there and has to get one from the factory, which starts the service program and
    // creates its socket.
    EXPECT_NO_THROW(servizio->Richiesta("PROBE", "/", {}));
    EXPECT_EQ(routes, 1);
    EXPECT_TRUE(fs::exists(dir.Socket()));
    servizio->Inizializza();
    EXPECT_EQ(routes, 2);
    // A refused request raises with the service's text.
    EXPECT_THROW(servizio->Richiesta("GET", "/nessuna", {}), std::exception);
    // Stopping removes the socket, and it is final for requests: the next one raises instead of
    // joining on demand again.
    servizio->Ferma();
    EXPECT_FALSE(fs::exists(dir.Socket()));
    EXPECT_THROW(servizio->Richiesta("PROBE", "/", {}), std::exception);
    EXPECT_NO_THROW(servizio->Ferma());  // not running: no error
    // The factory and the record belong to the whole process. They are cleared so that later tests
    // don't reach a bridge for this folder, or a hook that refers to the local counter.
    TRZelSvcBridge::SetDefaultFactory(nullptr);
    TRZelSvcBridge::Process() = TRZelSvcBridge();
}

TEST(SvcBridge, RecordWithoutBridgeOrFactory) {
    TRZelSvcBridge::SetDefaultFactory(nullptr);
    TRZelSvcBridge empty;
    try {
        // With neither a bridge nor a factory the record raises its own container error, which
        // differs in type from the bridge's error for a bridge that is not joined.
        empty.Start();
        FAIL();
    } catch (const zel::SysUtils::EInvalidContainer& e) {
        EXPECT_STREQ(e.what(), "Tentativo di accesso ad un TRZelSvcBridge non assegnato.");
    }
    int calls = 0;
    auto dummy = TIZelSvcBridge::Create("/tmp", ZEL_BRIDGE_LIB);
    TRZelSvcBridge::SetDefaultFactory([&]() -> IZelSvcBridgePtr {
        ++calls;
        return dummy;
    });
    TRZelSvcBridge rec;
    // The factory supplies a bridge here, so the failure comes from the bridge. The record keeps
    // what it got: two calls of Start ask the factory once.
    EXPECT_THROW(rec.Start(), EZelSvcBridgeException);  // not joined
    EXPECT_THROW(rec.Start(), EZelSvcBridgeException);
    EXPECT_EQ(calls, 1);
    TRZelSvcBridge::SetDefaultFactory(nullptr);
}

TEST(SvcBridge, TimeoutsAndAFailedJoin) {
    // Seconds become whole milliseconds by truncation: 1.9999 s is 1999.9 ms and gives 1999, not
    // 2000.
    EXPECT_EQ(TIZelSvcBridge::TimeoutMs(std::chrono::duration<double>(1.9999)), 1999u);
    EXPECT_EQ(TIZelSvcBridge::TimeoutMs(std::chrono::duration<double>(0)), 0u);
    fs::path dir = MakeTemp("zelscnone");  // no service program in it
    auto bridge = TIZelSvcBridge::Create(dir.string(), ZEL_BRIDGE_LIB);
    try {
        bridge->JoinSvcU("", 30400);
        FAIL();
    } catch (const EZelSvcBridgeException& e) {
        EXPECT_STREQ(e.what(), "Impossibile avviare il servizio di Zelvora.");
        // The bridge's exception carries the service client's one as its cause, under the same
        // text; the full description must show both, so the class name of the cause is what tells
        // them apart.
        const std::string d = Zel::Core::DescribeException(e, true);
        EXPECT_NE(d.find("Causata da: [ EZelSvcUException ] Impossibile avviare il servizio di Zelvora."),
                  std::string::npos)
            << d;
    }
    // Stopping after a join that failed is harmless to the caller: there is nothing to stop, and
    // no error is raised.
    EXPECT_NO_THROW(bridge->StopSvcU());
    // The library is loaded in Create, so a wrong path shows up there and not at the first call.
    EXPECT_THROW(TIZelSvcBridge::Create(dir.string(), (dir / "manca.so").string()), EZelSvcBridgeException);
    fs::remove_all(dir);
}

TEST(SvcBridge, PushesReachTheSubscribedHandlersInOrder) {
    // A service stand-in in this process answers the probe and pushes.
    ProgramDir dir;
    fs::create_directories(dir.Socket().parent_path());
    auto server = Zel::SHTC::Server::OverIPC::Impl::TIZelSHTCServerOverIPC::Create(nullptr, dir.Socket().string());
    server->GetRouter()->AddRoute("PROBE", "/", [](Zel::SHTC::Routing::IZelSHTCUserPtr, Zel::SHTC::IZelSHTCRequestPtr,
                                                   Zel::SHTC::IZelSHTCOutgoingResponsePtr& r) { r->SetStatusCode(200); });
    server->Start();

    auto bridge = TIZelSvcBridge::Create(dir.path.string(), ZEL_BRIDGE_LIB);
    bridge->JoinSvcU("", 30400);
    auto ev = bridge->GetOnPush("POST", "/prestashop/ordine");
    // Asking again for the same method and route returns the same event object, so handlers added
    // from different places gather in one list.
    EXPECT_EQ(ev, bridge->GetOnPush("POST", "/prestashop/ordine"));  // one registration
    // Filled on the library's pipe thread without a lock. The test reads it after push has waited
    // for the answer, which is sent once the handlers have run.
    std::vector<std::string> seen;
    ev->Subscribe([&](Zel::SHTC::IZelSHTCRequestPtr q, Zel::SHTC::IZelSHTCOutgoingResponsePtr a) {
        seen.push_back("1:" + q->GetParams()->Get("IDORDINE"));
        a->SetStatusCode(202);
        a->GetHeadersW()->AddOrSetValue("x-uno", "1");
    });
    // The handlers share one answer: this one adds the content, while the status 202 and the
    // header set by the first remain. EZelAbort then ends the round without turning the answer
    // into an error, so "3" is not recorded.
    ev->Subscribe([&](Zel::SHTC::IZelSHTCRequestPtr, Zel::SHTC::IZelSHTCOutgoingResponsePtr a) {
        seen.push_back("2");
        a->SetContent("fatto", "text/plain");
        throw Zel::Core::EZelAbort();
    });
    ev->Subscribe([&](Zel::SHTC::IZelSHTCRequestPtr, Zel::SHTC::IZelSHTCOutgoingResponsePtr) { seen.push_back("3"); });
    bridge->GetOnPush("POST", "/guasto")->Subscribe(
        [](Zel::SHTC::IZelSHTCRequestPtr, Zel::SHTC::IZelSHTCOutgoingResponsePtr) {
            throw std::runtime_error("gestore guasto");
        });
    // Started after the subscriptions, so that the first push already finds its handlers.
    bridge->Start();

    // Turns the server's callback into a plain call. The promise is a local captured by reference,
    // so the function must not return before the callback has set it; waiting on the future
    // ensures that.
    auto push = [&](const std::string& resource) {
        auto p = Zel::SHTC::Impl::TIZelSHTCRequest::Create();
        p->SetMethod("POST");
        p->SetResource(resource);
        p->GetParamsW()->AddOrSetValue("IDORDINE", "77");
        std::promise<Zel::SHTC::TRZelSHTCResponse> got;
        server->Push(p->AsReadOnly(), [&](Zel::SHTC::Server::IZelSHTCServerUserPtr, Zel::SHTC::IZelSHTCRequestPtr,
                                          Zel::SHTC::TRZelSHTCResponse a) { got.set_value(a); });
        return got.get_future().get();
    };
    Zel::SHTC::IZelSHTCResponsePtr a;
    ASSERT_TRUE(push("/prestashop/ordine").TryGetResponse(a));
    EXPECT_EQ(seen, (std::vector<std::string>{"1:77", "2"}));
    EXPECT_EQ(a->GetStatusCode(), 202);
    EXPECT_EQ(a->GetHeaders()->Get("x-uno"), "1");
    EXPECT_EQ(Body(a->GetContentStream()), "fatto");

    auto bad = push("/guasto");
    // A failing handler may show up as no response or as a response with an error status; either
    // is accepted, a success is not.
    if (bad.TryGetResponse(a)) EXPECT_FALSE(a->IsSuccessful());
    // The server runs in this process and must be gone before the folder's destructor looks for a
    // process behind the socket.
    server.reset();
}

TEST(SvcBridge, CallbackAnswersAndErrors) {
    auto cb = TIZelSvcCallbackXE::Create();
    auto q = Zel::SHTC::Impl::TIZelSHTCRequest::Create();
    TRZelScoped<TRZelSHTCRequestInterop> rq;
    // Calls the callback directly, with no library or server between; the same marshalled request
    // serves both calls below.
    rq.rec = MarshalRequest(*q);
    {
        TRZelScoped<TRZelSHTCResponseInterop> rs;
        TRZelExceptionInterop e{};
        cb->OnRequest(&rq.rec, &rs.rec, &e);
        // An empty class name in the error record means success. With no handler subscribed the
        // answer is still a complete one: 200, no headers and an empty body.
        EXPECT_EQ(Utf16ToUtf8(e.ExClass), "");
        auto a = UnmarshalResponse(rs.rec);
        EXPECT_EQ(a->GetStatusCode(), 200);
        EXPECT_EQ(a->GetHeaders()->Count(), 0u);
        EXPECT_EQ(Body(a->GetContentStream()), "");
    }
    cb->GetEvent()->Subscribe([](Zel::SHTC::IZelSHTCRequestPtr, Zel::SHTC::IZelSHTCOutgoingResponsePtr) {
        throw Zel::Core::EZelArgumentException("x", "y");
    });
    TRZelScoped<TRZelSHTCResponseInterop> rs;
    TRZelExceptionInterop e{};
    cb->OnRequest(&rq.rec, &rs.rec, &e);
    EXPECT_EQ(Utf16ToUtf8(e.ExClass), "EZelArgumentException");
    // On an error the response record stays as it was, zero status included, so the caller must
    // look at the error record first.
    EXPECT_EQ(rs.rec.StatusCode, 0);
}

TEST(SvcBridge, RequestWithBodyCarriesTypeNameAndBytes) {
    // A service stand-in in this process takes the invoice as the SdI route does.
    ProgramDir dir;
    fs::create_directories(dir.Socket().parent_path());
    auto server = Zel::SHTC::Server::OverIPC::Impl::TIZelSHTCServerOverIPC::Create(nullptr, dir.Socket().string());
    server->GetRouter()->AddRoute("PROBE", "/", [](Zel::SHTC::Routing::IZelSHTCUserPtr, Zel::SHTC::IZelSHTCRequestPtr,
                                                   Zel::SHTC::IZelSHTCOutgoingResponsePtr& r) { r->SetStatusCode(200); });
    std::string tipo, nome, az, id, corpo;
    std::uint64_t lunghezza = 0;
    server->GetRouter()->AddRoute("POST", "/sdi/invia",
                                  [&](Zel::SHTC::Routing::IZelSHTCUserPtr, Zel::SHTC::IZelSHTCRequestPtr q,
                                      Zel::SHTC::IZelSHTCOutgoingResponsePtr& r) {
                                      q->GetHeaders()->TryGetValue("content-type", tipo);
                                      q->GetHeaders()->TryGetValue("content-name", nome);
                                      az = q->GetParams()->Get("az");
                                      id = q->GetParams()->Get("fattura-id");
                                      lunghezza = q->GetContentLength();
                                      corpo = Body(q->GetContentStream());
                                      // The exception's status and text become the answer, which
                                      // lets the second request below check how a refusal travels
                                      // back.
                                      if (az != "1") throw Zel::SHTC::EZelSHTCReqException(400, "Azienda inesistente.");
                                      r->SetStatusCode(202);
                                  });
    server->Start();
    zelvora::TOpzioniServizioBridge o;
    o.Cartella = dir.path.string();
    o.Libreria = ZEL_BRIDGE_LIB;
    auto servizio = zelvora::ServizioUtenteBridge(o);
    // Drops a bridge that an earlier test may have left, whose folder is gone; the free function
    // below takes no service argument and works through this record.
    TRZelSvcBridge::Process() = TRZelSvcBridge();
    static const char xml[] = "<?xml version=\"1.0\"?>\n<p:FatturaElettronica>\xc3\xa8\0fine</p:FatturaElettronica>";
    // The length is passed explicitly because construction from the pointer alone would stop at
    // the NUL inside the text; the minus one leaves out the literal's own terminator.
    const std::string dati(xml, sizeof xml - 1);  // bytes as they are, a NUL included
    zelvora::RichiestaConContenutoBridge("POST", "/sdi/invia", {{"az", "1"}, {"fattura-id", "IT01234567890_00007"}},
                                         "text/xml", "IT01234567890_00007.xml", dati);
    EXPECT_EQ(tipo, "text/xml");
    EXPECT_EQ(nome, "IT01234567890_00007.xml");
    EXPECT_EQ(id, "IT01234567890_00007");
    EXPECT_EQ(lunghezza, dati.size());
    EXPECT_EQ(corpo, dati);
    // A refusal reaches the caller with the service's text: never a silent success.
    try {
        zelvora::RichiestaConContenutoBridge("POST", "/sdi/invia", {{"az", "2"}, {"fattura-id", "X"}}, "text/xml",
                                             "X.xml", "x");
        // FAIL returns from the test and throws nothing by default, so the catch below doesn't
        // hide it.
        FAIL();
    } catch (const std::exception& e) {
        EXPECT_NE(std::string(e.what()).find("Azienda inesistente."), std::string::npos) << e.what();
    }
    TRZelSvcBridge::SetDefaultFactory(nullptr);
    TRZelSvcBridge::Process() = TRZelSvcBridge();
    server.reset();
}
