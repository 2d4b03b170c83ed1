#pragma once
// Child processes: started with posix_spawn from an argument vector (never through
// a shell), watched through a pidfd so that a signal can never reach a process that
// merely reuses the child's id.
//
// Ownership: a Process owns its child. Destroying it while the child still runs
// closes our pipe ends, kills the child (SIGKILL) and reaps it; call Detach() to let
// the child run on (a small background thread then reaps it when it ends, so no
// zombie is left behind).
//
// Every descriptor this layer creates is close-on-exec, so a child inherits only its
// three standard streams (and whatever the caller itself left inheritable).
//
// Thread safety: Wait/HasExited/Signal/Kill/ExitCode may be called from different
// threads at once (one thread waiting while another kills). Moving, Detach and
// destruction need exclusive access.
#include "platform/os/UniqueFd.h"

#include <sys/types.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace zel::os {

// What a child's standard stream is connected to.
enum class Stdio { Inherit, Null, Pipe };

struct ProcessOptions {
    // Empty: the caller's current directory.
    std::filesystem::path workingDir;
    // true: the caller's environment, with `environment` set over it and the names in
    // `removeEnvironment` taken out. false: exactly `environment`.
    bool inheritEnvironment = true;
    std::map<std::string, std::string> environment;
    std::vector<std::string> removeEnvironment;
    Stdio stdinMode = Stdio::Inherit;
    Stdio stdoutMode = Stdio::Inherit;
    Stdio stderrMode = Stdio::Inherit;
};

class Process {
public:
    Process() noexcept = default;  // no child
    Process(Process&& other) noexcept;
    Process& operator=(Process&& other) noexcept;
    Process(const Process&) = delete;
    Process& operator=(const Process&) = delete;
    ~Process();

    // Starts argv[0] with argv. A program name without '/' is looked up on the
    // caller's PATH; one with '/' is used as given. Failures (program not found,
    // not executable, bad working folder, ...) raise OsError with the errno text.
    static Process Start(const std::vector<std::string>& argv, const ProcessOptions& options = {});

    bool Valid() const noexcept { return pid_ > 0; }
    pid_t Pid() const noexcept { return pid_; }

    // Readable (POLLIN) once the child has ended: for an event loop. -1 on kernels
    // without pidfd support, where Wait falls back to polling.
    int WaitFd() const noexcept { return pidfd_.Get(); }

    // Our ends of the pipes (-1 when that stream is not a pipe or was taken).
    // Writing to stdin after the child closed it raises SIGPIPE unless the writer
    // blocks or ignores it; Run() takes care of that itself.
    int StdinFd() const noexcept { return stdin_.Get(); }
    int StdoutFd() const noexcept { return stdout_.Get(); }
    int StderrFd() const noexcept { return stderr_.Get(); }
    UniqueFd TakeStdin() noexcept { return std::move(stdin_); }
    UniqueFd TakeStdout() noexcept { return std::move(stdout_); }
    UniqueFd TakeStderr() noexcept { return std::move(stderr_); }
    void CloseStdin() noexcept { stdin_.Reset(); }

    // Exit code: the child's status when it exited, 128 + signal number when a
    // signal ended it (SIGKILL gives 137). Empty while it runs.
    std::optional<int> ExitCode() const noexcept;
    // Non-blocking: true once the child has ended (and has been reaped).
    bool HasExited();
    // Waits up to `timeout` for the end; the exit code, or empty on time-out.
    std::optional<int> Wait(std::chrono::milliseconds timeout);
    // Waits without limit.
    int Wait();

    // Sends a signal; does nothing once the child has ended.
    void Signal(int signalNumber);
    void Terminate();  // SIGTERM
    void Kill();       // SIGKILL
    // SIGTERM, up to `grace` for the child to end, then SIGKILL; reaps and returns
    // the exit code.
    int Stop(std::chrono::milliseconds grace = std::chrono::seconds(5));

    // Gives up ownership: the child runs on and is reaped in the background. Our
    // pipe ends are closed unless taken before. The object is then empty.
    void Detach();

private:
    bool TryReap();  // with mutex_ held
    void Release() noexcept;

    pid_t pid_ = -1;
    UniqueFd pidfd_;
    UniqueFd stdin_, stdout_, stderr_;
    std::atomic<int> exitCode_{-1};
    mutable std::mutex mutex_;
};

struct RunOptions {
    // workingDir and environment are used; the standard streams are always pipes.
    ProcessOptions process;
    // Written to the child's stdin, which is then closed (empty: immediate EOF).
    std::string input;
    // Zero: no limit. On time-out the child gets SIGTERM, `killGrace` later SIGKILL.
    std::chrono::milliseconds timeout{0};
    std::chrono::milliseconds killGrace{std::chrono::seconds(2)};
};

struct RunResult {
    int exitCode = -1;
    std::string stdoutText;
    std::string stderrText;
    bool timedOut = false;  // the child was stopped for the time-out (exitCode is then 143 or 137)
};

// Starts a child, feeds it `input`, collects both outputs (without deadlock however
// much either stream carries) until both are closed, and waits for it to end. A
// grandchild that keeps the outputs open keeps Run waiting up to the time-out.
// Start failures raise OsError.
RunResult Run(const std::vector<std::string>& argv, const RunOptions& options = {});

}  // namespace zel::os
