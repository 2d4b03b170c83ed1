#pragma once
// Child processes: start a program from an argument vector (never through a
// shell) with its own environment block and, optionally, pipes on its standard
// streams; its start is a task yielding the process id, its termination a task
// yielding the exit code (128 + signal when a signal ended it: a kill gives 137).
//
// The end of a child is watched through its pidfd, so a kill can never reach a
// process that merely reuses the child's id.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "libs/foundation/core/ZelXDK.Exceptions.h"
#include "libs/foundation/threading/ZelXDK.Threading.h"
#include "platform/os/Process.h"
#include "platform/os/UniqueFd.h"

namespace ZelXDK::Threading::Processes {

class EProcessException : public Exceptions::EZelException {
public:
    using Exceptions::EZelException::EZelException;

    // "<process text>: <detail> (<system error text>)"; without a system error
    // code the parentheses hold `systemText` when given.
    static EProcessException ForProcess(const std::string& processText, const std::string& detail, int err,
                                        const std::string& systemText = {});
};

// The environment the program started with (names before the first "=";
// entries with an empty name skipped). Names compare case-sensitively.
const std::map<std::string, std::string>& InheritedEnvironment();

struct TRProcessStartupOptions {
    // The program: a name without '/' is looked up on PATH, a path is used as given.
    std::string Command;
    // Empty: the parent's working folder.
    std::string WorkingDir;
    bool RedirectStdErr = false;
    bool RedirectStdIn = false;
    bool RedirectStdOut = false;
    // There are no console windows here: accepted and without effect.
    bool WithOwnConsole = false;

    static TRProcessStartupOptions Create(std::string command, std::vector<std::string> arguments = {});

    std::vector<std::string>& GetArguments() { return _args; }
    const std::vector<std::string>& GetArguments() const { return _args; }
    // The child's environment; on first use a copy of InheritedEnvironment.
    std::map<std::string, std::string>& GetEnvironment();
    // The environment the child gets (the inherited one when never touched).
    std::map<std::string, std::string> EffectiveEnvironment() const;
    // The environment becomes a new copy of the inherited one.
    void ResetEnvironment();
    // The inherited value of `key` again (returned); without one the key is
    // removed and "" returned.
    std::string ResetEnvironment(const std::string& key);

    // Command line as text: with the environment, first NAME="value" and a blank
    // per variable; then the quoted command and a blank and the quoted argument
    // per argument. Quoting doubles inner double quotes.
    std::string ToString(bool includeEnvironment = false) const;
    static std::string QuoteArgument(const std::string& text);

private:
    std::vector<std::string> _args;
    std::optional<std::map<std::string, std::string>> _env;
};

// Accepts or rejects an exit code.
using TExitPredicate = std::function<bool(std::uint32_t)>;

// Our end of one of the child's standard streams, shared by whoever reads or
// writes it; closed when the last holder lets go.
using TRPipeEnd = std::shared_ptr<zel::os::UniqueFd>;

class IProcess {
public:
    virtual ~IProcess() = default;
    virtual TRProcessStartupOptions GetStartupOptions() const = 0;
    // The id once the start has begun (waiting for it, raising its error);
    // before: "Il processo non è in esecuzione.".
    virtual std::uint32_t GetPID() = 0;
    // The exit task.
    virtual Task<std::uint32_t> GetAwaiter() const = 0;
    virtual TRPipeEnd GetStdIn() = 0;
    virtual TRPipeEnd GetStdErr() = 0;
    virtual TRPipeEnd GetStdOut() = 0;
    // The exit code once the predicate (none: any code) accepts it; else faults
    // with "Il processo %s è terminato con codice %d.".
    virtual Task<std::uint32_t> AwaitTerminationAsync(TExitPredicate predicate = nullptr) = 0;
    virtual std::uint32_t WaitTermination(TExitPredicate predicate = nullptr) = 0;
    // Starts the child in the calling thread; returns its id. A second call
    // raises "Il task è già stato avviato."; a failed start raises its error.
    virtual std::uint32_t Start() = 0;
    virtual bool HasStarted() const = 0;
    virtual bool HasTerminated() const = 0;
    // "<file name> (<id>)" once started; the command before.
    virtual std::string ToString() = 0;
    // Ends the child with SIGKILL (exit code 137), through its pidfd.
    virtual void Kill() = 0;
};

// Sets up the watch over a started child: runs `watch` (which blocks until the
// child has ended) on a thread of its own. A registrar that raises makes the
// exit task fault with "Impossibile attendere la fine del processo.". Null
// restores the default; replaced only to exercise that failure.
using CWaitRegistrar = std::function<void(std::function<void()> watch)>;
void SetWaitRegistrar(CWaitRegistrar registrar);

class TIProcess : public IProcess, public std::enable_shared_from_this<TIProcess> {
public:
    explicit TIProcess(const TRProcessStartupOptions& options);
    ~TIProcess() override;
    TIProcess(const TIProcess&) = delete;
    TIProcess& operator=(const TIProcess&) = delete;

    // The process object, prepared; nothing runs until Start.
    static std::shared_ptr<IProcess> Create(const TRProcessStartupOptions& options);
    static std::shared_ptr<IProcess> Create(const std::string& command, const std::vector<std::string>& arguments = {});
    // Create followed by Start.
    static std::shared_ptr<IProcess> Run(const TRProcessStartupOptions& options);
    static std::shared_ptr<IProcess> Run(const std::string& command, const std::vector<std::string>& arguments = {});

    TRProcessStartupOptions GetStartupOptions() const override { return _opts; }
    std::uint32_t GetPID() override;
    Task<std::uint32_t> GetAwaiter() const override { return _waitTask; }
    TRPipeEnd GetStdIn() override;
    TRPipeEnd GetStdErr() override;
    TRPipeEnd GetStdOut() override;
    Task<std::uint32_t> AwaitTerminationAsync(TExitPredicate predicate = nullptr) override;
    std::uint32_t WaitTermination(TExitPredicate predicate = nullptr) override;
    std::uint32_t Start() override;
    bool HasStarted() const override { return _startTask.IsCompleted(); }
    bool HasTerminated() const override { return _waitTask.IsCompleted(); }
    std::string ToString() override;
    void Kill() override;

private:
    std::uint32_t DoStart();
    Task<std::uint32_t> DoWaitProcessAsync();

    const TRProcessStartupOptions _opts;
    Task<std::uint32_t> _startTask;
    Task<std::uint32_t> _waitTask;
    // Set by the start before its task completes; read only after it has.
    zel::os::Process _process;
    TRPipeEnd _stdIn, _stdOut, _stdErr;
};

// The code when the predicate (none: any) accepts it; else EProcessException
// "Il processo %s è terminato con codice %d.".
std::uint32_t CheckExitCode(const std::string& processText, std::uint32_t exitCode, const TExitPredicate& predicate);

}  // namespace ZelXDK::Threading::Processes
