// The tray's choices and the registry monitor that follows the theme key.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>

#include "service/testing/SvcTestSupport.h"
#include "service/Zel.RegMonitoring.h"
#include "service/_ZelSvc.TrayNotifications.h"

using namespace ZelSvc::App;

TEST(TrayTest, IconsBalloonsAndTheInformationText) {
    EXPECT_EQ(TrayIconOf(0), TEZelSvcTrayIcon::Normal);
    EXPECT_EQ(TrayIconOf(5), TEZelSvcTrayIcon::Normal);
    EXPECT_EQ(TrayIconOf(4), TEZelSvcTrayIcon::Crit);
    EXPECT_EQ(BalloonKindOf(-1), TEZelSvcBalloonKind::None);
    EXPECT_EQ(BalloonKindOf(0), TEZelSvcBalloonKind::None);
    EXPECT_EQ(BalloonKindOf(2), TEZelSvcBalloonKind::Info);
    EXPECT_EQ(BalloonKindOf(3), TEZelSvcBalloonKind::Warning);
    EXPECT_EQ(BalloonKindOf(4), TEZelSvcBalloonKind::Error);
    const std::string text = TrayAboutText("ZelSvcU/4.0 @ x", "", "/opt/zel");
    // rfind with position 0 matches only at the start, so this checks the opening of the text and
    // leaves the version number after "v" free.
    EXPECT_EQ(text.rfind("ZelSvcU/4.0 @ x\n\nModalità PC singolo\nDirectory: /opt/zel\n\n- ZelXDK v", 0), 0u);
    // The second argument selects the mode line: empty gives the single PC, "localhost" the
    // server, another host name the client with that name in the text.
    EXPECT_NE(TrayAboutText("v", "localhost", "/w").find("Modalità server\n"), std::string::npos);
    EXPECT_NE(TrayAboutText("v", "srv", "/w").find("Modalità client (\\\\srv\\)\n"), std::string::npos);
}

namespace {
const char* const Key = "Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize";

// Collects the monitor's reports in order of arrival, under a lock because the callback and the
// waiting test may be on different threads.
struct Reports {
    std::mutex m;
    std::condition_variable cv;
    std::vector<std::vector<std::string>> got;
    void Add(const std::vector<std::string>& r) {
        std::lock_guard lock(m);
        got.push_back(r);
        cv.notify_all();
    }
    // Waits for the n-th report; the limit only ends a test that would hang.
    std::vector<std::string> Wait(std::size_t n) {
        std::unique_lock lock(m);
        // The predicate looks at the count, not at the signal, so a report that came before the
        // call is not missed and a spurious wake-up does not end the wait.
        if (!cv.wait_for(lock, std::chrono::seconds(20), [&] { return got.size() >= n; }))
            throw std::runtime_error("nessuna notifica dal monitor");
        // n counts from 1. The result is a copy, so reports added later cannot disturb it.
        return got[n - 1];
    }
};
}  // namespace

TEST(TrayTest, RegistryMonitorReportsAddedAndRemovedNamesAndStopsAtOnce) {
    ShtcTest::TempDir dir;
    auto reg = std::make_shared<zel::os::Registry>(dir.path / "registry.ini");
    // Creates the key before Start, which fails on a missing one. This value is there from the
    // beginning, so the first report names only the second value.
    reg->WriteInteger(Key, "AppsUseLightTheme", 1);
    // Declared before the monitor, so it is destroyed after it: the callback holds a reference to
    // it.
    Reports reports;
    TRegMonitor monitor(reg, TZelRegRoot::CurrentUser, Key, [&](const std::vector<std::string>& r) { reports.Add(r); });
    monitor.Start();
    // From here each change is followed by a wait for its report, which keeps report n paired with
    // change n.
    reg->WriteInteger(Key, "SystemUsesLightTheme", 0);
    auto r1 = reports.Wait(1);
    ASSERT_EQ(r1.size(), 1u);
    EXPECT_NE(r1[0].find("    added value \"SystemUsesLightTheme\" to HKEY_CURRENT_USER\\" + std::string(Key)),
              std::string::npos)
        << r1[0];
    reg->WriteInteger(Key, "SystemUsesLightTheme", 1);  // data only: an empty report
    EXPECT_TRUE(reports.Wait(2).empty());
    // Writing a value in a subkey creates the subkey too, yet a single line is expected.
    reg->WriteInteger(std::string(Key) + "\\Sub", "x", 1);
    EXPECT_EQ(reports.Wait(3).size(), 1u);  // added key "Sub"
    reg->DeleteKey(std::string(Key) + "\\Sub");
    auto r4 = reports.Wait(4);
    ASSERT_EQ(r4.size(), 1u);
    EXPECT_NE(r4[0].find("removed key \"Sub\""), std::string::npos);
    // Stopping must not wait for another registry change; five seconds is a generous bound for a
    // slow machine.
    const auto before = std::chrono::steady_clock::now();
    monitor.Stop();
    EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(5));
}

TEST(TrayTest, MonitorOfAMissingKeyDoesNotStart) {
    ShtcTest::TempDir dir;
    auto reg = std::make_shared<zel::os::Registry>(dir.path / "registry.ini");
    // The callback can be null here because Start is expected to throw before there is anything to
    // report.
    TRegMonitor monitor(reg, TZelRegRoot::CurrentUser, Key, nullptr);
    try {
        monitor.Start();
        ADD_FAILURE();
    } catch (const std::exception& e) {
        EXPECT_EQ(std::string(e.what()), std::string("ERROR : Unable to open registry key ") + Key);
    }
}
