// The real program: its refusal without a run mode, the run-mode switches, its
// first start, and the two normal ends (STOP and a termination signal).
#include <signal.h>

#include "service/testing/SvcTestSupport.h"
#include "platform/ini/IniFile.h"

using namespace SvcTest;

namespace {
const char* const Refusal = "Non è possibile avviare il servizio di Zelvora direttamente.";
}

// Both an empty command line and an unknown switch must end with exit code 2. RunToEnd fits here
// because the program is expected to stop by itself.
TEST(ProgramTest, WithoutARunModeItRefusesToStartAndLeavesNoPipe) {
    ShtcTest::RuntimeDir();
    for (const std::vector<std::string>& args : {std::vector<std::string>{}, {"--other", "x"}}) {
        Program p;
        auto r = p.RunToEnd(args);
        EXPECT_EQ(r.exitCode, 2);
        EXPECT_NE(r.stderrText.find(Refusal), std::string::npos) << r.stderrText;
        EXPECT_NE(r.stderrText.find("\n\nDettagli:\n"), std::string::npos);
        std::error_code ec;
        // The exchange folder may be missing or empty, but must hold no socket. The error_code
        // overloads turn a file system error into a result instead of an exception.
        EXPECT_TRUE(!fs::exists(p.ws.path / "Scambio", ec) || fs::is_empty(p.ws.path / "Scambio", ec));
    }
}

TEST(ProgramTest, RunModeSwitchesGiveTheServerAddressThatProbeReports) {
    ShtcTest::RuntimeDir();
    struct Case {
        std::vector<std::string> args;
        std::string url;
    };
    // The cases fix the precedence: --local beats --client and gives an empty address, the last of
    // two --client values wins, a bare --client counts as "1", and --server beats --client.
    const Case cases[] = {
        {{"--local", "--client", "a"}, ""},
        {{"--client", "a", "--client", "b"}, "b"},
        {{"--client"}, "1"},
        {{"--server", "--client", "c"}, "localhost"},
    };
    for (const auto& c : cases) {
        // A fresh Program for each case gives it its own workspace, so the client cannot reach the
        // service of the previous case.
        Program p;
        p.Start(c.args);
        ShtcTest::LogCapture log;
        auto client = Connect(p.ws.path, log);
        auto rsp = client->Send(Request("PROBE", "/")->AsReadOnly());
        EXPECT_EQ(rsp->GetStatusCode(), 200);
        EXPECT_EQ(Header(rsp, "x-zelsvc-url"), c.url) << c.args.size();
        EXPECT_EQ(Header(rsp, "x-zelsvc-ver").rfind("ZelSvcU/", 0), 0u) << Header(rsp, "x-zelsvc-ver");
        EXPECT_EQ(client->Send(Request("STOP", "/")->AsReadOnly())->GetStatusCode(), 202);
        // The 202 only says that STOP was accepted; the exit code is what proves that the process
        // ended normally.
        EXPECT_EQ(p.proc.Wait(std::chrono::seconds(30)), std::optional<int>(0));
    }
}

TEST(ProgramTest, FirstStartWritesLoggingOffAndTheVersionsRecord) {
    ShtcTest::RuntimeDir();
    Program p;
    p.Start({"--local"});
    ShtcTest::LogCapture log;
    auto client = Connect(p.ws.path, log);
    // An answered PROBE means that startup has got far enough for the files checked below to
    // exist.
    EXPECT_EQ(client->Send(Request("PROBE", "/")->AsReadOnly())->GetStatusCode(), 200);
    const fs::path ini = p.ws.path / "ZelSvc" / "Conf" / "ZelSvc.ini";
    ASSERT_TRUE(fs::exists(ini));
    // The default "?" makes a missing key fail the comparison instead of passing for logging
    // switched off.
    EXPECT_EQ(zel::ini::TIniFile(ini.string()).ReadString("Logging", "Enabled", "?"), "0");
    // The main program writes the database password into it: owner only.
    EXPECT_EQ(fs::status(ini).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
    // is_empty throws when the path does not exist, so this also requires the Logs folder to have
    // been created.
    EXPECT_TRUE(fs::is_empty(p.ws.path / "ZelSvc" / "Logs"));
    EXPECT_TRUE(fs::is_directory(p.ws.path / "ZelSvc" / "Data"));
    zel::ini::TIniFile versions((p.common.path / "Zelvora" / "ZelSvc.ini").string());
    EXPECT_EQ(versions.ReadSection("Versions").size(), 1u);
    // The main window is up in the program: GET /ui is taken.
    EXPECT_EQ(client->Send(Request("GET", "/ui")->AsReadOnly())->GetStatusCode(), 202);
    EXPECT_EQ(client->Send(Request("STOP", "/")->AsReadOnly())->GetStatusCode(), 202);
    EXPECT_EQ(p.proc.Wait(std::chrono::seconds(30)), std::optional<int>(0));
}

TEST(ProgramTest, LoggingEnabledWritesOneLogFilePerRun) {
    ShtcTest::RuntimeDir();
    Program p;
    fs::create_directories(p.ws.path / "ZelSvc" / "Conf");
    // Has to be written before Start, so that the program finds logging enabled when it reads its
    // settings.
    zel::ini::TIniFile((p.ws.path / "ZelSvc" / "Conf" / "ZelSvc.ini").string()).WriteInteger("Logging", "Enabled", 1);
    p.Start({"--local"});
    ShtcTest::LogCapture log;
    auto client = Connect(p.ws.path, log);
    client->Send(Request("STOP", "/")->AsReadOnly());
    EXPECT_EQ(p.proc.Wait(std::chrono::seconds(30)), std::optional<int>(0));
    std::vector<std::string> names;
    // Listed only after the process has ended, so a file created during shutdown would be counted
    // too.
    for (const auto& e : fs::directory_iterator(p.ws.path / "ZelSvc" / "Logs")) names.push_back(e.path().filename());
    ASSERT_EQ(names.size(), 1u);
    EXPECT_EQ(names[0].rfind("ZelSvcU_", 0), 0u);
    // The sample name serves only for its length: 8 characters of prefix, 19 of timestamp and 4 of
    // extension make 31.
    EXPECT_EQ(names[0].size(), std::string("ZelSvcU_2026-12-17-21-41-03.log").size());
}

TEST(ProgramTest, ATerminationSignalClosesTheServiceNormally) {
    ShtcTest::RuntimeDir();
    Program p;
    p.Start({"--local"});
    ShtcTest::LogCapture log;
    auto client = Connect(p.ws.path, log);
    EXPECT_EQ(client->Send(Request("PROBE", "/")->AsReadOnly())->GetStatusCode(), 200);
    // An unhandled SIGTERM would kill the process; exit code 0 shows that the signal was turned
    // into an orderly close.
    p.proc.Signal(SIGTERM);
    EXPECT_EQ(p.proc.Wait(std::chrono::seconds(30)), std::optional<int>(0));
}

TEST(ProgramTest, AnUnwritableVersionsRecordIsOnlyAWarning) {
    ShtcTest::RuntimeDir();
    Program p;
    // A plain file takes the name of the folder that should hold the versions record, so the
    // record cannot be written, whatever the user's permissions. The temporary stream is closed at
    // the end of this statement, before the program starts.
    std::ofstream(p.common.path / "Zelvora") << "un file, non una cartella";
    p.Start({"--server"});
    ShtcTest::LogCapture log;
    auto client = Connect(p.ws.path, log);
    EXPECT_EQ(Header(client->Send(Request("PROBE", "/")->AsReadOnly()), "x-zelsvc-url"), "localhost");
    client->Send(Request("STOP", "/")->AsReadOnly());
    EXPECT_EQ(p.proc.Wait(std::chrono::seconds(30)), std::optional<int>(0));
}

TEST(ProgramTest, OnADesktopTheWindowShowsAndTheServiceStopsNormally) {
    ShtcTest::RuntimeDir();
    Program p;
    auto o = p.Options();
    // With this variable gone Qt chooses its platform from the display, here the virtual one that
    // xvfb-run provides.
    o.removeEnvironment.push_back("QT_QPA_PLATFORM");
    // Argv is not used because the process started is xvfb-run, with the service as its argument.
    // It passes on the service's exit code, so the last check still sees how the service ended.
    p.proc = zel::os::Process::Start({"xvfb-run", "-a", "-s", "-screen 0 1280x1024x24", ZEL_SVCU_EXE, "--local"}, o);
    ShtcTest::LogCapture log;
    auto client = Connect(p.ws.path, log, std::chrono::seconds(60));
    EXPECT_EQ(client->Send(Request("GET", "/ui")->AsReadOnly())->GetStatusCode(), 202);
    // Asking again while the window is already requested is accepted just the same.
    EXPECT_EQ(client->Send(Request("GET", "/ui")->AsReadOnly())->GetStatusCode(), 202);
    EXPECT_EQ(client->Send(Request("STOP", "/")->AsReadOnly())->GetStatusCode(), 202);
    EXPECT_EQ(p.proc.Wait(std::chrono::seconds(60)), std::optional<int>(0));
}
