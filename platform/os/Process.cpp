/*
 * Starts child processes, waits for them, signals and reaps them, and runs one to completion while
 * collecting its output. Process::Start turns the arguments, environment and stream modes into
 * posix_spawn settings and keeps the child's id, its pidfd when available and our pipe ends.
 * TryReap alone stores an exit code after start; it shares mutex_ with Signal, so the id cannot be
 * freed between the check for a running child and the signal. Wait and HasExited call TryReap,
 * while Stop, the destructor and Run build on Wait. Run takes the pipe ends out of the Process,
 * serves them from one poll loop, then waits for the child or stops it on time-out.
 */
#include "platform/os/Process.h"

#include "platform/os/OsError.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <memory>
#include <set>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace zel::os {

namespace {

using Clock = std::chrono::steady_clock;

// Makes the raw system call, so the result is -1 with errno set when the kernel refuses it. The
// kernel marks the new descriptor close-on-exec.
int PidfdOpen(pid_t pid)
{
    return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
}

int PidfdSendSignal(int pidfd, int sig)
{
    return static_cast<int>(::syscall(SYS_pidfd_send_signal, pidfd, sig, nullptr, 0));
}

// The texts reach the system as C strings, which end at the first NUL, so the child would silently
// get a shortened value.
void RequireNoNul(const std::string& text, const char* what)
{
    if (text.find('\0') != std::string::npos)
        throw OsError(std::string("Impossibile avviare il processo: carattere NUL in ") + what + ".");
}

// "PATH=/bin" gives "PATH". An entry without '=' is returned whole, because find then yields npos
// and substr takes the entire text.
std::string EnvName(const std::string& entry)
{
    return entry.substr(0, entry.find('='));
}

// Inherited entries come first, minus the removed and the overridden ones; then the caller's own
// are added. Skipping the overridden ones keeps a name from appearing twice in the block. A name
// both in removeEnvironment and in environment is still set, since the removal applies to
// inherited entries alone.
std::vector<std::string> BuildEnvironment(const ProcessOptions& options)
{
    for (const auto& [name, value] : options.environment) {
        // A '=' inside the name would move the split: name "A=B" with value "C" gives "A=B=C",
        // which is read as A with the value "B=C".
        if (name.empty() || name.find('=') != std::string::npos)
            throw OsError("Impossibile avviare il processo: nome di variabile d'ambiente non valido \"" + name + "\".");
        RequireNoNul(name, "un nome di variabile d'ambiente");
        RequireNoNul(value, "un valore di variabile d'ambiente");
    }
    std::vector<std::string> block;
    if (options.inheritEnvironment) {
        std::set<std::string> dropped(options.removeEnvironment.begin(), options.removeEnvironment.end());
        for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
            std::string text(*entry);
            std::string name = EnvName(text);
            if (dropped.count(name) == 0 && options.environment.count(name) == 0)
                block.push_back(std::move(text));
        }
    }
    for (const auto& [name, value] : options.environment)
        block.push_back(name + "=" + value);
    return block;
}

// The pointers refer to the strings' own storage, so texts must outlive the result and stay
// unchanged while it is used. The closing null marks the end of the array for posix_spawn.
std::vector<char*> CPointers(std::vector<std::string>& texts)
{
    std::vector<char*> pointers;
    pointers.reserve(texts.size() + 1);
    for (auto& text : texts)
        pointers.push_back(text.data());
    pointers.push_back(nullptr);
    return pointers;
}

// posix_spawn's attribute and file-action objects, destroyed on every path.
struct SpawnSetup {
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    SpawnSetup()
    {
        if (int rc = ::posix_spawn_file_actions_init(&actions); rc != 0)
            throw OsError("Impossibile avviare il processo", rc);
        // A destructor does not run for an object whose constructor throws, so the actions
        // initialised just before are released by hand here.
        if (int rc = ::posix_spawnattr_init(&attributes); rc != 0) {
            ::posix_spawn_file_actions_destroy(&actions);
            throw OsError("Impossibile avviare il processo", rc);
        }
    }
    ~SpawnSetup()
    {
        ::posix_spawnattr_destroy(&attributes);
        ::posix_spawn_file_actions_destroy(&actions);
    }
    // A copy would make two destructors release the same underlying objects.
    SpawnSetup(const SpawnSetup&) = delete;
    SpawnSetup& operator=(const SpawnSetup&) = delete;
};

// The posix_spawn family returns its error number instead of setting errno, so rc itself goes into
// the OsError.
void Check(int rc, const char* what)
{
    if (rc != 0)
        throw OsError(std::string("Impossibile avviare il processo (") + what + ")", rc);
}

// Follows the shell convention: exit(3) gives 3, and death by SIGTERM (15) gives 128 + 15 = 143. A
// child that itself exits with 143 looks the same.
int ExitCodeFrom(const siginfo_t& info)
{
    if (info.si_code == CLD_EXITED)
        return info.si_status;
    return 128 + info.si_status;  // CLD_KILLED, CLD_DUMPED
}

// Both markers are negative so that they cannot collide with a real exit code, and ExitCode can
// test for them with one comparison. kRunning has to match the initial value of exitCode_ in the
// header.
constexpr int kRunning = -1;
constexpr int kLost = -2;  // reaped by someone else: the status is gone

// Rounds up, so 0.3 ms left becomes 1 and not 0, which would make the caller spin until the
// deadline. Negative times become 0 and very long ones are cut to INT_MAX; the callers loop and
// compute the rest again.
int PollTimeout(Clock::duration remaining)
{
    auto ms = std::chrono::ceil<std::chrono::milliseconds>(remaining).count();
    return static_cast<int>(std::clamp<long long>(ms, 0, INT_MAX));
}

}  // namespace

Process Process::Start(const std::vector<std::string>& argv, const ProcessOptions& options)
{
    if (argv.empty() || argv[0].empty())
        throw OsError("Impossibile avviare il processo: nessun programma indicato.");
    for (const auto& arg : argv)
        RequireNoNul(arg, "un argomento");
    RequireNoNul(options.workingDir.native(), "la cartella di lavoro");

    // posix_spawn takes pointers to non-const characters, so the arguments are copied. args and
    // env must live until the spawn call has returned.
    std::vector<std::string> args = argv;
    std::vector<std::string> env = BuildEnvironment(options);
    std::vector<char*> argPointers = CPointers(args);
    std::vector<char*> envPointers = CPointers(env);

    SpawnSetup setup;
    Process process;
    // Closed when Start returns or throws. If we kept our copy of a write end open, reading the
    // child's output would not reach end of file after the child ended.
    UniqueFd childEnds[3];
    // The array index is also the descriptor number in the child: 0 stdin, 1 stdout, 2 stderr.
    const Stdio modes[3] = {options.stdinMode, options.stdoutMode, options.stderrMode};
    UniqueFd* parentEnds[3] = {&process.stdin_, &process.stdout_, &process.stderr_};
    for (int stream = 0; stream < 3; ++stream) {
        switch (modes[stream]) {
        case Stdio::Inherit:
            break;
        case Stdio::Null:
            Check(::posix_spawn_file_actions_addopen(&setup.actions, stream, "/dev/null",
                                                     stream == 0 ? O_RDONLY : O_WRONLY, 0),
                  "/dev/null");
            break;
        case Stdio::Pipe: {
            int fds[2];
            if (::pipe2(fds, O_CLOEXEC) != 0)
                throw OsError("Errore durante l'allocazione della pipe", errno);
            UniqueFd readEnd(fds[0]), writeEnd(fds[1]);
            // A caller with closed standard streams gets pipes on 0..2; moved up, so
            // that one stream's dup2 cannot overwrite another's pipe.
            for (UniqueFd* end : {&readEnd, &writeEnd}) {
                // F_DUPFD_CLOEXEC with 3 picks the lowest free descriptor from 3 up. Staying off
                // 0..2 also keeps dup2 from being asked to copy a descriptor onto itself, which
                // would leave close-on-exec set.
                if (end->Get() > 2)
                    continue;
                int moved = ::fcntl(end->Get(), F_DUPFD_CLOEXEC, 3);
                if (moved < 0)
                    throw OsError("Errore durante l'allocazione della pipe", errno);
                end->Reset(moved);
            }
            // stdin: the child reads the read end; stdout/stderr: the child writes.
            childEnds[stream] = std::move(stream == 0 ? readEnd : writeEnd);
            *parentEnds[stream] = std::move(stream == 0 ? writeEnd : readEnd);
            // dup2 onto 0/1/2 clears close-on-exec on the copy only.
            Check(::posix_spawn_file_actions_adddup2(&setup.actions, childEnds[stream].Get(), stream), "dup2");
            break;
        }
        }
    }
    // File actions run in the child before the program is executed, so a relative program path
    // containing '/' is resolved from workingDir.
    if (!options.workingDir.empty())
        Check(::posix_spawn_file_actions_addchdir_np(&setup.actions, options.workingDir.c_str()), "chdir");

    // The child starts with no blocked signal and default dispositions, whatever
    // the calling thread blocks or ignores (SIGPIPE above all).
    sigset_t none, all;
    sigemptyset(&none);
    sigfillset(&all);
    // The system does not let the disposition of SIGKILL and SIGSTOP be changed, so they are left
    // out of the set.
    sigdelset(&all, SIGKILL);
    sigdelset(&all, SIGSTOP);
    Check(::posix_spawnattr_setsigmask(&setup.attributes, &none), "sigmask");
    Check(::posix_spawnattr_setsigdefault(&setup.attributes, &all), "sigdefault");
    // Without these flags posix_spawn ignores the mask and the default set stored above.
    Check(::posix_spawnattr_setflags(&setup.attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF), "flags");

    pid_t pid = -1;
    const bool search = args[0].find('/') == std::string::npos;
    int rc = search ? ::posix_spawnp(&pid, args[0].c_str(), &setup.actions, &setup.attributes,
                                     argPointers.data(), envPointers.data())
                    : ::posix_spawn(&pid, args[0].c_str(), &setup.actions, &setup.attributes,
                                    argPointers.data(), envPointers.data());
    if (rc != 0) {
        // A missing program and a missing working folder can give the same errno text, so the
        // folder is named when it turns out not to be a directory. The error_code overload keeps
        // that check from throwing in place of the real error.
        std::string message = "Impossibile avviare il processo \"" + argv[0] + "\"";
        std::error_code ignored;
        if (!options.workingDir.empty() && !std::filesystem::is_directory(options.workingDir, ignored))
            message += " nella cartella \"" + options.workingDir.string() + "\"";
        throw OsError(message, rc);
    }
    process.pid_ = pid;
    // The child is ours and not yet reaped, so its id cannot have been reused here.
    // Without pidfd support (old kernel, restrictive seccomp) we fall back to the id.
    int pidfd = PidfdOpen(pid);
    if (pidfd >= 0)
        process.pidfd_.Reset(pidfd);
    return process;
}

// Setting the source's pid_ to -1 makes it invalid, so its destructor leaves the child alone. The
// mutex is not moved; the new object has its own.
Process::Process(Process&& other) noexcept
    : pid_(std::exchange(other.pid_, -1)),
      pidfd_(std::move(other.pidfd_)),
      stdin_(std::move(other.stdin_)),
      stdout_(std::move(other.stdout_)),
      stderr_(std::move(other.stderr_)),
      exitCode_(other.exitCode_.exchange(kRunning))
{
}

Process& Process::operator=(Process&& other) noexcept
{
    if (this != &other) {
        // Takes over the child held so far and, at the end of this block, kills and reaps it if it
        // is still running. The assignment can therefore block until that child has ended.
        Process dying(std::move(*this));
        pid_ = std::exchange(other.pid_, -1);
        pidfd_ = std::move(other.pidfd_);
        stdin_ = std::move(other.stdin_);
        stdout_ = std::move(other.stdout_);
        stderr_ = std::move(other.stderr_);
        exitCode_ = other.exitCode_.exchange(kRunning);
    }
    return *this;
}

Process::~Process()
{
    if (!Valid())
        return;
    stdin_.Reset();
    stdout_.Reset();
    stderr_.Reset();
    // Once a result is stored there is nothing left to kill or reap. For a running child, the Wait
    // after Kill is what prevents a zombie.
    if (exitCode_ == kRunning) {
        try {
            Kill();
            Wait();
        } catch (...) {
            // Destructors do not throw; the only failure left is a lost status.
        }
    }
}

// Forgets the child without signalling or reaping it, so the caller must first have arranged for
// both.
void Process::Release() noexcept
{
    pid_ = -1;
    pidfd_.Reset();
    stdin_.Reset();
    stdout_.Reset();
    stderr_.Reset();
    exitCode_ = kRunning;
}

// Checks once without blocking. True means that exitCode_ holds a final value, which may be kLost;
// false means try again later. The first lines make repeated calls harmless, as a child can be
// reaped a single time.
bool Process::TryReap()
{
    if (exitCode_ != kRunning)
        return true;
    siginfo_t info;
    std::memset(&info, 0, sizeof info);
    int rc = pidfd_ ? ::waitid(P_PIDFD, static_cast<id_t>(pidfd_.Get()), &info, WEXITED | WNOHANG)
                    : ::waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOHANG);
    if (rc != 0) {
        // Reported as not ended yet; Wait loops and asks again.
        if (errno == EINTR)
            return false;
        // There is no such child to wait for: its status was collected by another wait, or
        // discarded because SIGCHLD is ignored.
        if (errno == ECHILD) {
            exitCode_ = kLost;
            return true;
        }
        throw OsError("Impossibile recuperare il codice di uscita del processo " + std::to_string(pid_), errno);
    }
    // With WNOHANG, waitid also returns 0 when the child is still running; a zero si_pid tells
    // that case from a real exit.
    if (info.si_pid == 0)
        return false;
    exitCode_ = ExitCodeFrom(info);
    return true;
}

// Reads the stored value without asking the system, so it stays empty after the child has ended
// until HasExited or Wait reaps it. A lost status also gives empty.
std::optional<int> Process::ExitCode() const noexcept
{
    int code = exitCode_;
    if (code < 0)
        return std::nullopt;
    return code;
}

// Expects a code stored by a TryReap that returned true. A lost status becomes an exception here,
// so callers cannot take -2 for an exit code.
static int KnownCode(int code, pid_t pid)
{
    if (code == kLost)
        throw OsError("Impossibile recuperare il codice di uscita del processo " + std::to_string(pid) +
                          ": raccolto altrove",
                      ECHILD);
    return code;
}

bool Process::HasExited()
{
    if (!Valid())
        throw std::logic_error("Process::HasExited: nessun processo");
    std::lock_guard lock(mutex_);
    if (!TryReap())
        return false;
    KnownCode(exitCode_, pid_);
    return true;
}

std::optional<int> Process::Wait(std::chrono::milliseconds timeout)
{
    if (!Valid())
        throw std::logic_error("Process::Wait: nessun processo");
    // A fixed deadline keeps interrupted or early wake-ups from extending the wait. TryReap runs
    // before the time is checked, so a zero timeout still makes one attempt.
    const auto deadline = Clock::now() + timeout;
    for (;;) {
        {
            // Held for the reap alone, not for the sleep below, so another thread can call Signal
            // or Kill while this one waits.
            std::lock_guard lock(mutex_);
            if (TryReap())
                return KnownCode(exitCode_, pid_);
        }
        auto remaining = deadline - Clock::now();
        if (remaining <= Clock::duration::zero())
            return std::nullopt;
        // The pidfd becomes readable when the child ends and stays so, which wakes several waiting
        // threads. Without it, the loop checks again after at most 5 ms.
        if (pidfd_) {
            pollfd entry{pidfd_.Get(), POLLIN, 0};
            if (::poll(&entry, 1, PollTimeout(remaining)) < 0 && errno != EINTR)
                throw OsError("Attesa del processo non riuscita", errno);
        } else {
            std::this_thread::sleep_for(std::min<Clock::duration>(remaining, std::chrono::milliseconds(5)));
        }
    }
}

// Repeats long finite waits, because adding milliseconds::max() to the clock would overflow its
// nanosecond count.
int Process::Wait()
{
    for (;;) {
        if (auto code = Wait(std::chrono::hours(24)))
            return *code;
    }
}

void Process::Signal(int signalNumber)
{
    if (!Valid())
        throw std::logic_error("Process::Signal: nessun processo");
    // TryReap runs under the same lock, so the child cannot be reaped between this check and the
    // call below. That matters most with plain kill, which goes by the id.
    std::lock_guard lock(mutex_);
    if (exitCode_ != kRunning)
        return;  // reaped: the id may already belong to someone else
    int rc = pidfd_ ? PidfdSendSignal(pidfd_.Get(), signalNumber) : ::kill(pid_, signalNumber);
    if (rc != 0 && errno != ESRCH)  // ESRCH: ended, not yet reaped
        throw OsError("Impossibile inviare il segnale " + std::to_string(signalNumber) + " al processo " +
                          std::to_string(pid_),
                      errno);
}

void Process::Terminate()
{
    Signal(SIGTERM);
}

void Process::Kill()
{
    Signal(SIGKILL);
}

// If the child ends by itself or on SIGTERM within the grace period, its code is returned at once.
// A child already reaped ignores the signal, and Wait returns the stored code.
int Process::Stop(std::chrono::milliseconds grace)
{
    Terminate();
    if (auto code = Wait(grace))
        return *code;
    Kill();
    return Wait();
}

void Process::Detach()
{
    if (!Valid())
        return;
    // A child already reaped needs no background thread. The thread works on its own copy of the
    // id and on the moved pidfd, so this object may be destroyed straight away.
    if (exitCode_ == kRunning) {
        // The reaper owns the pidfd from here on.
        std::thread([pid = pid_, pidfd = std::make_shared<UniqueFd>(std::move(pidfd_))] {
            siginfo_t info;
            for (;;) {
                int rc = *pidfd ? ::waitid(P_PIDFD, static_cast<id_t>(pidfd->Get()), &info, WEXITED)
                                : ::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED);
                if (rc == 0 || errno != EINTR)
                    return;
            }
        }).detach();
    }
    Release();
}

// ---------------------------------------------------------------------------

namespace {

// Blocks SIGPIPE in this thread while we write to a child that may have gone, and
// swallows the one our writes raised (a SIGPIPE that was pending before is kept).
class SigpipeBlock {
public:
    SigpipeBlock()
    {
        sigemptyset(&set_);
        sigaddset(&set_, SIGPIPE);
        sigset_t pending;
        sigpending(&pending);
        // Must be read before our writes can raise SIGPIPE; the destructor uses it to tell an
        // older pending signal from ours.
        wasPending_ = sigismember(&pending, SIGPIPE) == 1;
        blocked_ = ::pthread_sigmask(SIG_BLOCK, &set_, &old_) == 0;
    }
    ~SigpipeBlock()
    {
        if (!blocked_)
            return;
        // The pending signal has to be consumed before the old mask returns, or it would be
        // delivered then and by default end the program. The zero time-out makes sigtimedwait
        // return at once when nothing is pending.
        if (!wasPending_) {
            timespec zero{0, 0};
            while (::sigtimedwait(&set_, nullptr, &zero) == SIGPIPE) {
            }
        }
        ::pthread_sigmask(SIG_SETMASK, &old_, nullptr);
    }
    SigpipeBlock(const SigpipeBlock&) = delete;
    SigpipeBlock& operator=(const SigpipeBlock&) = delete;

private:
    sigset_t set_, old_;
    bool wasPending_ = false;
    bool blocked_ = false;
};

// Adds to the existing flags instead of replacing them. The two ends of a pipe have separate
// flags, so the child's end still blocks as usual.
void SetNonBlocking(int fd)
{
    int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags | O_NONBLOCK) < 0)
        throw OsError("Impossibile configurare la pipe", errno);
}

// Reads what is available; false once the writer closed its end.
bool Drain(UniqueFd& fd, std::string& into)
{
    // The descriptor must be non-blocking: the loop ends on EAGAIN, and a blocking read would hang
    // once the pipe is empty.
    char buffer[65536];
    for (;;) {
        ssize_t n = ::read(fd.Get(), buffer, sizeof buffer);
        if (n > 0) {
            into.append(buffer, static_cast<size_t>(n));
            continue;
        }
        if (n == 0) {
            // Closing it here makes the descriptor false, which is how Run's loop stops polling
            // this stream.
            fd.Reset();
            return false;
        }
        if (errno == EINTR)
            continue;
        if (errno == EAGAIN)
            return true;
        throw OsError("Errore di lettura dal processo", errno);
    }
}

}  // namespace

RunResult Run(const std::vector<std::string>& argv, const RunOptions& options)
{
    ProcessOptions processOptions = options.process;
    processOptions.stdinMode = Stdio::Pipe;
    processOptions.stdoutMode = Stdio::Pipe;
    processOptions.stderrMode = Stdio::Pipe;
    // If something below throws, the destructor of child kills and reaps it.
    Process child = Process::Start(argv, processOptions);
    // Taken out of child so that Run decides when each end closes; the loop uses the three
    // descriptors as its own state.
    UniqueFd in = child.TakeStdin(), out = child.TakeStdout(), err = child.TakeStderr();
    SetNonBlocking(in.Get());
    SetNonBlocking(out.Get());
    SetNonBlocking(err.Get());

    // Must be in place before the first write, so that a child which closed its stdin gives EPIPE
    // instead of a signal.
    SigpipeBlock sigpipeBlock;
    RunResult result;
    const bool limited = options.timeout.count() > 0;
    const auto deadline = Clock::now() + options.timeout;
    size_t written = 0;
    if (options.input.empty())
        in.Reset();

    // Both outputs are read as they come while the input is written, so a child
    // blocked on a full pipe never waits for us.
    while (in || out || err) {
        pollfd entries[3];
        // Closed streams are left out of entries, so the positions shift; owners[i] leads from a
        // poll result back to its descriptor.
        UniqueFd* owners[3];
        nfds_t count = 0;
        if (in) {
            entries[count] = {in.Get(), POLLOUT, 0};
            owners[count++] = &in;
        }
        if (out) {
            entries[count] = {out.Get(), POLLIN, 0};
            owners[count++] = &out;
        }
        if (err) {
            entries[count] = {err.Get(), POLLIN, 0};
            owners[count++] = &err;
        }
        // -1 lets poll wait without limit.
        int timeoutMs = -1;
        if (limited) {
            auto remaining = deadline - Clock::now();
            if (remaining <= Clock::duration::zero()) {
                result.timedOut = true;
                break;
            }
            timeoutMs = PollTimeout(remaining);
        }
        int ready = ::poll(entries, count, timeoutMs);
        if (ready < 0) {
            if (errno == EINTR)
                continue;
            throw OsError("Errore di attesa sulle pipe del processo", errno);
        }
        for (nfds_t i = 0; i < count; ++i) {
            if (entries[i].revents == 0)
                continue;
            UniqueFd& fd = *owners[i];
            if (&fd == &in) {
                if (entries[i].revents & (POLLERR | POLLHUP)) {
                    in.Reset();  // the child closed its stdin: the rest of the input is not wanted
                    continue;
                }
                // A write may take less than offered, so written records the progress. With 100000
                // bytes of input, a full first chunk of 65536 leaves 34464 for the next round.
                size_t chunk = std::min<size_t>(options.input.size() - written, 65536);
                ssize_t n = ::write(in.Get(), options.input.data() + written, chunk);
                if (n > 0) {
                    written += static_cast<size_t>(n);
                    if (written == options.input.size())
                        in.Reset();
                } else if (n < 0 && errno == EPIPE) {
                    in.Reset();
                } else if (n < 0 && errno != EAGAIN && errno != EINTR) {
                    throw OsError("Errore di scrittura verso il processo", errno);
                }
            } else {
                // A hang-up on an output also comes here, so the bytes still in the pipe are read
                // before end of file closes it.
                Drain(fd, &fd == &out ? result.stdoutText : result.stderrText);
            }
        }
    }
    // After a time-out the input may still be open; closing it gives the child end of file before
    // it is stopped.
    in.Reset();

    // Closed outputs do not mean that the child has ended, so the exit is awaited separately
    // within the time left. If none is left, Wait(0) still picks up a child that has just ended.
    if (!result.timedOut) {
        if (!limited) {
            result.exitCode = child.Wait();
        } else if (auto code = child.Wait(std::chrono::duration_cast<std::chrono::milliseconds>(
                       std::max<Clock::duration>(deadline - Clock::now(), Clock::duration::zero())))) {
            result.exitCode = *code;
        } else {
            result.timedOut = true;
        }
    }
    if (result.timedOut) {
        // Stopping comes before the last read so that output written during the grace period is
        // included. The non-blocking pipes let Drain return even if a grandchild keeps them open.
        result.exitCode = child.Stop(options.killGrace);
        // Whatever the child wrote before it ended (a grandchild may still hold the pipes).
        if (out)
            Drain(out, result.stdoutText);
        if (err)
            Drain(err, result.stderrText);
    }
    return result;
}

}  // namespace zel::os
