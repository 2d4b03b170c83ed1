// The bridge library as the main program meets it: loaded with dlopen, its four
// entry points, against the real user service and an in-test SHTC server.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <future>
#include <set>
#include <thread>

#include "bridge/_ZelSvc.Bridge.Interop.Impl.h"
#include "libs/svcframework/logging/Zel.Logging.Impl.h"
#include "libs/svcframework/shtc/Zel.SHTC.Server.OverIPC.Impl.h"

namespace fs = std::filesystem;
using namespace ZelSvc::Bridge::Interop;
using ZelSvc::Bridge::Interop::Impl::TIZelSvcUConnection;
using ZelSvc::Bridge::Interop::Impl::WindowProcessId;

namespace {

// mkdtemp replaces the six X's in place, so the template is a local string it can write to: the
// stem "zelbrrt" gives /tmp/zelbrrt followed by six characters. The folder stays on disk until the
// caller removes it.
std::string MakeTemp(const char* stem) {
    std::string tmpl = std::string("/tmp/") + stem + "XXXXXX";
    return ::mkdtemp(tmpl.data());
}

// Private runtime, settings and machine folders, set before any pipe exists.
class BridgeEnv final : public ::testing::Environment {
public:
    // Runs once, before the first test. The third argument 1 overwrites values inherited from the
    // shell, and the two display variables are removed so that nothing started from this
    // environment finds a desktop session.
    void SetUp() override {
        ::setenv("XDG_RUNTIME_DIR", MakeTemp("zelbrrt").c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", MakeTemp("zelbrcfg").c_str(), 1);
        ::setenv("ZELVORA_COMMON_DATA", MakeTemp("zelbrcommon").c_str(), 1);
        ::unsetenv("DISPLAY");
        ::unsetenv("WAYLAND_DISPLAY");
    }
};
// The initialiser runs before main, which is early enough for GoogleTest to call SetUp. GoogleTest
// owns the object from here on and deletes it, so the pointer must not be deleted.
const auto* const registered = ::testing::AddGlobalTestEnvironment(new BridgeEnv);

// Loaded once, on the first Get(), and kept loaded for the whole run. The handle is declared first
// because members are initialised in order and each dlsym needs it. RTLD_LOCAL keeps the library's
// symbols out of the global lookup, so the entry points are reached through these pointers alone.
// A failed load leaves the handle null, which the first test asserts on.
struct Library {
    void* handle = ::dlopen(ZEL_BRIDGE_LIB, RTLD_NOW | RTLD_LOCAL);
    TZelSvc_JoinSvcU Join = reinterpret_cast<TZelSvc_JoinSvcU>(::dlsym(handle, "ZelSvc_JoinSvcU"));
    TZelSvc_StopSvcU Stop = reinterpret_cast<TZelSvc_StopSvcU>(::dlsym(handle, "ZelSvc_StopSvcU"));
    TZelSvc_StopSvcU_Slim StopSlim = reinterpret_cast<TZelSvc_StopSvcU_Slim>(::dlsym(handle, "ZelSvc_StopSvcU_Slim"));
    TZelShtc_Pipe Pipe = reinterpret_cast<TZelShtc_Pipe>(::dlsym(handle, "ZelShtc_Pipe"));
    static Library& Get() {
        static Library lib;
        return lib;
    }
};

// A program folder holding the real service program.
struct ProgramDir {
    // Must stay ahead of dir16, which is built from it during initialisation.
    fs::path path = MakeTemp("zelbrws");
    std::u16string dir16 = Utf8ToUtf16(path.string());
    ProgramDir() { fs::create_symlink(ZEL_SVCU_EXE, path / "ZelSvcU"); }
    ~ProgramDir() {
        // Whatever a test left running is ended here.
        if (fs::exists(Socket())) {
            // The socket file can outlast its server, and then connecting or looking up the
            // process may raise. A destructor must not let that out, so the error is swallowed and
            // the cleanup goes on.
            try {
                auto c = Zel::SHTC::Client::Impl::TIZelSHTCClientOverIPC::Create(nullptr, Socket().string());
                ::kill(WindowProcessId(c->GetNativePath()), SIGKILL);
            } catch (...) {
            }
        }
        // The error_code form keeps remove_all from throwing inside the destructor.
        std::error_code ec;
        fs::remove_all(path, ec);
    }
    fs::path Socket() const { return path / "Scambio" / "ZelSvcU.sock"; }
    // Opens a short-lived client and asks which process serves its window, so it needs a live
    // service and raises when there is none. Tests that kill or freeze the service take the pid
    // first.
    int ServicePid() const {
        auto c = Zel::SHTC::Client::Impl::TIZelSHTCClientOverIPC::Create(nullptr, Socket().string());
        return WindowProcessId(c->GetNativePath());
    }
    // The record points at the texts: the remote address must outlive it (the
    // default is a static, not a temporary that dies with the call).
    TRZelSvcParams Params(const std::u16string& remote = NoRemote()) const {
        return TRZelSvcParams{dir16.c_str(), remote.c_str(), 30400};
    }
    static const std::u16string& NoRemote() {
        static const std::u16string none;
        return none;
    }
};

// The kernel separates the arguments with NUL bytes. They become spaces so that a switch and its
// value, such as "--client LOCALHOST", can be searched as one text. A process that no longer
// exists gives an empty string.
std::string CmdLine(int pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/cmdline", std::ios::binary);
    std::string s((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    for (char& c : s)
        if (c == '\0') c = ' ';
    return s;
}

// Polls up to 200 times at 25 ms, about 5 seconds. A missing stat file means the process is gone.
// A zombie (Z) or dead (X) state counts too, since an ended child keeps its entry until its parent
// reaps it. The state letter follows the parenthesised program name, hence the search for ") Z ".
bool Gone(int pid) {
    for (int i = 0; i < 200; ++i) {
        std::ifstream st("/proc/" + std::to_string(pid) + "/stat");
        std::string line;
        if (!std::getline(st, line)) return true;
        if (line.find(") Z ") != std::string::npos || line.find(") X ") != std::string::npos) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    return false;
}

// Null texts come out empty, because Utf16ToUtf8 turns a null pointer into "".
std::string Err(const TRZelExceptionInterop& e) { return Utf16ToUtf8(e.ExClass) + ": " + Utf16ToUtf8(e.ExMessage); }

// The log of a connection, read once it is done.
struct LogCapture {
    std::shared_ptr<Zel::Logging::Impl::TIZelLogMemoryEmitter> emitter =
        std::make_shared<Zel::Logging::Impl::TIZelLogMemoryEmitter>();
    // Reading drains the emitter, so a second call returns only what was logged in between. A test
    // that makes several checks keeps the result in a variable.
    std::string Text() {
        std::string all;
        Zel::Logging::IZelLogEntryPtr e;
        while (emitter->TryRead(e)) all += e->GetMessage() + "\n";
        return all;
    }
};

}  // namespace

// Compares the whole set, so an extra visible symbol fails the test just as a missing one does.
// Each nm line must give three fields (address, type, name) to be counted, and each scan width is
// one less than its array to leave room for the terminator.
TEST(BridgeLibrary, ExportsExactlyTheFourEntryPoints) {
    FILE* p = ::popen("nm -D --defined-only " ZEL_BRIDGE_LIB, "r");
    ASSERT_NE(p, nullptr);
    std::set<std::string> names;
    char line[512];
    while (std::fgets(line, sizeof line, p)) {
        char addr[64], type[8], name[400];
        if (std::sscanf(line, "%63s %7s %399s", addr, type, name) == 3) names.insert(name);
    }
    ::pclose(p);
    EXPECT_EQ(names, (std::set<std::string>{"ZelShtc_Pipe", "ZelSvc_JoinSvcU", "ZelSvc_StopSvcU",
                                            "ZelSvc_StopSvcU_Slim"}));
    auto& lib = Library::Get();
    ASSERT_NE(lib.handle, nullptr) << ::dlerror();
    EXPECT_TRUE(lib.Join && lib.Stop && lib.StopSlim && lib.Pipe);
}

// The program is there to be started, but a stop joins with canStart off, and the export turns the
// "not running" exception into success. Success still writes the record: the class is an empty
// text, not null. The slim buffer starts full of x, so the final checks prove that the terminator
// was written and the length went from 10 to 0.
TEST(BridgeLibrary, StopWithNoServiceIsSuccess) {
    ProgramDir dir;
    auto& lib = Library::Get();
    const auto params = dir.Params();
    TRZelExceptionInterop e{};
    lib.Stop(&params, &e);
    ASSERT_NE(e.ExClass, nullptr);
    EXPECT_EQ(Utf16ToUtf8(e.ExClass), "");
    char16_t buffer[10] = u"xxxxxxxxx";
    std::int32_t len = 10;
    lib.StopSlim(dir.dir16.c_str(), buffer, &len);
    EXPECT_EQ(len, 0);
    EXPECT_EQ(buffer[0], u'\0');
}

// The expected sizes are UTF-16 units, not bytes or characters. "/doc/è" is 7 bytes but 6 units,
// the euro sign takes 3 bytes and one unit, and the character beyond U+FFFF takes 4 bytes and a
// surrogate pair, so 2 units.
TEST(BridgeInterop, TextsCrossInUtf16AndBackUnchanged) {
    const struct {
        std::string utf8;
        std::size_t units;
    } cases[] = {{"", 0}, {"Content-Type", 12}, {"/doc/\xC3\xA8", 6}, {"\xE2\x82\xAC 5", 3},
                 {"\xF0\x9D\x84\x9E", 2}, {"tutto ASCII fino a qui, poi \xC3\xA8", 29}};
    for (const auto& c : cases) {
        const std::u16string wide = Utf8ToUtf16(c.utf8);
        EXPECT_EQ(wide.size(), c.units) << c.utf8;
        EXPECT_EQ(Utf16ToUtf8(wide.c_str()), c.utf8);
    }
    EXPECT_EQ(Utf8ToUtf16("a\xFF"), u"a\uFFFD");  // a byte that starts nothing
    EXPECT_EQ(Utf16ToUtf8(nullptr), "");
}

// Three keys against two values must raise, and the message has to carry both the explanation and
// the name of the offending argument. Two empty arrays are valid and give a zero count with null
// pointers.
TEST(BridgeInterop, DictionaryArraysMustPair) {
    const char16_t* k[] = {u"a", u"b", u"c"};
    const char16_t* v[] = {u"1", u"2"};
    try {
        DictCreate({k, k + 3}, {v, v + 2});
        FAIL();
    } catch (const Zel::Core::EZelArgumentException& ex) {
        EXPECT_NE(std::string(ex.what()).find(
                      "L'array dei valori deve contenere tanti elementi quanti l'array delle chiavi."),
                  std::string::npos)
            << ex.what();
        EXPECT_NE(std::string(ex.what()).find("fromValsArray"), std::string::npos);
    }
    const auto empty = DictCreate({}, {});
    EXPECT_EQ(empty.ArrayCount, 0u);
    EXPECT_EQ(empty.KeysArrayPtr, nullptr);
    EXPECT_EQ(empty.ValsArrayPtr, nullptr);
}

TEST(BridgeInterop, MessagesAndErrorsRoundTrip) {
    auto req = Zel::SHTC::Impl::TIZelSHTCRequest::Create();
    req->SetMethod("POST");
    req->SetResource("/doc/è");
    req->GetParamsW()->AddOrSetValue("IDORDINE", "42");
    req->SetContent("xxHELLO", "text/plain");
    // The read position crosses together with the content. It is set to 5 of the 7 bytes, must be
    // 5 again after the rebuild, and rewinding to 0 must still give all of "xxHELLO", so the bytes
    // before the position are carried as well.
    req->GetContentStream()->GetInstance()->SetPosition(5);
    auto rec = MarshalRequest(*req);
    std::shared_ptr<Zel::SHTC::Impl::TIZelSHTCRequest> back;
    back = UnmarshalRequest(rec);
    Finalize(rec);  // the rebuilt request owns its bytes
    EXPECT_EQ(back->GetResource(), "/doc/è");
    EXPECT_EQ(back->GetParams()->Get("IDORDINE"), "42");
    EXPECT_EQ(back->GetContentStream()->GetInstance()->GetPosition(), 5);
    back->GetContentStream()->GetInstance()->SetPosition(0);
    auto bytes = back->GetContentStream()->GetInstance()->ReadToEnd();
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "xxHELLO");

    // An error described on the other side reproduces the sender's description.
    TRZelExceptionInterop e{};
    const Zel::Core::EZelException inner("interno");
    const Zel::Core::EZelException outer("esterno", std::make_exception_ptr(inner));
    FromException(e, &outer);
    // Taken from the original exception, to be compared with what the receiving side rebuilds from
    // the record alone. The raised wrapper keeps the outer message as its own text and shows this
    // whole description, inner cause included, after "Causata da: ".
    const std::string described = Zel::Core::DescribeException(outer, true);
    try {
        RaiseWrapped<EZelSvcUException>(e);
        FAIL();
    } catch (const EZelSvcUException& ex) {
        EXPECT_EQ(std::string(ex.what()), "esterno");
        const std::string full = Zel::Core::DescribeException(ex, true);
        EXPECT_NE(full.find("Causata da: " + described), std::string::npos) << full;
    }
    // An empty class is success whatever the texts say.
    const TRZelExceptionInterop ok{u"x", u"y", u""};
    // The class alone decides: both an empty and a null ExClass mean no error, even with the other
    // texts filled in.
    EXPECT_NO_THROW(RaiseIfAny(ok));
    const TRZelExceptionInterop ok2{u"x", u"y", nullptr};
    EXPECT_NO_THROW(RaiseIfAny(ok2));
}

// An SHTC server in this process: answers HEAD, 500 on /boom, refuses STOP.
struct TestServer {
    fs::path dir = MakeTemp("zelbrsrv");
    std::shared_ptr<Zel::SHTC::Server::OverIPC::Impl::TIZelSHTCServerOverIPC> server;
    // The folder must exist before the server is created on the socket path, and the routes are in
    // place before Start, so the first client already finds them. HEAD answers the check made by a
    // plain connection, PROBE the one made when joining a service.
    explicit TestServer(const fs::path& socket) {
        fs::create_directories(socket.parent_path());
        server = Zel::SHTC::Server::OverIPC::Impl::TIZelSHTCServerOverIPC::Create(nullptr, socket.string());
        auto r = server->GetRouter();
        using namespace Zel::SHTC;
        r->AddRoute("HEAD", "/", [](Routing::IZelSHTCUserPtr, IZelSHTCRequestPtr, IZelSHTCOutgoingResponsePtr& rsp) {
            rsp->SetStatusCode(200);
        });
        r->AddRoute("PROBE", "/", [](Routing::IZelSHTCUserPtr, IZelSHTCRequestPtr, IZelSHTCOutgoingResponsePtr& rsp) {
            rsp->SetStatusCode(200);
        });
        // The refusal is deliberate: it lets a test see a stop that the service turns down.
        r->AddRoute("STOP", "/", [](Routing::IZelSHTCUserPtr, IZelSHTCRequestPtr, IZelSHTCOutgoingResponsePtr& rsp) {
            rsp->SetStatusCode(403);
        });
        // A failing status with a header and a body, used to show that the connection hands such
        // an answer back instead of raising.
        r->AddRoute("GET", "/boom", [](Routing::IZelSHTCUserPtr, IZelSHTCRequestPtr, IZelSHTCOutgoingResponsePtr& rsp) {
            rsp->SetStatusCode(500);
            rsp->GetHeadersW()->AddOrSetValue("x-a", "b");
            rsp->SetContent("guasto", "text/plain");
        });
        server->Start();
    }
};

// A push callback of the main program's kind: answers with the pushed content.
class EchoCallback final : public IZelSvcCallback {
public:
    std::int32_t QueryInterface(const TZelGUID&, void** obj) noexcept override {
        *obj = nullptr;
        return E_NOINTERFACE;
    }
    std::uint32_t AddRef() noexcept override { return ++refs; }
    // Only counts. The object lives on a test's stack, so it must not delete itself at zero.
    std::uint32_t Release() noexcept override { return --refs; }
    // The record is cleared first, so the normal path leaves an empty class, which reads as
    // success. For "/fail" the exception is described in the record instead of thrown, because
    // nothing may leave a noexcept call, and the response is left untouched.
    void OnRequest(const TRZelSHTCRequestInterop* req, TRZelSHTCResponseInterop* rsp,
                   TRZelExceptionInterop* error) noexcept override {
        FromException(*error, nullptr);
        auto q = UnmarshalRequest(*req);
        if (q->GetResource() == "/fail") {
            const EZelSvcUException ex("rifiutato");
            FromException(*error, &ex);
            return;
        }
        auto a = Zel::SHTC::Impl::TIZelSHTCResponse::Create();
        a->SetStatusCode(201);
        auto bytes = q->GetContentStream()->GetInstance()->ReadToEnd();
        a->SetContent("eco:" + std::string(bytes.begin(), bytes.end()), "text/plain");
        *rsp = MarshalResponse(*a);
    }
    std::atomic<std::uint32_t> refs{1};
};

TEST(BridgeLibrary, PipeConnectionReturnsAnyStatusAndCarriesPushes) {
    fs::path dir = MakeTemp("zelbrpipe");
    TestServer srv(dir / "p.sock");
    auto& lib = Library::Get();
    // The export takes the 64-bit window value as two 32-bit halves and joins them again:
    // 0x100000002 travels as low 2 and high 1.
    const auto native = std::uint64_t(srv.server->GetNativePath());
    IZelSHTCConnection* conn = nullptr;
    TRZelExceptionInterop e{};
    lib.Pipe(std::uint32_t(native), std::uint32_t(native >> 32), &conn, &e);
    ASSERT_NE(conn, nullptr) << Err(e);

    auto req = Zel::SHTC::Impl::TIZelSHTCRequest::Create();
    req->SetMethod("GET");
    req->SetResource("/boom");
    TRZelScoped<TRZelSHTCRequestInterop> q;
    q.rec = MarshalRequest(*req);
    TRZelScoped<TRZelSHTCResponseInterop> r;
    // The 500 must arrive as an ordinary response with an empty error class. Only a failure to get
    // an answer belongs in the error record.
    conn->SendRequest(&q.rec, &r.rec, 5000, &e);
    EXPECT_EQ(Utf16ToUtf8(e.ExClass), "");
    auto rsp = UnmarshalResponse(r.rec);
    EXPECT_EQ(rsp->GetStatusCode(), 500);
    EXPECT_EQ(rsp->GetHeaders()->Get("x-a"), "b");

    EchoCallback cb;
    // Handlers are registered before OpenIoF. The refused duplicate must leave the first handler
    // working, which the later push to /eco confirms.
    conn->RegisterPushCallback(u"POST", u"/eco", &cb, &e);
    EXPECT_EQ(Utf16ToUtf8(e.ExClass), "") << Err(e);
    conn->RegisterPushCallback(u"POST", u"/eco", &cb, &e);
    EXPECT_NE(Utf16ToUtf8(e.ExClass), "");  // a second handler for the same route
    conn->RegisterPushCallback(u"POST", u"/fail", &cb, &e);
    conn->OpenIoF(&e);
    ASSERT_EQ(Utf16ToUtf8(e.ExClass), "") << Err(e);

    // Sends a request from the server to the client and blocks until its answer comes. The
    // callback captures the local promise by reference, so the function must not return before the
    // promise is set.
    auto push = [&](const std::string& resource) {
        auto p = Zel::SHTC::Impl::TIZelSHTCRequest::Create();
        p->SetMethod("POST");
        p->SetResource(resource);
        p->SetContent("ciao", "text/plain");
        std::promise<Zel::SHTC::TRZelSHTCResponse> got;
        srv.server->Push(p->AsReadOnly(), [&](Zel::SHTC::Server::IZelSHTCServerUserPtr, Zel::SHTC::IZelSHTCRequestPtr,
                                              Zel::SHTC::TRZelSHTCResponse a) { got.set_value(a); });
        return got.get_future().get();
    };
    auto ok = push("/eco");
    Zel::SHTC::IZelSHTCResponsePtr a;
    ASSERT_TRUE(ok.TryGetResponse(a));
    EXPECT_EQ(a->GetStatusCode(), 201);
    auto bytes = a->GetContentStream()->GetInstance()->ReadToEnd();
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "eco:ciao");
    // The callback's error may come back as no response at all or as a response with a failing
    // status. Both are accepted; a successful status is not.
    auto bad = push("/fail");
    if (bad.TryGetResponse(a)) {
        EXPECT_FALSE(a->IsSuccessful());
    }
    // Released while the callback object is still in scope, since the connection was given its
    // address.
    conn->Release();
    fs::remove_all(dir);
}

TEST(BridgeLibrary, PipeOverANonServerWindowGivesNoConnection) {
    auto& lib = Library::Get();
    // Starts as a non-null dummy, so that finding null afterwards proves the export cleared it
    // before failing.
    IZelSHTCConnection* conn = reinterpret_cast<IZelSHTCConnection*>(1);
    TRZelExceptionInterop e{};
    lib.Pipe(123456789u, 0u, &conn, &e);
    EXPECT_EQ(conn, nullptr);
    EXPECT_NE(Utf16ToUtf8(e.ExClass), "");
}

// Without an error record a call can report nothing: it does nothing, and the
// host process goes on.
TEST(BridgeLibrary, ANullErrorRecordIsRefusedWithoutTouchingAnything) {
    ProgramDir dir;
    auto& lib = Library::Get();
    const auto params = dir.Params();
    // A non-null dummy again: the join must null the variable even though it returns before
    // looking at the parameters. The absent socket file then shows that no service was started.
    IZelSvcUConnection* svc = reinterpret_cast<IZelSvcUConnection*>(1);
    lib.Join(&params, &svc, nullptr);
    EXPECT_EQ(svc, nullptr);
    EXPECT_FALSE(fs::exists(dir.Socket())) << "the join started nothing";
    lib.Stop(&params, nullptr);
    // The error record is checked before the parameters, so two nulls return quietly as well.
    lib.Stop(nullptr, nullptr);

    fs::path folder = MakeTemp("zelbrnull");
    TestServer srv(folder / "p.sock");
    const auto native = std::uint64_t(srv.server->GetNativePath());
    IZelSHTCConnection* conn = reinterpret_cast<IZelSHTCConnection*>(1);
    lib.Pipe(std::uint32_t(native), std::uint32_t(native >> 32), &conn, nullptr);
    EXPECT_EQ(conn, nullptr);

    // The connection's own calls: a null record, request or response.
    TRZelExceptionInterop e{};
    // The same window with a record this time, which shows that the refusal above came from the
    // missing record alone.
    lib.Pipe(std::uint32_t(native), std::uint32_t(native >> 32), &conn, &e);
    ASSERT_NE(conn, nullptr) << Err(e);
    conn->OpenIoF(nullptr);
    conn->RegisterPushCallback(u"POST", u"/x", nullptr, nullptr);
    TRZelScoped<TRZelSHTCResponseInterop> r;
    conn->SendRequest(nullptr, &r.rec, 1000, nullptr);
    // With a record to write to, the null request that was silently ignored one call earlier is
    // reported as an argument error. The same goes for a null request and response together.
    conn->SendRequest(nullptr, &r.rec, 1000, &e);
    EXPECT_EQ(Utf16ToUtf8(e.ExClass), "EZelArgumentException");
    conn->SendRequest(nullptr, nullptr, 1000, &e);
    EXPECT_EQ(Utf16ToUtf8(e.ExClass), "EZelArgumentException");
    conn->Release();
    fs::remove_all(folder);
}

TEST(BridgeLibrary, RefusedStopKeepsTheProcessAndTheSlimBufferIsCut) {
    // The service answers PROBE but refuses STOP: after 10 s the refusal is raised
    // and nothing is terminated (the serving process is this test).
    ProgramDir dir;
    TestServer srv(dir.Socket());
    char16_t buffer[10];
    std::int32_t len = 10;
    // A capacity of 10 leaves room for 9 units and the terminator, so the error text is cut after
    // "[ EZelSvc" and the length comes back as 9, terminator not counted.
    Library::Get().StopSlim(dir.dir16.c_str(), buffer, &len);
    EXPECT_EQ(len, 9);
    EXPECT_EQ(buffer[9], u'\0');
    EXPECT_EQ(std::u16string(buffer), u"[ EZelSvc");
}

TEST(BridgeLibrary, JoinStartsTheServiceInTheAddressMode) {
    ProgramDir dir;
    auto& lib = Library::Get();
    // A named variable, because the parameter record only points at its text. The capitals matter:
    // "LOCALHOST" is passed on as a client address, while the lower-case "localhost" selects
    // --server and an empty address --local.
    const std::u16string remote = u"LOCALHOST";
    const auto params = dir.Params(remote);
    IZelSvcUConnection* conn = nullptr;
    TRZelExceptionInterop e{};
    lib.Join(&params, &conn, &e);
    ASSERT_NE(conn, nullptr) << Err(e);
    const int pid = dir.ServicePid();
    EXPECT_NE(CmdLine(pid).find("--client LOCALHOST"), std::string::npos) << CmdLine(pid);
    conn->Release();

    // Releasing the connection left the service running. This stop carries no remote address and
    // still reaches the same process, because the service is found through the program folder.
    const auto local = dir.Params();
    lib.Stop(&local, &e);
    EXPECT_EQ(Utf16ToUtf8(e.ExClass), "") << Err(e);
    EXPECT_TRUE(Gone(pid));
    EXPECT_EQ(Impl::ServiceArguments("localhost"), (std::vector<std::string>{"--server"}));
    EXPECT_EQ(Impl::ServiceArguments(""), (std::vector<std::string>{"--local"}));
}

TEST(BridgeLibrary, StaleRendezvousIsProbedThenTheServiceRestarted) {
    ProgramDir dir;
    // A service that crashed: its rendezvous file stays behind.
    {
        // Joining and releasing at once leaves a started service with no connection from this
        // test.
        const auto params = dir.Params();
        (new TIZelSvcUConnection(params, true))->Release();
    }
    const int crashed = dir.ServicePid();
    ::kill(crashed, SIGKILL);
    ASSERT_TRUE(Gone(crashed));
    // SIGKILL gives the service no chance to remove its socket file, and this is the state the
    // test needs: a file with nobody behind it.
    ASSERT_TRUE(fs::exists(dir.Socket()));

    LogCapture log;
    const auto params = dir.Params();
    // Built directly and not through the export, because only the constructor accepts an extra
    // emitter for the log.
    auto* conn = new TIZelSvcUConnection(params, true, log.emitter);
    const int pid = dir.ServicePid();
    EXPECT_NE(pid, crashed);
    conn->StopSvcU();
    EXPECT_TRUE(Gone(pid));

    auto req = Zel::SHTC::Impl::TIZelSHTCRequest::Create();
    TRZelScoped<TRZelSHTCRequestInterop> q;
    q.rec = MarshalRequest(*req);
    TRZelScoped<TRZelSHTCResponseInterop> r;
    TRZelExceptionInterop e{};
    // The object outlives its stop, but its client is gone. A later request must be reported in
    // the record as a closed connection.
    conn->SendRequest(&q.rec, &r.rec, 0, &e);
    EXPECT_EQ(Utf16ToUtf8(e.ExClass), "EZelSvcUException");
    EXPECT_EQ(Utf16ToUtf8(e.ExMessage), "Connessione SHTC terminata.");
    conn->Release();
    const std::string text = log.Text();
    EXPECT_NE(text.find("[1/2] Errore durante il PROBE"), std::string::npos) << text;
    // Only the first probe may fail. A "[2/2]" line would mean that the newly started service did
    // not answer either.
    EXPECT_EQ(text.find("[2/2]"), std::string::npos) << text;
    EXPECT_NE(text.find("Il servizio è stato arrestato"), std::string::npos) << text;
}

// A service left running by a program that ended abnormally, alive but answering
// nothing (stopped here): the next start ends it and starts its own in bounded time,
// and the program's log says so.
TEST(BridgeLibrary, AServiceThatNoLongerAnswersIsEndedAndReplacedWithALineInTheLog) {
    ProgramDir dir;
    {
        const auto params = dir.Params();
        (new TIZelSvcUConnection(params, true))->Release();
    }
    // Read while the service still runs normally, before it is frozen.
    const int hung = dir.ServicePid();
    // SIGSTOP freezes the process without closing its socket, so the rendezvous still looks alive
    // and only the answers are missing.
    ASSERT_EQ(::kill(hung, SIGSTOP), 0);

    LogCapture log;
    const auto params = dir.Params();
    ::testing::internal::CaptureStderr();
    const auto t0 = std::chrono::steady_clock::now();
    TIZelSvcUConnection* conn = nullptr;
    // The capture of standard error has to be ended before the exception leaves, or it would
    // swallow the failure output and break the next capture.
    try {
        conn = new TIZelSvcUConnection(params, true, log.emitter);
    } catch (...) {
        ::testing::internal::GetCapturedStderr();
        throw;
    }
    const auto waited = std::chrono::steady_clock::now() - t0;
    const std::string programLog = ::testing::internal::GetCapturedStderr();
    // A frozen process does not act on TERM until it is continued, but KILL ends it all the same.
    // This is why the replacement cannot rely on TERM alone.
    EXPECT_TRUE(Gone(hung));
    const int pid = dir.ServicePid();
    EXPECT_NE(pid, hung);
    // The probe of a service found running is bounded at 5 seconds (FoundProbeLimitMs), which
    // leaves ample time to end it and start another.
    EXPECT_LT(waited, std::chrono::seconds(30)) << "a start never waits for a hung service";
    const std::string line = "zelvora: Il servizio utente di Zelvora (processo " + std::to_string(hung) +
                             ") non risponde: viene arrestato e avviato di nuovo.";
    EXPECT_NE(programLog.find(line), std::string::npos) << programLog;
    // The same message must also reach the emitter passed to the constructor, not just standard
    // error.
    EXPECT_NE(log.Text().find("non risponde: viene arrestato"), std::string::npos);
    conn->StopSvcU();
    EXPECT_TRUE(Gone(pid));
    conn->Release();
}

TEST(BridgeLibrary, AServiceThatEndsAtStartFailsTheJoinWithItsCode) {
    fs::path dir = MakeTemp("zelbrexit");
    {
        std::ofstream s(dir / "ZelSvcU");
        // Stands in for the service: it ends with code 1 without ever creating the socket, and
        // that code must appear in the join's message. The script has to be made executable first,
        // or it could not be started at all.
        s << "#!/bin/sh\nexit 1\n";
    }
    fs::permissions(dir / "ZelSvcU", fs::perms::owner_all);
    const std::u16string d16 = Utf8ToUtf16(dir.string());
    const TRZelSvcParams params{d16.c_str(), nullptr, 0};
    IZelSvcUConnection* conn = nullptr;
    TRZelExceptionInterop e{};
    Library::Get().Join(&params, &conn, &e);
    EXPECT_EQ(conn, nullptr);
    EXPECT_EQ(Utf16ToUtf8(e.ExClass), "EZelSvcUException");
    EXPECT_EQ(Utf16ToUtf8(e.ExMessage), "Il servizio di Zelvora si è arrestato riportando codice 1.");
    fs::remove(dir / "ZelSvcU");
    // With the program removed there is nothing to run, which has its own message, distinct from a
    // service that started and then ended.
    Library::Get().Join(&params, &conn, &e);
    EXPECT_EQ(Utf16ToUtf8(e.ExMessage), "Impossibile avviare il servizio di Zelvora.");
    fs::remove_all(dir);
}

TEST(BridgeLibrary, AServiceThatNeverEndsIsKilledAfterTenSeconds) {
    fs::path dir = MakeTemp("zelbrhung");
    // This program answers STOP with 202 and then stays in an endless pause, so an accepted stop
    // is not followed by an exit.
    fs::create_symlink(ZEL_STUBBORN_EXE, dir / "ZelSvcU");
    const std::u16string d16 = Utf8ToUtf16(dir.string());
    const TRZelSvcParams params{d16.c_str(), nullptr, 0};
    IZelSvcUConnection* conn = nullptr;
    TRZelExceptionInterop e{};
    Library::Get().Join(&params, &conn, &e);
    ASSERT_NE(conn, nullptr) << Err(e);
    conn->Release();
    auto c = Zel::SHTC::Client::Impl::TIZelSHTCClientOverIPC::Create(nullptr, (dir / "Scambio" / "ZelSvcU.sock").string());
    const int pid = WindowProcessId(c->GetNativePath());
    // Closes the test's own client, needed only for the pid, before the stop is timed.
    c.reset();
    const auto t0 = std::chrono::steady_clock::now();
    Library::Get().Stop(&params, &e);
    const auto waited = std::chrono::steady_clock::now() - t0;
    EXPECT_EQ(Utf16ToUtf8(e.ExClass), "") << Err(e);
    // A lower bound: the service gets its full ten seconds to end by itself before it is killed.
    // The stop still counts as a success, because the process is gone in the end.
    EXPECT_GE(waited, std::chrono::seconds(10));
    EXPECT_TRUE(Gone(pid));
    fs::remove_all(dir);
}
