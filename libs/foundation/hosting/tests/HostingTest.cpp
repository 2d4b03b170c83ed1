/*
 * Runs a small program class through the hosting base and checks its exit code, configuration and
 * error logging. The tests steer Main through g_result and g_throw and read what it left in g_seen
 * and g_logged. These globals and the exit code outlive a run, so each test sets what it depends
 * on.
 */
#include <gtest/gtest.h>

#include "libs/foundation/hosting/ZelXDK.Hosting.h"

using namespace ZelXDK::Hosting;
using namespace ZelXDK::Logging;

namespace {
std::vector<TRZelLogMessage> g_logged;
int g_result = 0;
bool g_throw = false;
std::string g_seen;

class TTestProgram final : public TProgramBase {
protected:
    TRZelLogger CreateLogger() override {
        return TRZelLogger::Create("App.TProgram", std::make_shared<TIZelLogToProcSink>(
                                                        [](const TRZelLogMessage& m) { g_logged.push_back(m); }, true));
    }
    int Main(const std::vector<std::string>&) override {
        g_seen = Configuration().GetValue("Sign.Input");
        EXPECT_EQ(TProgramBase::GetEntryHost().get(), this);
        if (g_throw) throw ZelXDK::SysUtils::EInvalidOperation("guasto");
        return g_result;
    }
};

// The host stays registered after Run returns and until its last reference goes. The exit code is
// read after that, so it does not live in the host.
int RunProgram(std::vector<const char*> argv) {
    auto host = TProgramBase::Run<TTestProgram>(static_cast<int>(argv.size()), argv.data());
    EXPECT_NE(TProgramBase::TryGetEntryHost(), nullptr);
    host.reset();
    EXPECT_EQ(TProgramBase::TryGetEntryHost(), nullptr);
    return TProgramBase::ExitCode();
}
}  // namespace

TEST(ProgramBase, MainsResultIsTheExitCodeAndACommandLineOptionBeatsTheEnvironment) {
    ::setenv("SIGN_INPUT", "dall-ambiente", 1);
    g_result = 2;
    EXPECT_EQ(RunProgram({"prog", "--sign-input", "dalla-riga"}), 2);
    EXPECT_EQ(g_seen, "dalla-riga");
    g_result = 0;
    EXPECT_EQ(RunProgram({"prog"}), 0);
    EXPECT_EQ(g_seen, "dall-ambiente");
    ::unsetenv("SIGN_INPUT");
    EXPECT_THROW(TProgramBase::GetEntryHost(), ZelXDK::SysUtils::EInvalidOperation);
}

TEST(ProgramBase, AnExceptionFromMainIsLoggedCriticalAndFailsTheProcess) {
    g_logged.clear();
    g_throw = true;
    // Cleared first, so that the 1 below can only come from the failed run.
    TProgramBase::SetExitCode(0);
    EXPECT_EQ(RunProgram({"prog"}), 1);
    g_throw = false;
    // Stops the test here if nothing was logged, as the lines below index the first entry.
    ASSERT_EQ(g_logged.size(), 1u);
    EXPECT_EQ(g_logged[0].Severity, TTZelLogSeverity::Critical);
    ASSERT_NE(g_logged[0].Exception, nullptr);
    EXPECT_NE(g_logged[0].Exception->ToString().find("guasto"), std::string::npos);
    TProgramBase::SetExitCode(0);
}
