// A parent pipe and a real child program (tests/helper/SetcChild.cpp).
#include <gtest/gtest.h>

#include <thread>

#include "libs/foundation/setc/ZelXDK.SeTC.IPC.h"
#include "libs/foundation/setc/tests/SetcTestSupport.h"

using namespace setc_test;
using namespace ZelXDK::SeTC::IPC;

namespace {

std::shared_ptr<TIParentProcessSetcPipe> StartChild(const std::string& mode, int killTimeout = 10000) {
    auto options = TIParentProcessSetcPipeOptions::Create(
        TRProcessStartupOptions::Create(ZEL_SETC_CHILD, {mode}), [killTimeout](TIParentProcessSetcPipeOptions& o) {
            o.SetProcessKillTimeout(killTimeout);
            o.Map<std::string>([](const ISetcTransactionContextPtr&, const std::string& s) { return "pong:" + s; },
                               "parent.ping");
        });
    return TIParentProcessSetcPipe::Create(options);
}

// The child's exit code, waiting at most `seconds`.
std::optional<std::uint32_t> ExitCode(const std::shared_ptr<IProcess>& process, int seconds = 15) {
    auto ended = process->GetAwaiter();
    if (!Finishes(ended, seconds)) return std::nullopt;
    return ended.Wait();
}

}  // namespace

TEST(SetcProcess, ParentAndChildServeEachOtherAndTheChildEndsOnTheEmptyLine) {
    auto pipe = StartChild("serve");
    EXPECT_EQ(pipe->GetName().rfind("ipc://zel_foundation_setc_child(", 0), 0u) << pipe->GetName();
    TRSetcPipe p(pipe);
    EXPECT_EQ(p.RequestAsync<std::string>(std::string("ciao"), {}, {}, "test.echo").Wait(), "echo:ciao");
    // The child's handler asks the parent before it answers.
    EXPECT_EQ(p.RequestAsync<std::string>(std::string("x"), {}, {}, "test.askParent").Wait(), "pong:x");
    auto closed = p.CloseAsync();
    ASSERT_TRUE(Finishes(closed));
    EXPECT_EQ(ExitCode(pipe->GetProcess()), 0u);
}

// Callers waiting side by side each get their own answer, and a caller whose
// answer never comes because the child died learns it, instead of sleeping on.
TEST(SetcProcess, WaitingCallersGetTheirAnswersOrTheClose) {
    auto pipe = StartChild("serve");
    TRSetcPipe p(pipe);
    auto ask = [&p](const std::string& tag) {
        for (int i = 0; i < 200; ++i) {
            const std::string text = tag + std::to_string(i);
            EXPECT_EQ(p.RequestAsync<std::string>(text, {}, {}, "test.echo").Wait(), "echo:" + text);
        }
    };
    std::thread other(ask, "b");
    ask("a");
    other.join();
    auto last = p.RequestAsync<std::string>(std::string("x"), {}, {}, "test.die");
    EXPECT_ANY_THROW(last.Wait());
    EXPECT_TRUE(FaultOf(last).Is<ESetcPipeClosed>()) << FaultOf(last).ToString();
    EXPECT_EQ(ExitCode(pipe->GetProcess()), 5u);
}

TEST(SetcProcess, ChildThatDoesNotEndIsKilledAfterTheTimeOut) {
    auto pipe = StartChild("stubborn", 300);
    TRSetcPipe p(pipe);
    EXPECT_EQ(p.RequestAsync<std::string>(std::string("a"), {}, {}, "test.echo").Wait(), "echo:a");
    const auto start = std::chrono::steady_clock::now();
    p.CloseAsync().Sync();
    EXPECT_EQ(ExitCode(pipe->GetProcess()), 137u);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
}

TEST(SetcProcess, TerminationReportStaysTheCloseReason) {
    auto pipe = StartChild("report");
    EXPECT_EQ(ExitCode(pipe->GetProcess()), 3u);
    ASSERT_TRUE(Finishes(pipe->WhenClosed()));
    // The exit code arrives after the report; it does not replace it.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    TRException reason = pipe->GetCloseReason();
    ASSERT_TRUE(reason.Is<EChildTerminationException>()) << reason.ToString();
    auto chain = Chain(reason.Ptr());
    EXPECT_NE(std::find(chain.begin(), chain.end(), "Guasto simulato del figlio."), chain.end()) << reason.ToString();
    ASSERT_TRUE(reason.As<EChildTerminationException>()->AsInterpolatedException());
}

// The test program's own child pipe is never made here: that would read the
// test's standard input.
TEST(SetcProcess, ChildPipeIsMadeOnlyOnDemand) {
    EXPECT_EQ(TIChildProcessSetcPipe::TryGetInstance(), nullptr);
    EXPECT_TRUE(TIChildProcessSetcPipe::TryGetInitOptions());
    auto opts = TISetcPipeOptions::Create();
    EXPECT_TRUE(TIChildProcessSetcPipe::TrySetInitOptions(opts));
    EXPECT_EQ(TIChildProcessSetcPipe::TryGetInitOptions(), opts);
    EXPECT_EQ(TIChildProcessSetcPipe::TryGetInstance(), nullptr);
}

TEST(SetcProcess, MissingOptionsAndUnstartableChild) {
    EXPECT_THROW(TIParentProcessSetcPipe::Create(nullptr), SysUtils::EArgumentNilException);
    auto options = TIParentProcessSetcPipeOptions::Create(TRProcessStartupOptions::Create("/nonexistent/child"));
    EXPECT_ANY_THROW(TIParentProcessSetcPipe::Create(options));
}
