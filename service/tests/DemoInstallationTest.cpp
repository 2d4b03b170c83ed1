// The main program and the user service of one installation, both real: after
// connecting to the company the main program's post-connect step joins the
// running service; with none running, it starts the one installed beside it.
#include "service/testing/SvcTestSupport.h"
#include "testing/Installazione.h"

using namespace SvcTest;

namespace {
const char* const NotActive = "Il servizio utente di Zelvora non è attivo";

// As the demo run starts it without a display: on a virtual X server.
zel::os::RunResult RunMainProgram(const fs::path& dir) {
    zel::os::RunOptions r;
    r.process.environment = {{"ZELVORA_DIR", dir.string()}};
    r.process.removeEnvironment = {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"};
    r.timeout = std::chrono::seconds(120);
    return zel::os::Run({"xvfb-run", "-a", "-s", "-screen 0 1280x1024x24", ZEL_ZELVORA_EXE, "--screenshot",
                         (dir / "main.png").string()},
                        r);
}
}  // namespace

TEST(DemoInstallationTest, TheMainProgramJoinsTheRunningServiceAfterConnecting) {
    ShtcTest::RuntimeDir();
    zelvora::test::Installazione inst;
    // The pictures the main program ships with.
    for (const auto& e : fs::directory_iterator(ZEL_RES_DIR))
        if (e.path().extension() == ".zel" || e.path().extension() == ".png" || e.path().extension() == ".bmp")
            fs::copy_file(e.path(), inst.Dir() / "Res" / e.path().filename());
    {
        // The settings' folder holds no service program: the installed one (beside the main program) starts.
        ASSERT_FALSE(fs::exists(inst.Dir() / "ZelSvcU"));
        auto alone = RunMainProgram(inst.Dir());
        ASSERT_EQ(alone.exitCode, 0) << alone.stderrText;
        EXPECT_EQ(alone.stderrText.find(NotActive), std::string::npos) << alone.stderrText;
        EXPECT_NE(alone.stderrText.find("collegato a"), std::string::npos) << alone.stderrText;
    }
    Program p;
    p.proc = zel::os::Process::Start(p.Argv({"--local"}), [&] {
        auto o = p.Options();
        o.environment["ZELVORA_DIR"] = inst.Dir().string();
        return o;
    }());
    ShtcTest::LogCapture log;
    auto client = Connect(inst.Dir(), log);
    auto joined = RunMainProgram(inst.Dir());
    ASSERT_EQ(joined.exitCode, 0) << joined.stderrText;
    EXPECT_NE(joined.stderrText.find("collegato a"), std::string::npos) << joined.stderrText;
    EXPECT_EQ(joined.stderrText.find(NotActive), std::string::npos) << joined.stderrText;
    // The main program wrote the service's database settings.
    zel::ini::TIniFile ini((inst.Dir() / "ZelSvc" / "Conf" / "ZelSvc.ini").string());
    EXPECT_EQ(ini.ReadString("Firebird", "User", ""), "SYSDBA");
    EXPECT_EQ(client->Send(Request("STOP", "/")->AsReadOnly())->GetStatusCode(), 202);
    EXPECT_EQ(p.proc.Wait(std::chrono::seconds(30)), std::optional<int>(0));
}
