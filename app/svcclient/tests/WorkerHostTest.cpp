// The background worker's connection against a stand-in child that speaks SeTC
// on its standard streams (the worker itself is not ours).
#include <gtest/gtest.h>

#include <cerrno>
#include <system_error>

#include <filesystem>
#include <fstream>
#include <mutex>

#include "app/svcclient/ZWH.Data.Backup.Internals.h"
#include "app/svcclient/ZWH.Hosting.h"
#include "app/svcclient/ZelXDK.Json.Dialog.h"

#include <condition_variable>

namespace fs = std::filesystem;
using namespace ZWH::Hosting;
using namespace ZWH::Bootstrap::Internals;

namespace {

// Collects the log as text. Messages can arrive from the connection's own threads while the test
// reads, so both sides take the mutex and Text hands out a copy.
class MemorySink final : public ZelXDK::Logging::IZelLogSink {
public:
    void OnLog(const ZelXDK::Logging::TRZelLogMessage& msg) override {
        std::lock_guard lock(m);
        text += msg.ToString(false) + "\n";
    }
    std::string Text() {
        std::lock_guard lock(m);
        return text;
    }
    std::mutex m;
    std::string text;
};

struct Worker {
    fs::path out;
    std::shared_ptr<MemorySink> sink = std::make_shared<MemorySink>();
    Worker() {
        char tmpl[] = "/tmp/zelzwhXXXXXX";
        out = fs::path(::mkdtemp(tmpl)) / "fake.txt";
    }
    // Removes the whole folder and not just the record file, as a test may keep further files
    // beside it.
    ~Worker() {
        std::error_code ec;
        fs::remove_all(out.parent_path(), ec);
    }
    TIZwhConnectionOptions Options(TIZwhConnectionOptions o) {
        o.SetZelRoot(ZEL_FAKE_ZWH_DIR);
        o.Logger = ZelXDK::Logging::TRZelLogger::Create("ZWH.Hosting", sink);
        // The stand-in's own switches travel as overrides, which reach its environment.
        o.AdditionalOptions["FAKEZWH_OUT"] = out.string();
        return o;
    }
    std::vector<std::string> Lines(const std::string& prefix) const {
        std::ifstream in(out);
        std::vector<std::string> r;
        for (std::string l; std::getline(in, l);)
            if (l.rfind(prefix, 0) == 0) r.push_back(l.substr(prefix.size()));
        return r;
    }
    std::string All() const {
        std::ifstream in(out);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }
};

// Compares whole entries, not parts of them: "ZelAz=3" does not match "ZelAz=31".
bool Has(const std::vector<std::string>& v, const std::string& s) { return std::find(v.begin(), v.end(), s) != v.end(); }

}  // namespace

TEST(WorkerHost, ANewWorkerIsBootedWithTheCredentialsOnlyInThePreBootMessage) {
    Worker w;
    auto o = w.Options(TIZwhConnectionOptions(3, "utente", "segreto", "srv1"));
    o.FbSrvSysPassword = "dbapw";
    {
        // The inner block ends the connection before the checks, because the log is also expected
        // to hold the message written by its destructor.
        TIZwhConnection c(std::move(o));
        auto info = TRZwhBootService(c.Writer()).GetBootInfo().Wait();
        EXPECT_EQ(info.DatabaseGuid, "db-guid");
        EXPECT_EQ(c.Starts(), 1);
    }
    const auto in = w.Lines("in: ");
    // Request number 1 must be the pre-boot message, ahead of the boot information asked for
    // above. It is the one place where the passwords may appear; the checks that follow look for
    // them in the arguments, the environment and the log.
    ASSERT_FALSE(in.empty());
    EXPECT_EQ(in[0],
              "{\"$setc.req\":1,\"ZWH.Bootstrap.Internals.ZwhBootService.PreBoot\":{\"preParams\":{\"zelPiva\":\"\","
              "\"fbUser\":\"utente\",\"fbPswd\":\"segreto\",\"fbSysPswd\":\"dbapw\"}}}");
    EXPECT_EQ(w.Lines("args: "), std::vector<std::string>{"--ZelAz 3"});
    const auto env = w.Lines("env: ");
    EXPECT_TRUE(Has(env, "ZelAz=3"));
    EXPECT_TRUE(Has(env, "ZelSrv=srv1"));
    EXPECT_TRUE(Has(env, "ZelFbSrv=srv1"));
    EXPECT_TRUE(Has(env, "ZelFbLib32=libfbclient.so.2"));
    EXPECT_TRUE(Has(env, "LOGX=ZWH.logdb"));
    EXPECT_TRUE(Has(env, std::string("ZelRoot=") + ZEL_FAKE_ZWH_DIR));
    // Searches the complete environment for both passwords, so a variable added later that carried
    // one would fail here too.
    for (const auto& e : env) {
        EXPECT_EQ(e.find("segreto"), std::string::npos) << e;
        EXPECT_EQ(e.find("dbapw"), std::string::npos) << e;
    }
    const std::string log = w.sink->Text();
    EXPECT_NE(log.find("Inizializzazione connessione:"), std::string::npos) << log;
    EXPECT_NE(log.find("ZelFbSrvUser: utente"), std::string::npos) << log;
    EXPECT_NE(log.find("Chiusura della connessione mediante distruttore di istanza"), std::string::npos);
    EXPECT_EQ(log.find("segreto"), std::string::npos) << log;
    EXPECT_EQ(log.find("dbapw"), std::string::npos) << log;
    const auto preboot = w.Lines("preboot: ");
    ASSERT_EQ(preboot.size(), 1u);
    EXPECT_EQ(preboot[0],
              "TIZwhBootServicePreBootParams { PreParams = TIZwhPreBootParams { ZelPiva = ,  FbUser = utente,  "
              "FbPswd = ***,  FbSysPswd = *** } }");
}

TEST(WorkerHost, TheDatabaseServerRoleAndOverrides) {
    Worker w;
    auto o = w.Options(TIZwhConnectionOptions::CreateServer(7, "pw"));
    o.AdditionalOptions["EXTRA"] = "1";
    // Works out the start without running anything, so the environment and arguments can be
    // checked on their own; the connection below then shows that a real start receives the same.
    const auto start = ProcessStartupOptions(o);
    const auto env = start.EffectiveEnvironment();
    EXPECT_EQ(env.at("ZelFbSrv"), "localhost");
    // In the server role the variable is absent, not empty, and the database server is the local
    // machine.
    EXPECT_EQ(env.count("ZelSrv"), 0u);
    EXPECT_EQ(env.at("ZelFbLib32"), "libfbclient.so.2");
    EXPECT_EQ(env.at("EXTRA"), "1");
    EXPECT_EQ(start.GetArguments(), (std::vector<std::string>{"--ZelAz", "7"}));
    EXPECT_EQ(start.WorkingDir, ZEL_FAKE_ZWH_DIR);
    // The one started sees the same.
    TIZwhConnection c(std::move(o));
    TRZwhBootService(c.Writer()).GetBootInfo().Wait();
    const auto seen = w.Lines("env: ");
    EXPECT_TRUE(Has(seen, "ZelFbSrv=localhost"));
    // Tests for the prefix at the start of the entry, so even an empty ZelSrv would be caught
    // while ZelFbSrv passes.
    for (const auto& e : seen) EXPECT_NE(e.rfind("ZelSrv=", 0), 0u) << e;
    EXPECT_THROW(TIZwhConnectionOptions(0, "u", "p", ""), zel::SysUtils::EArgumentException);
}

TEST(WorkerHost, AMissingWorkerIsTriedThreeTimesThenFailsWithTheSystemError) {
    Worker w;
    auto o = w.Options(TIZwhConnectionOptions(2, "u", "p", ""));
    o.AdditionalOptions["ZwhBin"] = "/nonexistent/ZWH.bin";
    TIZwhConnection c(std::move(o));  // the first start fails silently
    // Starts counts attempts, failed ones included: the constructor has already made one without
    // raising.
    EXPECT_EQ(c.Starts(), 1);
    try {
        TRZwhBootService(c.Writer()).GetBootInfo().Wait();
        FAIL();
    } catch (const std::exception& e) {
        // The system's own words, in the desktop's language (the test run's is Italian).
        EXPECT_NE(std::string(e.what()).find(std::generic_category().message(ENOENT)), std::string::npos) << e.what();
    }
    // One attempt by the constructor and three by the request, which then gives up and passes on
    // the last error: four in all.
    EXPECT_EQ(c.Starts(), 1 + 3);
}

TEST(WorkerHost, AWorkerThatRefusesThePreBootIsNotUsed) {
    Worker w;
    auto o = w.Options(TIZwhConnectionOptions(2, "u", "p", ""));
    o.AdditionalOptions["FAKEZWH_MODE"] = "refuse";
    TIZwhConnection c(std::move(o));
    // The process did start, but its refusal of the pre-boot leaves the connection without a
    // current pipe, so no request can reach a worker that was not booted.
    EXPECT_EQ(c.Pipe()->GetCurrent(), nullptr);
    EXPECT_ANY_THROW(TRZwhBootService(c.Writer()).GetBootInfo().Wait());
    // A refusal is handled like a failed start: the request tries three more workers before it
    // fails.
    EXPECT_EQ(c.Starts(), 1 + 3);
    TRZwhConnection empty;
    try {
        // An empty record raises from the call itself, before there is a task to wait for.
        empty.GetBootInfo();
        FAIL();
    } catch (const zel::SysUtils::EInvalidContainer& e) {
        EXPECT_STREQ(e.what(), "Tentativo di utilizzo di un contenitore TRZwhConnection non inizializzato.");
    }
}

TEST(WorkerHost, CommerceRequestsAndTheOrderNotice) {
    Worker w;
    // This poster runs the step at once on the calling thread, where a program with windows would
    // pass it to its GUI thread. The handler may thus run outside the test's thread, hence the
    // atomic below.
    auto rec = TRZwhConnection::Create(w.Options(TIZwhConnectionOptions(4, "u", "p", "")),
                                       [](std::function<void()> step) { step(); });
    auto& commerce = rec.GetCommerce();
    std::atomic<int> got{0};
    commerce.SetOnOrdineUpserted([&](std::int32_t id) { got = id; });
    commerce.UpsertArticolo(1234).GetTask(true).Wait();
    commerce.CollectOrdini().GetTask(true).Wait();
    EXPECT_EQ(got.load(), 77);  // the member in capitals still reaches the handler
    commerce.SetOnOrdineUpserted(nullptr);
    got = 0;
    // Without a handler the notice must still be acknowledged, or this wait would not end well;
    // the zero shows that the old handler is no longer called.
    commerce.CollectOrdini().GetTask(true).Wait();  // acknowledged, nothing run
    EXPECT_EQ(got.load(), 0);
    const auto in = w.Lines("in: ");
    // The pre-boot message takes number 1, and a further request may or may not go out before this
    // one, so 2 and 3 are both right.
    EXPECT_TRUE(Has(in, "{\"$setc.req\":3,\"ZWH.Zel2Commerce.Internals.ZwhCommerceService.UpsertArticolo\":"
                        "{\"idArticolo\":1234}}") ||
                Has(in, "{\"$setc.req\":2,\"ZWH.Zel2Commerce.Internals.ZwhCommerceService.UpsertArticolo\":"
                        "{\"idArticolo\":1234}}"))
        << w.All();
    // Looks for the part after the request number, which is not fixed; a call without parameters
    // carries an empty object.
    bool collect = false;
    for (const auto& l : in)
        collect = collect || l.find("\"ZWH.Zel2Commerce.Internals.ZwhCommerceService.CollectOrdini\":{}") != std::string::npos;
    EXPECT_TRUE(collect) << w.All();
    EXPECT_TRUE(Has(w.Lines("commerce: "), "TIZwhCommerceServiceUpsertArticoloParams { IdArticolo = 1234 }"));
    EXPECT_EQ(ZWH::Zel2Commerce::Internals::TIZwhCommerceServiceMapOrdineParams({5, 6}).ToString(),
              "TIZwhCommerceServiceMapOrdineParams { IdOrdine = 5,  IdDocMast = 6 }");
    EXPECT_THROW(TRZwhConnection().GetCommerce(), zel::SysUtils::EInvalidContainer);
}

TEST(WorkerHost, AFailureNobodyTookOverIsReportedOnce) {
    Worker w;
    std::mutex m;
    std::condition_variable cv;
    std::vector<std::string> captions;
    struct Presenter final : ZelXDK::Json::Dialog::IJexDialogPresenter {
        std::function<void(const std::string&)> seen;
        int Show(const ZelXDK::Json::Dialog::TRJexDialogOptions& o, const ZelXDK::Json::Dialog::TRJexDialogTexts&) override {
            seen(o.Caption);
            return 1;
        }
    };
    auto presenter = std::make_shared<Presenter>();
    // Called when a failure is reported, not necessarily on the test's thread, so it locks before
    // adding the caption and then wakes the wait below.
    presenter->seen = [&](const std::string& c) {
        std::lock_guard lock(m);
        captions.push_back(c);
        cv.notify_all();
    };
    ZelXDK::Json::Dialog::SetPresenter(presenter);
    auto o = w.Options(TIZwhConnectionOptions(2, "u", "p", ""));
    o.AdditionalOptions["ZwhBin"] = "/nonexistent/ZWH.bin";
    auto rec = TRZwhConnection::Create(std::move(o));
    {
        // Taking the task makes its failure the caller's: it raises from Wait and must not be
        // shown by the presenter as well.
        auto detached = rec.GetCommerce().UpsertArticolo(1);
        EXPECT_ANY_THROW(detached.GetTask(true).Wait());
    }
    // Nobody takes this task, so its failure goes to the presenter instead of being lost.
    rec.GetCommerce().UpsertArticolo(2);  // dropped at once
    std::unique_lock lock(m);
    ASSERT_TRUE(cv.wait_for(lock, std::chrono::seconds(20), [&] { return !captions.empty(); }));
    // Two requests failed but one report is expected, the one for the dropped task; a second
    // caption would mean that the failure already taken over was shown too.
    ASSERT_EQ(captions.size(), 1u);
    EXPECT_EQ(captions[0].rfind("[ZWH] ", 0), 0u) << captions[0];
    // The presenter is process-wide and refers to locals of this test, so it must be withdrawn
    // before they go.
    ZelXDK::Json::Dialog::SetPresenter(nullptr);
}

// The e-shop orders window waits for the worker's boot information: opened
// through the GUI poster when it came, never when the worker failed.
TEST(WorkerHost, TheOrdersWindowOpensOnlyAfterTheWorkerAnsweredItsBootInformation) {
    // Counts window openings and posted steps and keeps the captions of reported errors. The
    // presenter, the poster and the opening step share ownership of it, so a late callback still
    // finds it alive.
    struct Esito {
        std::mutex m;
        std::condition_variable cv;
        int aperture = 0, postate = 0;
        std::vector<std::string> errori;
    };
    auto e = std::make_shared<Esito>();
    struct Presenter final : ZelXDK::Json::Dialog::IJexDialogPresenter {
        std::shared_ptr<Esito> e;
        int Show(const ZelXDK::Json::Dialog::TRJexDialogOptions& o, const ZelXDK::Json::Dialog::TRJexDialogTexts&) override {
            std::lock_guard lock(e->m);
            e->errori.push_back(o.Caption);
            e->cv.notify_all();
            return 1;
        }
    };
    auto presenter = std::make_shared<Presenter>();
    presenter->e = e;
    ZelXDK::Json::Dialog::SetPresenter(presenter);
    const ZWH::Zel2Commerce::CGuiPoster poster = [e](std::function<void()> passo) {
        {
            std::lock_guard lock(e->m);
            ++e->postate;
        }
        // Run after the lock is released: the step leads to the opening function, which takes the
        // same non-recursive mutex and would otherwise block for good.
        passo();
    };
    const auto apri = [e] {
        std::lock_guard lock(e->m);
        ++e->aperture;
        e->cv.notify_all();
    };
    {
        Worker w;
        auto rec = TRZwhConnection::Create(w.Options(TIZwhConnectionOptions(4, "u", "p", "")));
        // Returns without the answer, so the test waits on the condition; the twenty seconds are
        // just an upper limit for a slow start.
        AfterBootInfo(rec, poster, apri);
        std::unique_lock lock(e->m);
        ASSERT_TRUE(e->cv.wait_for(lock, std::chrono::seconds(20), [&] { return e->aperture == 1; }));
        // One posted step for one opening shows that the window was opened through the poster and
        // not directly from the connection's thread.
        EXPECT_EQ(e->postate, 1);
        EXPECT_TRUE(e->errori.empty());
    }
    {
        Worker w;
        auto o = w.Options(TIZwhConnectionOptions(2, "u", "p", ""));
        o.AdditionalOptions["ZwhBin"] = "/nonexistent/ZWH.bin";
        auto rec = TRZwhConnection::Create(std::move(o));
        // The worker can't be started, so the wait is for a reported error this time. The count of
        // openings carries over from the block above and must remain 1.
        AfterBootInfo(rec, poster, apri);
        std::unique_lock lock(e->m);
        ASSERT_TRUE(e->cv.wait_for(lock, std::chrono::seconds(20), [&] { return !e->errori.empty(); }));
        EXPECT_EQ(e->errori[0].rfind("[ZWH] ", 0), 0u) << e->errori[0];
        EXPECT_EQ(e->aperture, 1);  // still only the first one
    }
    // An empty record is refused at the call and not through the presenter, since there is no
    // worker to wait for.
    EXPECT_THROW(AfterBootInfo(TRZwhConnection(), poster, apri), zel::SysUtils::EInvalidContainer);
    ZelXDK::Json::Dialog::SetPresenter(nullptr);
}

TEST(WorkerHost, AWorkerDyingMidRequestIsReplacedBootedAndAskedOnceMore) {
    Worker w;
    auto o = w.Options(TIZwhConnectionOptions(4, "u", "p", ""));
    o.AdditionalOptions["FAKEZWH_DIE_ONCE"] = (w.out.parent_path() / "once").string();
    auto rec = TRZwhConnection::Create(std::move(o));
    rec.GetCommerce().UpsertArticolo(55).GetTask(true).Wait();
    // The first start and one replacement. The caller sees none of this: its single wait above
    // succeeds.
    EXPECT_EQ(rec.Get().Starts(), 2);
    EXPECT_EQ(w.Lines("died").size(), 1u);
    EXPECT_EQ(w.Lines("preboot: ").size(), 2u);  // the new worker was booted before the resend
    // The request was sent to both workers, but the first died before recording it, so it counts
    // as carried out once.
    EXPECT_EQ(w.Lines("commerce: "), std::vector<std::string>{"TIZwhCommerceServiceUpsertArticoloParams { IdArticolo = 55 }"});
}

TEST(WorkerHost, MessagesWithoutMembersAreTheEmptyObject) {
    namespace S = ZelXDK::Text::Json::Serialization;
    EXPECT_EQ(S::JsonSerializer::SerializeToString(ZWH::Data::Backup::Internals::TIZwhBackupServicePreBackupParams{}), "{}");
    EXPECT_EQ(S::JsonSerializer::SerializeToString(ZWH::Data::Backup::Internals::TIZwhBackupServicePostRestoreParams{}), "{}");
    // The wire name is derived from the C++ type: the namespace with dots, the class without its
    // TI prefix and Params ending, and a dot between service and method.
    EXPECT_EQ(ZelXDK::SeTC::ConventionOf<ZWH::Data::Backup::Internals::TIZwhBackupServicePreBackupParams>(),
              "ZWH.Data.Backup.Internals.ZwhBackupService.PreBackup");
    // Empty values print as nothing but keep their separators, which gives the two spaces before
    // the closing brace; a type without members prints "{ }", unlike its JSON form "{}".
    EXPECT_EQ(TIZwhBootInfo{}.ToString(),
              "TIZwhBootInfo { DirectoryGuid = ,  MachineGuid = ,  DatabaseGuid = ,  ZwhMetabasePath = ,  ZwhVersion =  }");
    EXPECT_EQ(TIZwhBootServiceGetBootInfoParams{}.ToString(), "TIZwhBootServiceGetBootInfoParams { }");
}
