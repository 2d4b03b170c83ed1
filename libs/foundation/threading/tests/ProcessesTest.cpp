/*
 * Exercises TIProcess against real children started from kChild, whose first argument selects what
 * it does: exit with a code, sleep, print an environment variable or echo its input. Tests start a
 * child, exchange data over redirected pipes where needed, and compare exit codes and error texts
 * with exact expectations. MessageOf reduces an exception or aggregate to one string, so that
 * blocking and task-based waits can be compared directly, while ReadAll drains a pipe to its end.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <string>
#include <system_error>

#include "libs/foundation/threading/ZelXDK.Threading.Processes.h"

using namespace ZelXDK::Threading;
using namespace ZelXDK::Threading::Processes;
using ZelXDK::Exceptions::EAggregate;
namespace SysUtils = ZelXDK::SysUtils;

namespace {

const std::string kChild = ZEL_THREADING_CHILD;

std::string ReadAll(const TRPipeEnd& pipe) {
    std::string text;
    char buffer[256];
    for (;;) {
        // Blocks until data arrives or the write ends are closed, when read gives 0; an error (-1)
        // also ends the loop, with the text gathered so far.
        const auto n = ::read(pipe->Get(), buffer, sizeof buffer);
        if (n <= 0)
            return text;
        text.append(buffer, static_cast<std::size_t>(n));
    }
}

// The message of the exception `f` raises (the single leaf of an aggregate).
template <class F>
std::string MessageOf(F&& f) {
    try {
        f();
    } catch (const EAggregate& aggregate) {
        const auto leaf = aggregate.Simplify();
        return leaf.Object() ? leaf.Object()->what() : "?";
    } catch (const std::exception& e) {
        return e.what();
    }
    return "no exception";
}

}  // namespace

TEST(Processes, ExitCodes) {
    // 255 is the largest code that fits the eight bits of a normal exit status.
    for (int code : {0, 1, 42, 255}) {
        auto process = TIProcess::Run(kChild, {"exit", std::to_string(code)});
        EXPECT_EQ(process->WaitTermination(), static_cast<std::uint32_t>(code));
        EXPECT_TRUE(process->HasTerminated());
    }
}

TEST(Processes, RejectedExitCodeNamesTheProcess) {
    auto process = TIProcess::Run(kChild, {"exit", "1"});
    const std::string expected =
        "Il processo zel_foundation_threading_child (" + std::to_string(process->GetPID()) + ") è terminato con codice 1.";
    // The predicate refuses code 1, so both kinds of wait raise the same text. The refusal belongs
    // to those waits alone: the await without a predicate still yields 1.
    const auto onlyZero = [](std::uint32_t code) { return code == 0; };
    EXPECT_EQ(MessageOf([&] { process->WaitTermination(onlyZero); }), expected);
    EXPECT_EQ(MessageOf([&] { process->AwaitTerminationAsync(onlyZero).Wait(); }), expected);
    EXPECT_EQ(process->AwaitTerminationAsync().Wait(), 1u);
}

TEST(Processes, KillGives137) {
    auto process = TIProcess::Run(kChild, {"sleep"});
    EXPECT_FALSE(process->HasTerminated());
    process->Kill();
    // 128 plus 9, the number of SIGKILL.
    EXPECT_EQ(process->GetAwaiter().Wait(), 137u);
}

TEST(Processes, EnvironmentBlockAndPipes) {
    auto options = TRProcessStartupOptions::Create(kChild, {"env", "ZEL_TEST_VALUE"});
    options.RedirectStdOut = true;
    options.GetEnvironment()["ZEL_TEST_VALUE"] = "con \"virgolette\" e spazi";
    auto process = TIProcess::Run(options);
    // The pipe is drained before waiting for the exit, since a child blocked on a full pipe could
    // not terminate.
    EXPECT_EQ(ReadAll(process->GetStdOut()), "con \"virgolette\" e spazi");
    EXPECT_EQ(process->WaitTermination(), 0u);

    // A variable not inherited is taken out again.
    EXPECT_EQ(options.ResetEnvironment("ZEL_TEST_VALUE"), "");
    // The same options object is reused, now without the variable, and the child signals its
    // absence with exit code 3.
    EXPECT_EQ(TIProcess::Run(options)->WaitTermination(), 3u);

    auto echoOptions = TRProcessStartupOptions::Create(kChild, {"echo"});
    echoOptions.RedirectStdIn = echoOptions.RedirectStdOut = true;
    auto echo = TIProcess::Run(echoOptions);
    {
        // The child sees the end of its input only once this write end is closed; until then
        // ReadAll below could block along with it.
        auto in = echo->GetStdIn();
        ASSERT_EQ(::write(in->Get(), "riga\r\n", 6), 6);
        in->Reset();  // end of input
    }
    EXPECT_EQ(ReadAll(echo->GetStdOut()), "riga\r\n");
    EXPECT_EQ(echo->WaitTermination(), 0u);
}

TEST(Processes, MisuseIsRefused) {
    auto process = TIProcess::Create(kChild, {"exit", "0"});
    EXPECT_EQ(process->ToString(), kChild);
    EXPECT_EQ(MessageOf([&] { process->GetPID(); }), "Il processo non è in esecuzione.");
    // Asked before Start here and after it for standard input: the refusal depends on the redirect
    // options, not on the process state.
    EXPECT_EQ(MessageOf([&] { process->GetStdOut(); }),
              "Impossibile accedere allo standard output di un processo creato senza RedirectStdOut.");
    process->Start();
    EXPECT_EQ(MessageOf([&] { process->Start(); }), "Il task è già stato avviato.");
    EXPECT_EQ(MessageOf([&] { process->GetStdIn(); }),
              "Impossibile accedere allo standard input di un processo creato senza RedirectStdIn.");
    EXPECT_EQ(process->WaitTermination(), 0u);

    // Never started: letting it go releases its tasks.
    auto idle = TIProcess::Create(kChild, {"exit", "0"});
    // The exit task is taken before the process object is released, because it has to outlive that
    // object to show the cancellation.
    auto exitTask = idle->GetAwaiter();
    idle.reset();
    EXPECT_TRUE(exitTask.IsCanceled());
}

TEST(Processes, FailedStartIsRaisedEverywhere) {
    auto process = TIProcess::Create("/nonexistent/zel-no-such-program");
    const auto startError = MessageOf([&] { process->Start(); });
    // rfind with position 0 tests for a prefix; the rest, in parentheses, is left out of the
    // comparison and printed on failure.
    EXPECT_EQ(startError.rfind("/nonexistent/zel-no-such-program: Impossibile avviare il processo. (", 0), 0u)
        << startError;
    // A failed attempt still counts as started, and from then on even ToString raises the stored
    // error.
    EXPECT_TRUE(process->HasStarted());
    EXPECT_EQ(MessageOf([&] { process->ToString(); }), startError);
    EXPECT_EQ(MessageOf([&] { process->GetPID(); }), startError);
    EXPECT_EQ(MessageOf([&] { process->WaitTermination(); }), startError);
    // Raises directly, without handing back a faulted task; GetAwaiter below does return one, and
    // Sync lets its status be read.
    EXPECT_EQ(MessageOf([&] { process->AwaitTerminationAsync(); }), startError);
    EXPECT_TRUE(process->GetAwaiter().Sync().IsFaulted());
}

TEST(Processes, CommandLineText) {
    struct Case {
        std::string command;
        std::vector<std::string> args;
        std::string expected;
    };
    // Each part is put in quotes, and a quote inside is doubled, so dice "ciao" becomes "dice
    // ""ciao""". An empty argument stays visible as a pair of quotes.
    const Case cases[] = {
        {"prog", {}, "\"prog\""},
        {"/usr/bin/prog", {"a b", "x"}, "\"/usr/bin/prog\" \"a b\" \"x\""},
        {"prog", {"dice \"ciao\""}, "\"prog\" \"dice \"\"ciao\"\"\""},
        {"prog", {""}, "\"prog\" \"\""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TRProcessStartupOptions::Create(c.command, c.args).ToString(), c.expected);

    auto options = TRProcessStartupOptions::Create("prog", {"x"});
    options.GetEnvironment() = {{"A", "1"}, {"B", "due parole"}};
    EXPECT_EQ(options.ToString(true), "A=\"1\" B=\"due parole\" \"prog\" \"x\"");
}

TEST(Processes, FailedWaitRegistrationFaultsTheExitTask) {
    SetWaitRegistrar([](std::function<void()>) { throw std::system_error(EAGAIN, std::generic_category()); });
    auto process = TIProcess::Create(kChild, {"exit", "0"});
    // Start succeeds and returns the PID although the wait could not be registered; the error
    // surfaces in the exit task and in WaitTermination.
    const auto pid = process->Start();
    // Reset at once, since the registrar is not tied to this process object and would go on
    // throwing for later ones.
    SetWaitRegistrar(nullptr);
    ASSERT_TRUE(process->GetAwaiter().Sync().IsFaulted());
    const auto message = MessageOf([&] { process->WaitTermination(); });
    EXPECT_EQ(message.rfind("zel_foundation_threading_child (" + std::to_string(pid) +
                                "): Impossibile attendere la fine del processo. (",
                            0),
              0u)
        << message;
}
