/*
 * Starts real system programs and checks their arguments, environment, streams, exit codes and
 * lifetime. Run does the whole job: it feeds the input, gathers both outputs and waits, with an
 * optional timeout. Process::Start hands back a running child, and the caller then reads the pipes
 * and waits for, stops or detaches it. Children that sleep for 30 seconds outlast a test unless
 * something ends them, so a stop that fails shows up as a wrong exit code or a long delay.
 */
#include "platform/os/OsError.h"
#include "platform/os/Process.h"

#include <gtest/gtest.h>

#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <thread>

using namespace zel::os;
using namespace std::chrono_literals;

namespace {

// The letters repeat every 26 bytes, so a lost or doubled block of, say, 4096 bytes shifts the
// text and shows in a comparison.
std::string Repeat(size_t size)
{
    std::string text(size, '\0');
    for (size_t i = 0; i < size; ++i)
        text[i] = static_cast<char>('a' + i % 26);
    return text;
}

ProcessOptions Streams(Stdio in, Stdio out, Stdio err)
{
    ProcessOptions options;
    options.stdinMode = in;
    options.stdoutMode = out;
    options.stderrMode = err;
    return options;
}

}  // namespace

TEST(Process, ArgumentsReachTheChildVerbatim)
{
    // Joined into a shell command line, these would be split, expanded or dropped; the empty one
    // would vanish.
    const std::vector<std::string> args = {"a b", "c\"d", "'e'", "", "$HOME", "*", "\\x", "f;g|h"};
    // printf reuses its format until the arguments run out, so each one comes back in brackets on
    // a line of its own. The doubled backslash leaves the line break for printf to make.
    std::vector<std::string> argv = {"printf", "[%s]\\n"};
    argv.insert(argv.end(), args.begin(), args.end());
    RunResult result = zel::os::Run(argv);
    std::string expected;
    for (const auto& arg : args)
        expected += "[" + arg + "]\n";
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.stdoutText, expected);
    EXPECT_EQ(result.stderrText, "");
}

TEST(Process, ExplicitEnvironmentIsExactlyWhatTheChildSees)
{
    RunOptions options;
    options.process.inheritEnvironment = false;
    options.process.environment = {{"A", "1"}, {"B", "x y \"z\" 'w' $HOME"}, {"EMPTY", ""}};
    // The path is absolute because the environment given to the child has no PATH.
    RunResult result = zel::os::Run({"/usr/bin/env"}, options);
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.stdoutText, "A=1\nB=x y \"z\" 'w' $HOME\nEMPTY=\n");
}

TEST(Process, InheritedEnvironmentTakesOverridesAndRemovals)
{
    ::setenv("ZEL_OS_TEST_KEEP", "kept", 1);
    ::setenv("ZEL_OS_TEST_DROP", "dropped", 1);
    ::setenv("ZEL_OS_TEST_OVER", "old", 1);
    RunOptions options;
    options.process.environment = {{"ZEL_OS_TEST_OVER", "new"}};
    options.process.removeEnvironment = {"ZEL_OS_TEST_DROP"};
    // ${NAME-unset} prints "unset" only for a variable that does not exist, which tells a removed
    // variable from an empty one.
    RunResult result = zel::os::Run({"/bin/sh", "-c", "echo \"$ZEL_OS_TEST_KEEP|${ZEL_OS_TEST_DROP-unset}|$ZEL_OS_TEST_OVER\""},
                           options);
    EXPECT_EQ(result.stdoutText, "kept|unset|new\n");
}

TEST(Process, WorkingDirectory)
{
    RunOptions options;
    options.process.workingDir = "/usr";
    EXPECT_EQ(zel::os::Run({"pwd"}, options).stdoutText, "/usr\n");
}

TEST(Process, ExitCodes)
{
    struct Case {
        std::string script;
        int code;
    };
    // $$ is the shell's own id, so the last two scripts kill themselves. Death by signal gives 128
    // plus the signal number: 128 + 15 = 143 and 128 + 9 = 137.
    const Case cases[] = {{"exit 0", 0}, {"exit 3", 3}, {"exit 255", 255}, {"kill -TERM $$", 143},
                          {"kill -KILL $$", 137}};
    for (const auto& c : cases) {
        Process process = Process::Start({"/bin/sh", "-c", c.script});
        EXPECT_EQ(process.Wait(), c.code) << c.script;
        // The child can be waited for only once, yet its code must stay readable afterwards.
        EXPECT_EQ(process.ExitCode(), c.code) << c.script;
        EXPECT_TRUE(process.HasExited());
    }
}

TEST(Process, KillGives137AndWaitFdSignalsTheEnd)
{
    Process process = Process::Start({"sleep", "30"});
    EXPECT_FALSE(process.Wait(50ms).has_value());
    EXPECT_FALSE(process.HasExited());
    // This descriptor becomes readable when the child ends, so it can sit in a poll loop with
    // others: poll finds 0 ready while the child runs and 1 after the kill.
    ASSERT_GE(process.WaitFd(), 0);
    pollfd entry{process.WaitFd(), POLLIN, 0};
    EXPECT_EQ(::poll(&entry, 1, 0), 0);
    process.Kill();
    EXPECT_EQ(::poll(&entry, 1, 5000), 1);
    EXPECT_EQ(process.Wait(), 137);
    process.Kill();  // after the end: nothing happens, nothing is thrown
}

TEST(Process, KillFromAnotherThreadWhileWaiting)
{
    Process process = Process::Start({"sleep", "30"});
    // The 50 ms let Wait block first. If Kill had to wait for Wait to finish, sleep would run its
    // 30 seconds and give 0, not 137.
    std::thread killer([&] {
        std::this_thread::sleep_for(50ms);
        process.Kill();
    });
    EXPECT_EQ(process.Wait(), 137);
    killer.join();
}

TEST(Process, StopEscalatesToKillWhenTermIsIgnored)
{
    // The child ignores SIGTERM itself; only SIGKILL ends it.
    Process process = Process::Start({"/bin/sh", "-c", "trap '' TERM; echo ready; exec sleep 30"},
                                     Streams(Stdio::Inherit, Stdio::Pipe, Stdio::Inherit));
    // Room for "ready" and its line end, 6 bytes. Reading them proves that the trap is set before
    // Stop sends SIGTERM; an ignored signal stays ignored through exec.
    char buffer[6];
    ASSERT_EQ(::read(process.StdoutFd(), buffer, sizeof buffer), 6);
    EXPECT_EQ(process.Stop(100ms), 137);
    Process polite = Process::Start({"sleep", "30"});
    // sleep dies of SIGTERM at once, so the 5 s of grace are not used up and the code is 143.
    EXPECT_EQ(polite.Stop(5s), 143);
}

TEST(Process, RunTimesOutAndStopsTheChild)
{
    RunOptions options;
    options.timeout = 200ms;
    options.killGrace = 100ms;
    auto started = std::chrono::steady_clock::now();
    // exec puts sleep in the shell's place, so the signal reaches the process that holds the
    // output pipe and no second one keeps it open. What was printed before the timeout is still
    // returned.
    RunResult result = zel::os::Run({"/bin/sh", "-c", "echo before; exec sleep 30"}, options);
    EXPECT_TRUE(result.timedOut);
    EXPECT_EQ(result.exitCode, 143);
    EXPECT_EQ(result.stdoutText, "before\n");
    EXPECT_LT(std::chrono::steady_clock::now() - started, 5s);
}

TEST(Process, StdinPipeEchoesThroughCat)
{
    Process process = Process::Start({"/bin/cat"}, Streams(Stdio::Pipe, Stdio::Pipe, Stdio::Inherit));
    const std::string text = "riga uno\nriga due €\n";
    ASSERT_EQ(::write(process.StdinFd(), text.data(), text.size()), static_cast<ssize_t>(text.size()));
    // cat ends only at the end of its input, so without this the read loop below would never
    // finish. The text is short enough for the pipe, so writing it all before reading does not
    // block.
    process.CloseStdin();
    std::string echoed;
    char buffer[256];
    for (ssize_t n; (n = ::read(process.StdoutFd(), buffer, sizeof buffer)) > 0;)
        echoed.append(buffer, static_cast<size_t>(n));
    EXPECT_EQ(echoed, text);
    EXPECT_EQ(process.Wait(), 0);
}

TEST(Process, LargeOutputOnBothPipesAndLargeInputDoNotDeadlock)
{
    // Far beyond the 64 KiB a pipe buffers: a reader that drains one stream at a
    // time, or writes all input before reading, would hang here.
    const std::string input = Repeat(3 << 20);
    RunOptions options;
    options.input = input;
    options.timeout = 60s;
    // The child fills stderr with 2,000,000 bytes before it reads any of the 3,145,728 bytes of
    // input, then adds 1,000,000 after echoing them. Together they make the 3,000,000 checked
    // below.
    RunResult result = zel::os::Run({"/bin/sh", "-c", "head -c 2000000 /dev/zero >&2; cat; head -c 1000000 /dev/zero >&2"},
                           options);
    EXPECT_FALSE(result.timedOut);
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.stdoutText, input);
    EXPECT_EQ(result.stderrText.size(), 3000000u);
}

TEST(Process, ChildThatIgnoresItsInputDoesNotHurtTheCaller)
{
    RunOptions options;
    options.input = Repeat(1 << 20);
    // The child closes its input, so the 1 MiB meets a pipe without a reader. By default the
    // resulting SIGPIPE would end this whole test program.
    RunResult result = zel::os::Run({"/bin/sh", "-c", "exec 0<&-; echo done"}, options);
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.stdoutText, "done\n");
}

TEST(Process, PipesWorkWhenTheCallerHasClosedStandardStreams)
{
    // Services may run with fds 0 and 1 closed: a new pipe then lands on them, where
    // the child's /dev/null would overwrite it.
    int savedIn = ::dup(0), savedOut = ::dup(1);
    ASSERT_GE(savedIn, 0);
    ASSERT_GE(savedOut, 0);
    ::close(0);
    ::close(1);
    // Nothing is checked until the streams are back (a failure could not be printed).
    std::string text;
    // No exit code is -1, so a start that throws cannot pass for a success.
    int code = -1;
    try {
        Process process = Process::Start({"/bin/sh", "-c", "echo errore >&2"},
                                         Streams(Stdio::Null, Stdio::Null, Stdio::Pipe));
        char buffer[64];
        for (ssize_t n; (n = ::read(process.StderrFd(), buffer, sizeof buffer)) > 0;)
            text.append(buffer, static_cast<size_t>(n));
        code = process.Wait();
    } catch (const std::exception& error) {
        // The message goes into text, so the comparison after the streams are back fails and
        // prints it.
        text = error.what();
    }
    ::dup2(savedIn, 0);
    ::dup2(savedOut, 1);
    ::close(savedIn);
    ::close(savedOut);
    EXPECT_EQ(text, "errore\n");
    EXPECT_EQ(code, 0);
}

TEST(Process, NullStreams)
{
    // read meets the end of /dev/null at once instead of waiting for input, so the script runs
    // through.
    Process process = Process::Start({"/bin/sh", "-c", "read x; echo \"[$x]\" >&2; echo out"},
                                     Streams(Stdio::Null, Stdio::Null, Stdio::Null));
    EXPECT_EQ(process.Wait(), 0);
    // No pipe was asked for, so there is no descriptor to read from.
    EXPECT_EQ(process.StdoutFd(), -1);
}

TEST(Process, StartFailuresRaiseClearErrors)
{
    struct Case {
        std::vector<std::string> argv;
        ProcessOptions options;
        int err;
        std::string fragment;
    };
    ProcessOptions badDir;
    badDir.workingDir = "/nonexistent-zel-folder";
    // The first name is looked up in PATH, the second is used as a path. /etc/passwd has no
    // execute bit and /usr is a folder, hence EACCES. In the last case pwd exists, so the error
    // has to name the folder.
    const Case cases[] = {
        {{"zel-no-such-program-xyz"}, {}, ENOENT, "zel-no-such-program-xyz"},
        {{"/nonexistent/zel-prog"}, {}, ENOENT, "/nonexistent/zel-prog"},
        {{"/etc/passwd"}, {}, EACCES, "/etc/passwd"},
        {{"/usr"}, {}, EACCES, "/usr"},
        {{"pwd"}, badDir, ENOENT, "nonexistent-zel-folder"},
    };
    for (const auto& c : cases) {
        try {
            Process::Start(c.argv, c.options);
            ADD_FAILURE() << c.argv[0] << " started";
        } catch (const OsError& error) {
            EXPECT_EQ(error.Errno(), c.err) << error.what();
            EXPECT_NE(std::string(error.what()).find(c.fragment), std::string::npos) << error.what();
            EXPECT_NE(std::string(error.what()).find(ErrnoText(c.err)), std::string::npos) << error.what();
        }
    }
    // An empty list names no program, and a NUL would cut an argument short. A name with "=" would
    // give the entry "A=B=x", which the child would read as A with the value "B=x".
    EXPECT_THROW(Process::Start({}), OsError);
    EXPECT_THROW(Process::Start({std::string("ec\0ho", 5)}), OsError);
    ProcessOptions badEnv;
    badEnv.environment = {{"A=B", "x"}};
    EXPECT_THROW(Process::Start({"true"}, badEnv), OsError);
}

TEST(Process, DestructorKillsAndReapsAnOwnedChild)
{
    pid_t pid;
    {
        Process process = Process::Start({"sleep", "30"});
        pid = process.Pid();
    }
    // Reaped: the id no longer names a child of ours.
    EXPECT_EQ(::kill(pid, 0), -1);
    // Signal 0 only asks whether the id exists. A child that was killed but not yet waited for
    // would still be there as a zombie and answer 0.
    EXPECT_EQ(errno, ESRCH);
}

TEST(Process, DetachedChildRunsOn)
{
    Process process = Process::Start({"sleep", "30"});
    pid_t pid = process.Pid();
    process.Detach();
    EXPECT_FALSE(process.Valid());
    // The object has let go of the child but the child still runs, so signal 0 finds it.
    EXPECT_EQ(::kill(pid, 0), 0);
    ::kill(pid, SIGKILL);  // the background reaper collects it
}

TEST(Process, MoveKeepsOwnership)
{
    Process a = Process::Start({"/bin/sh", "-c", "exit 7"});
    Process b = std::move(a);
    // The moved-from object no longer owns a child, yet it can take one again by assignment below.
    EXPECT_FALSE(a.Valid());
    EXPECT_EQ(b.Wait(), 7);
    a = std::move(b);
    // The child was already waited for through b, so its code has to travel with the move.
    EXPECT_EQ(a.ExitCode(), 7);
}
