// The restart rules and the status notifications of a shop, with the module in a
// service run in this process: a failure before any completed cycle is critical
// and leaves the shop stopped; once a cycle has completed, a failure is a silent
// warning and the program starts again at once. A fake sync program
// (fake/FakeSync.cpp) stands for Zel2Prestashop.bin here, as the real one cannot
// be made to fail after a completed cycle on demand (SyncProgramTest.cpp runs the
// real one).
#include <gtest/gtest.h>

#include "service/eshop/tests/EshopService.h"

namespace {

namespace fs = std::filesystem;
using EshopTest::Shown;

// A workspace with company 1 and the fake sync program beside the service.
struct FakeSyncWorkspace {
    ShtcTest::TempDir ws;
    explicit FakeSyncWorkspace(const std::string& mode) {
        fs::create_directories(ws.path / "Res");
        std::ofstream(ws.path / "Res" / "Data.ini") << "[Aziende]\n1=Prima\n";
        fs::create_directories(ws.path / "Az1" / "eCommerce");
        // Enabled shop 1 under a section name in another case; shop 2 is not enabled.
        std::ofstream(ws.path / "Az1" / "eCommerce" / "Prestashop.ini")
            << "[Shop1]\nEnabled=1\nUrl=https://negozio.test\nDisplayName=Negozio\n[shop2]\nUrl=x\n[shopX]\nEnabled=1\n";
        std::ofstream(ws.path / "fake-mode.txt") << mode << "\n";
        fs::create_symlink(ZEL_FAKE_SYNC_EXE, ws.path / "Zel2Prestashop.bin");
    }
};

struct InProcessService : FakeSyncWorkspace, EshopTest::InProcessService {
    explicit InProcessService(const std::string& mode)
        : FakeSyncWorkspace(mode), EshopTest::InProcessService(ws.path) {}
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
