/*
 * Launches child processes and turns their lives into two linked tasks: one yields the process id,
 * the other the exit code. The options' command, arguments and environment feed the start task,
 * which runs inside Start; its completion triggers the continuation that registers a blocking
 * watch on another thread, and that watch settles the exit task. Pipe access and Kill go through
 * GetPID first, because the process handle and pipe ends are filled in by the start. Failures at
 * each stage become EProcessException, thrown to the caller or stored in the task.
 */
#include "libs/foundation/threading/ZelXDK.Threading.Processes.h"

#include <filesystem>
#include <mutex>
#include <system_error>
#include <thread>

#include "platform/os/OsError.h"

extern char** environ;

namespace ZelXDK::Threading::Processes {

using Internals::TITaskCompletionSource;

// --- errors ---

EProcessException EProcessException::ForProcess(const std::string& processText, const std::string& detail, int err,
                                                const std::string& systemText) {
    std::string text = detail;
    // A nonzero err wins over systemText, which is used only when err is 0. If both are missing,
    // the parentheses are left out and the text ends after the detail.
    const std::string system = err != 0 ? zel::os::ErrnoText(err) : systemText;
    if (!system.empty())
        text += " (" + system + ")";
    return EProcessException(processText + ": " + text);
}

std::uint32_t CheckExitCode(const std::string& processText, std::uint32_t exitCode, const TExitPredicate& predicate) {
    // An empty predicate accepts every code, so callers can pass the default nullptr. The throw
    // below also serves AwaitTerminationAsync, where it happens inside a continuation.
    if (!predicate || predicate(exitCode))
        return exitCode;
    throw EProcessException("Il processo " + processText + " è terminato con codice " + std::to_string(exitCode) +
                            ".");
}

// --- environment and options ---

namespace {

std::map<std::string, std::string> ReadEnvironment() {
    std::map<std::string, std::string> env;
    for (char** entry = environ; entry && *entry; ++entry) {
        const std::string text = *entry;
        // Only the first '=' separates, so "A=b=c" gives the name "A" and the value "b=c". Entries
        // without '=' or starting with it are skipped.
        const auto eq = text.find('=');
        if (eq == 0 || eq == std::string::npos)
            continue;
        // emplace does not overwrite, so the first entry wins when a name occurs twice.
        env.emplace(text.substr(0, eq), text.substr(eq + 1));
    }
    return env;
}

const std::map<std::string, std::string>& Inherited() {
    // Built once on first call, even if another static initializer asks before g_environmentRead
    // is set. It is never deleted, so returned references stay valid while other statics are
    // destroyed at exit.
    static const auto* env = new std::map<std::string, std::string>(ReadEnvironment());
    return *env;
}

// Taken when the library starts, before the program changes its own environment.
const bool g_environmentRead = (Inherited(), true);

}  // namespace

const std::map<std::string, std::string>& InheritedEnvironment() { return Inherited(); }

TRProcessStartupOptions TRProcessStartupOptions::Create(std::string command, std::vector<std::string> arguments) {
    TRProcessStartupOptions options;
    options.Command = std::move(command);
    options._args = std::move(arguments);
    return options;
}

std::map<std::string, std::string>& TRProcessStartupOptions::GetEnvironment() {
    // The copy is made only when a caller wants to edit. From then on these options own their
    // block, and edits never touch the shared inherited map.
    if (!_env)
        _env = InheritedEnvironment();
    return *_env;
}

std::map<std::string, std::string> TRProcessStartupOptions::EffectiveEnvironment() const {
    return _env ? *_env : InheritedEnvironment();
}

void TRProcessStartupOptions::ResetEnvironment() { _env = InheritedEnvironment(); }

std::string TRProcessStartupOptions::ResetEnvironment(const std::string& key) {
    // This creates the private copy even when the key turns out to be unknown. The result "" can
    // therefore mean either that the key was removed or that its inherited value is empty.
    auto& env = GetEnvironment();
    const auto& inherited = InheritedEnvironment();
    if (auto it = inherited.find(key); it != inherited.end()) {
        env[key] = it->second;
        return it->second;
    }
    env.erase(key);
    return {};
}

// Example: a"b becomes "a""b", and an empty text becomes "". The result is for display; DoStart
// passes the raw arguments, unquoted.
std::string TRProcessStartupOptions::QuoteArgument(const std::string& text) {
    std::string quoted = "\"";
    for (char c : text) {
        if (c == '"')
            quoted += '"';
        quoted += c;
    }
    return quoted + '"';
}

std::string TRProcessStartupOptions::ToString(bool includeEnvironment) const {
    std::string text;
    if (includeEnvironment)
        for (const auto& [name, value] : EffectiveEnvironment())
            text += name + "=" + QuoteArgument(value) + " ";
    text += QuoteArgument(Command);
    for (const auto& arg : _args)
        text += " " + QuoteArgument(arg);
    return text;
}

// --- wait registration ---

namespace {

// The thread is detached, so nobody joins it: the closure must own everything it uses. A
// std::system_error from thread creation travels up to DoWaitProcessAsync.
void StartWatcherThread(std::function<void()> watch) { std::thread(std::move(watch)).detach(); }

std::mutex g_registrarLock;
CWaitRegistrar g_registrar;

void RegisterWait(std::function<void()> watch) {
    // The registrar is copied under the lock and called outside it, so one that blocks or calls
    // SetWaitRegistrar itself cannot deadlock on this mutex.
    CWaitRegistrar registrar;
    {
        std::lock_guard lock(g_registrarLock);
        registrar = g_registrar;
    }
    if (registrar)
        registrar(std::move(watch));
    else
        StartWatcherThread(std::move(watch));
}

}  // namespace

void SetWaitRegistrar(CWaitRegistrar registrar) {
    std::lock_guard lock(g_registrarLock);
    g_registrar = std::move(registrar);
}

// --- TIProcess ---

TIProcess::TIProcess(const TRProcessStartupOptions& options) : _opts(options) {
    // The bodies run only inside Start, called on a live object.
    _startTask = Task<std::uint32_t>::Create(kSynchronousOptions, [this] { return DoStart(); });
    // The start's result, the process id, is ignored here. The lambda returns a task of its own,
    // and the exit task takes its outcome from that one. _startTask must already be assigned at
    // this point.
    _waitTask = _startTask.Await(kSynchronousOptions, [this](std::uint32_t) { return DoWaitProcessAsync(); });
}

TIProcess::~TIProcess() {
    // Never started: finishing the start lets the exit task and the
    // continuation that links them go.
    if (_startTask.GetStatus() == TETaskStatus::Created)
        if (auto source = std::dynamic_pointer_cast<ITaskCompletionSource<std::uint32_t>>(_startTask.Intf()))
            source->TrySetCanceled();
}

std::shared_ptr<IProcess> TIProcess::Create(const TRProcessStartupOptions& options) {
    // Shared ownership is required: DoWaitProcessAsync calls shared_from_this, which throws
    // std::bad_weak_ptr on an object not held by a shared_ptr.
    return std::make_shared<TIProcess>(options);
}

std::shared_ptr<IProcess> TIProcess::Create(const std::string& command, const std::vector<std::string>& arguments) {
    return Create(TRProcessStartupOptions::Create(command, arguments));
}

std::shared_ptr<IProcess> TIProcess::Run(const TRProcessStartupOptions& options) {
    auto process = Create(options);
    process->Start();
    return process;
}

std::shared_ptr<IProcess> TIProcess::Run(const std::string& command, const std::vector<std::string>& arguments) {
    return Run(TRProcessStartupOptions::Create(command, arguments));
}

std::uint32_t TIProcess::DoStart() {
    std::vector<std::string> argv;
    argv.reserve(_opts.GetArguments().size() + 1);
    // The command goes first as argv[0], with the arguments after it: "ls" with {"-l"} gives
    // {"ls", "-l"}.
    argv.push_back(_opts.Command);
    argv.insert(argv.end(), _opts.GetArguments().begin(), _opts.GetArguments().end());

    zel::os::ProcessOptions options;
    options.workingDir = _opts.WorkingDir;
    // The block set on the next line is already complete. Inheriting as well would let in changes
    // the parent made to its environment since the library started.
    options.inheritEnvironment = false;
    options.environment = _opts.EffectiveEnvironment();
    const auto mode = [](bool redirected) { return redirected ? zel::os::Stdio::Pipe : zel::os::Stdio::Inherit; };
    options.stdinMode = mode(_opts.RedirectStdIn);
    options.stdoutMode = mode(_opts.RedirectStdOut);
    options.stderrMode = mode(_opts.RedirectStdErr);

    try {
        _process = zel::os::Process::Start(argv, options);
    } catch (const zel::os::OsError& e) {
        throw EProcessException::ForProcess(_opts.Command, "Impossibile avviare il processo.", e.Errno(), e.what());
    }
    // Pipe ends are stored before this method returns, thus before the start task completes, so a
    // getter that has waited on that task sees them. Streams not redirected leave their pointer
    // null.
    if (_opts.RedirectStdIn)
        _stdIn = std::make_shared<zel::os::UniqueFd>(_process.TakeStdin());
    if (_opts.RedirectStdOut)
        _stdOut = std::make_shared<zel::os::UniqueFd>(_process.TakeStdout());
    if (_opts.RedirectStdErr)
        _stdErr = std::make_shared<zel::os::UniqueFd>(_process.TakeStderr());
    return static_cast<std::uint32_t>(_process.Pid());
}

Task<std::uint32_t> TIProcess::DoWaitProcessAsync() {
    auto source = TITaskCompletionSource<std::uint32_t>::Create();
    // Keeps this object, and with it _process, alive until the wait returns, even if every caller
    // has dropped its pointer.
    auto self = shared_from_this();
    const std::string text = ToString();
    // The watcher holds the process object until the end has been observed.
    // A watcher that cannot be set up faults the exit task at once: an exit
    // task that never finishes would hang every waiter.
    try {
        RegisterWait([self, source, text] {
            // Nothing may escape this body: an exception leaving the detached thread would end the
            // whole program through std::terminate. Each failure is stored in the source instead,
            // so waiters receive it.
            try {
                source->TrySetResult(static_cast<std::uint32_t>(self->_process.Wait()));
            } catch (const zel::os::OsError& e) {
                source->TrySetException(TRException::Create(EProcessException::ForProcess(
                    text, "Impossibile recuperare il codice di uscita", e.Errno(), e.what())));
            } catch (...) {
                source->TrySetException(TRException::Create(EProcessException::ForProcess(
                    text, "Impossibile recuperare il codice di uscita", 0,
                    Exceptions::ExceptionToString(std::current_exception(), false))));
            }
        });
    } catch (const std::system_error& e) {
        // This is the path taken when std::thread cannot create a thread. The child is already
        // running by then; only the exit task faults, while the start still yields its id.
        source->TrySetException(TRException::Create(EProcessException::ForProcess(
            text, "Impossibile attendere la fine del processo.", e.code().value(), e.what())));
    } catch (...) {
        source->TrySetException(TRException::Create(
            EProcessException::ForProcess(text, "Impossibile attendere la fine del processo.", 0,
                                          Exceptions::ExceptionToString(std::current_exception(), false))));
    }
    return Task<std::uint32_t>(std::shared_ptr<ITask<std::uint32_t>>(source));
}

std::uint32_t TIProcess::GetPID() {
    // Relies on the numeric order of TETaskStatus: every value up to WaitingForAntecedent counts
    // as not started. Reordering that enum would change this test.
    if (static_cast<int>(_startTask.GetStatus()) <= static_cast<int>(TETaskStatus::WaitingForAntecedent))
        throw SysUtils::EInvalidOperation("Il processo non è in esecuzione.");
    // Blocks while a start is still in progress on another thread.
    return _startTask.Wait();
}

TRPipeEnd TIProcess::GetStdIn() {
    if (!_opts.RedirectStdIn)
        throw EProcessException("Impossibile accedere allo standard input di un processo creato senza RedirectStdIn.");
    // Called for its effect, not its result: it raises if the process was not started and
    // otherwise waits until DoStart has stored the pipe. The process object remains a holder of
    // the pipe end, so dropping the returned pointer alone does not close it.
    GetPID();
    return _stdIn;
}

TRPipeEnd TIProcess::GetStdOut() {
    if (!_opts.RedirectStdOut)
        throw EProcessException(
            "Impossibile accedere allo standard output di un processo creato senza RedirectStdOut.");
    GetPID();
    return _stdOut;
}

TRPipeEnd TIProcess::GetStdErr() {
    if (!_opts.RedirectStdErr)
        throw EProcessException("Impossibile accedere allo standard error di un processo creato senza RedirectStdErr.");
    GetPID();
    return _stdErr;
}

std::uint32_t TIProcess::Start() {
    _startTask.Start();
    return _startTask.Wait();
}

std::string TIProcess::ToString() {
    if (!_startTask.IsCompleted())
        return _opts.Command;
    const auto pid = GetPID();
    // Example: "/usr/bin/sleep" with id 4211 gives "sleep (4211)".
    return std::filesystem::path(_opts.Command).filename().string() + " (" + std::to_string(pid) + ")";
}

std::uint32_t TIProcess::WaitTermination(TExitPredicate predicate) {
    const std::string text = ToString();
    return CheckExitCode(text, _waitTask.Wait(), predicate);
}

Task<std::uint32_t> TIProcess::AwaitTerminationAsync(TExitPredicate predicate) {
    // The name is fixed now, so a process awaited before Start appears in the error by its bare
    // command. The continuation holds only this text and the predicate, not the process object.
    const std::string text = ToString();
    return _waitTask.Await(kSynchronousOptions, [text, predicate = std::move(predicate)](std::uint32_t code) {
        return CheckExitCode(text, code, predicate);
    });
}

void TIProcess::Kill() {
    // Makes sure _process has been set by the start before it is used. Kill does not wait for the
    // end; that is reported through the exit task.
    GetPID();
    _process.Kill();
}

}  // namespace ZelXDK::Threading::Processes
