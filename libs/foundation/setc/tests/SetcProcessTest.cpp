// A parent pipe and a real child program (tests/helper/SetcChild.cpp).
#include <gtest/gtest.h>

#include <future>
#include <mutex>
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

// A "parent.ping" handler that tells when it runs and holds until released.
struct THeldHandler {
    std::once_flag once;
    std::promise<void> enteredSignal;
    std::shared_future<void> entered = enteredSignal.get_future().share();
    std::promise<void> releaseSignal;
    std::shared_future<void> release = releaseSignal.get_future().share();
};

std::shared_ptr<TIParentProcessSetcPipe> StartChildWithHeldParent(const std::shared_ptr<THeldHandler>& held) {
    auto options = TIParentProcessSetcPipeOptions::Create(
        TRProcessStartupOptions::Create(ZEL_SETC_CHILD, {"serve"}), [held](TIParentProcessSetcPipeOptions& o) {
            o.Map<std::string>(
                [held](const ISetcTransactionContextPtr&, const std::string& s) {
                    std::call_once(held->once, [&] { held->enteredSignal.set_value(); });
                    held->release.wait();
                    return "pong:" + s;
                },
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

// A waiting caller reads its answer itself. While it does, the child's request
// it meets runs on the pool, another caller's answer reaches that caller, a
// blocked handler in the child stops nothing there, and its own cancel ends
// its wait at once; afterwards the next caller reads on.
TEST(SetcProcess, ACallerReadingItsAnswerServesTheOthersAndStopsAtItsCancel) {
    auto held = std::make_shared<THeldHandler>();
    auto pipe = StartChildWithHeldParent(held);
    TRSetcPipe p(pipe);
    EXPECT_EQ(p.RequestAsync<std::string>(std::string("a"), {}, {}, "test.echo").Wait(), "echo:a");
    auto cts = CancellationTokenSource::Create();
    std::thread other([&] {
        held->entered.wait();
        // The child's handler waits for the parent's held one: its pipe still answers.
        EXPECT_EQ(p.RequestAsync<std::string>(std::string("b"), {}, {}, "test.echo").Wait(), "echo:b");
        cts.Cancel();
    });
    auto asked = p.RequestAsync<std::string>(std::string("x"), cts.GetCancellationToken(), {}, "test.askParent");
    EXPECT_THROW(asked.Wait(), Threading::ETaskCanceled);
    other.join();
    held->releaseSignal.set_value();
    EXPECT_EQ(p.RequestAsync<std::string>(std::string("c"), {}, {}, "test.echo").Wait(), "echo:c");
    ASSERT_TRUE(Finishes(p.CloseAsync()));
    EXPECT_EQ(ExitCode(pipe->GetProcess()), 0u);
}

// Closing while one caller reads and another waits for the turn: both learn
// the close, nobody waits on.
TEST(SetcProcess, ClosingWhileACallerReadsGivesEveryWaiterTheClose) {
    auto held = std::make_shared<THeldHandler>();
    auto pipe = StartChildWithHeldParent(held);
    TRSetcPipe p(pipe);
    Threading::Task<std::string> second;
    std::thread closer([&] {
        held->entered.wait();
        second = p.RequestAsync<std::string>(std::string("y"), {}, {}, "test.askParent");
        std::thread waiter([&] { second.Sync(); });
        p.CloseAsync();
        waiter.join();
    });
    auto first = p.RequestAsync<std::string>(std::string("x"), {}, {}, "test.askParent");
    EXPECT_ANY_THROW(first.Wait());
    closer.join();
    EXPECT_TRUE(FaultOf(first).Is<ESetcPipeClosed>()) << FaultOf(first).ToString();
    EXPECT_TRUE(FaultOf(second).Is<ESetcPipeClosed>()) << FaultOf(second).ToString();
    held->releaseSignal.set_value();
    ASSERT_TRUE(Finishes(pipe->WhenClosed()));
    EXPECT_TRUE(ExitCode(pipe->GetProcess()).has_value());
}

// After a caller has read its answer and left, a request from the child that
// nobody waits for is still read and served.
TEST(SetcProcess, AChildRequestArrivingWhileNoCallerWaitsIsServed) {
    auto pipe = StartChild("serve");
    TRSetcPipe p(pipe);
    EXPECT_EQ(p.RequestAsync<std::string>(std::string("a"), {}, {}, "test.echo").Wait(), "echo:a");
    // Not waited for: only the pipe's own reader can bring the child's request in.
    auto asked = p.RequestAsync<std::string>(std::string("x"), {}, {}, "test.askParent");
    ASSERT_TRUE(Finishes(asked));
    EXPECT_EQ(asked.Wait(), "pong:x");
    ASSERT_TRUE(Finishes(p.CloseAsync()));
    EXPECT_EQ(ExitCode(pipe->GetProcess()), 0u);
}

// A handler in the child that blocks does not stop the child's pipe: the
// request that lets it go is read and served while it waits.
TEST(SetcProcess, ABlockingHandlerInTheChildLetsTheNextRequestsIn) {
    auto pipe = StartChild("serve");
    TRSetcPipe p(pipe);
    auto held = p.RequestAsync<std::string>(std::string("h"), {}, {}, "test.hold");
    EXPECT_EQ(p.RequestAsync<std::string>(std::string("a"), {}, {}, "test.echo").Wait(), "echo:a");
    EXPECT_EQ(p.RequestAsync<std::string>(std::string("r"), {}, {}, "test.release").Wait(), "released");
    EXPECT_EQ(held.Wait(), "held:h");
    ASSERT_TRUE(Finishes(p.CloseAsync()));
    EXPECT_EQ(ExitCode(pipe->GetProcess()), 0u);
}

// A caller that read its own answer leaves the turn parked for its next
// request; once the callers stop coming back, the pipe's own reader takes it
// again: the child's request, which nobody here waits for, and the answer
// read without help are still read.
TEST(SetcProcess, InputNobodyWaitsForIsReadOnceTheCallersStopComingBack) {
    auto pipe = StartChild("serve");
    TRSetcPipe p(pipe);
    for (int i = 0; i < 50; ++i)
        ASSERT_EQ(p.RequestAsync<std::string>(std::to_string(i), {}, {}, "test.echo").Wait(), "echo:" + std::to_string(i));
    auto asked = p.RequestAsync<std::string>(std::string("x"), {}, {}, "test.askParent");
    ASSERT_TRUE(Finishes(asked));
    EXPECT_EQ(asked.Wait(), "pong:x");
    ASSERT_TRUE(Finishes(p.CloseAsync()));
    EXPECT_EQ(ExitCode(pipe->GetProcess()), 0u);
}

// A caller takes the turn from the pipe's own reader while that one waits in
// the kernel for the next bytes: the child's request and the answer that
// nobody waits for are read by the pipe's reader, which then reads on; the
// next caller wakes it and reads its own answer.
TEST(SetcProcess, ACallerTakesTheTurnFromTheReaderWaitingForBytes) {
    auto pipe = StartChild("serve");
    TRSetcPipe p(pipe);
    for (int i = 0; i < 50; ++i) {
        auto asked = p.RequestAsync<std::string>(std::string("x"), {}, {}, "test.askParent");
        ASSERT_TRUE(Finishes(asked));
        const std::string text = std::to_string(i);
        auto answered = Threading::Task<std::string>::Run(
            [&p, text] { return p.RequestAsync<std::string>(text, {}, {}, "test.echo").Wait(); });
        ASSERT_TRUE(Finishes(answered)) << "round " << i;
        EXPECT_EQ(answered.Wait(), "echo:" + text);
    }
    ASSERT_TRUE(Finishes(p.CloseAsync()));
    EXPECT_EQ(ExitCode(pipe->GetProcess()), 0u);
}
