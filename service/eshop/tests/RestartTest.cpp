// The restart rules and the status notifications of a shop, with the module in a
// service run in this process: a failure before any completed cycle is critical
// and leaves the shop stopped; once a cycle has completed, a failure is a silent
// warning and the program starts again at once. A fake sync program
// (fake/FakeSync.cpp) stands for Zel2Prestashop.bin, whose shop lies outside this
// machine.
#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>

#include "service/ZelSvc.App.h"
#include "service/ZelSvc.Host.h"
#include "service/eshop/ZelSvc.Modules.Prestashop.Impl.h"
#include "service/testing/SvcTestSupport.h"

namespace {

namespace fs = std::filesystem;
using namespace ZelSvc::API::Notifications;

struct Shown {
    int severity;
    std::string title, body;
    bool silent;
};

struct InProcessService {
    ShtcTest::TempDir ws, common;
    AppTest::TTestAppBuilder builder{{"--local"}, "ZelSvcU"};
    std::shared_ptr<Zel::App::Core_::IZelAppWriter> app;
    std::unique_ptr<ZelSvc::App::TRApp> shell;
    std::thread loop;
    std::mutex m;
    std::condition_variable cv;
    std::vector<Shown> shown;

    explicit InProcessService(const std::string& mode) {
        ShtcTest::RuntimeDir();
        fs::create_directories(ws.path / "Res");
        std::ofstream(ws.path / "Res" / "Data.ini") << "[Aziende]\n1=Prima\n";
        fs::create_directories(ws.path / "Az1" / "eCommerce");
        // Enabled shop 1 under a section name in another case; shop 2 is not enabled.
        std::ofstream(ws.path / "Az1" / "eCommerce" / "Prestashop.ini")
            << "[Shop1]\nEnabled=1\nUrl=https://negozio.test\nDisplayName=Negozio\n[shop2]\nUrl=x\n[shopX]\nEnabled=1\n";
        std::ofstream(ws.path / "fake-mode.txt") << mode << "\n";
        fs::create_symlink(ZEL_FAKE_SYNC_EXE, ws.path / "Zel2Prestashop.bin");
        ZelSvc::App::TRZelSvcAppOptions o;
        o.Host.Workspace = ws.path.string();
        o.Host.CommonDataRoot = common.path.string();
        shell = std::make_unique<ZelSvc::App::TRApp>(std::move(o));
        app = builder.Build();
        auto host = shell->HostBuilder();
        host->AddModule(ZelSvc::Modules::Prestashop::Impl::CreatePrestashopModule());
        host->OnPrep(app);
        bool skip = false;
        host->BeforeRun(app, skip);
        shell->Main(Zel::App::TRZelApp(app));
        app->GetExtension<ZelSvc::Host::TIZelSvc>()->_onNotif->Subscribe([this](ZelSvc::API::IZelSvcNotificationPtr n) {
            auto notif = std::dynamic_pointer_cast<IZelSvcNotification>(n);
            if (!notif) return;
            bool silent = false;
            for (const auto& b : notif->GetBehaviors()->ToArray())
                silent = silent || std::dynamic_pointer_cast<TIZelSvcNotifSilentBehavior>(b) != nullptr;
            std::lock_guard g(m);
            shown.push_back({notif->GetSeverity(), notif->GetTitle(), notif->GetBody(), silent});
            cv.notify_all();
        });
        loop = std::thread([this] { shell->MainLoop()->Run(); });
        host->AfterRun(app);
    }
    ~InProcessService() {
        StopModules();
        shell->MainLoop()->Quit();
        loop.join();
    }
    void StopModules() {
        if (stopped) return;
        stopped = true;
        shell->HostBuilder()->StopModules(app);
    }
    bool stopped = false;
    // The first notification that satisfies pred.
    template <class F>
    Shown WaitFor(F pred) {
        std::unique_lock g(m);
        Shown found{};
        const bool ok = cv.wait_for(g, std::chrono::seconds(30), [&] {
            for (const auto& s : shown)
                if (pred(s)) return found = s, true;
            return false;
        });
        if (!ok) throw std::runtime_error("notifica non ricevuta");
        return found;
    }
    std::vector<std::string> Starts() { return Lines("fake-starts.txt"); }
    std::vector<std::string> Ends() { return Lines("fake-ends.txt"); }
    std::vector<std::string> Lines(const char* name) {
        std::ifstream f(ws.path / name);
        std::vector<std::string> ids;
        for (std::string l; std::getline(f, l);) ids.push_back(l);
        return ids;
    }
};

}  // namespace

TEST(EshopRestartTest, AFailureBeforeAnyCompletedCycleIsCriticalAndStopsTheShop) {
    InProcessService svc("fail");
    auto s = svc.WaitFor([](const Shown& s) { return s.severity == 4; });
    EXPECT_EQ(s.title, "Negozio");
    EXPECT_FALSE(s.silent);
    EXPECT_EQ(s.body.rfind("[runtime_error] Chiave del servizio web non valida\r\n", 0), 0u) << s.body;
    EXPECT_NE(s.body.find("Articoli: 3 / 10\r\n"), std::string::npos);
    // The progress notification before it was neutral and silent.
    auto first = svc.WaitFor([](const Shown& s) { return s.body.rfind("Negozio 1: articoli in corso", 0) == 0; });
    EXPECT_EQ(first.severity, 0);
    EXPECT_TRUE(first.silent);
    // Only the enabled shop 1 started, and once: a restart would have been started
    // by the failure's handler right after raising this notification.
    EXPECT_EQ(svc.Starts(), std::vector<std::string>{"1"});
}

TEST(EshopRestartTest, AFailureAfterACompletedCycleIsASilentWarningAndRestartsAtOnce) {
    InProcessService svc("done-fail");
    auto done = svc.WaitFor([](const Shown& s) { return s.body.rfind("Sincronizzato.", 0) == 0; });
    EXPECT_EQ(done.severity, 2);
    auto s = svc.WaitFor([](const Shown& s) { return s.severity == 3; });
    EXPECT_TRUE(s.silent);
    EXPECT_NE(s.body.find("\r\nUltima sincronizzazione: "), std::string::npos) << s.body;
    // Every run fails after its cycle, so the program keeps being started again.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (svc.Starts().size() < 2 && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_GE(svc.Starts().size(), 2u);
    // Stopping the module while the program keeps being restarted ends every
    // program it started, the last one included, before the service goes.
    svc.StopModules();
    EXPECT_EQ(svc.Ends().size(), svc.Starts().size());
}
