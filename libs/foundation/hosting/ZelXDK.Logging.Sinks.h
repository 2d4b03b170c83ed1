#pragma once
// Sinks that never slow the caller: a message is filtered and copied on the
// caller's thread and written by one worker thread per sink, which takes the
// pending messages in bursts. Also the default sink set of a hosted program.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "libs/foundation/core/ZelXDK.Logging.h"

namespace ZelXDK::Logging::Sinks {

// One unit of work of a sink's worker; the argument is the worker loop's context
// (null for the base loop, the open transaction for the SQLite sink).
using TZelLogSinkTask = std::function<void(void* context)>;

// How many times a burst of messages is tried before it is given up: kept, a
// burst that cannot be written would be retried for ever, the queue would grow
// and every Flush would wait for it.
inline constexpr int TentativiScrittura = 3;

// Runs `scrivi` until it succeeds, at most TentativiScrittura times: nothing when
// it succeeded, else the last failure's message.
std::optional<std::string> ProvaScrittura(const std::function<void()>& scrivi);

// The one line `quanti` dropped messages leave: on standard error, written
// directly (the process's own log may be the very sink that failed).
void SegnalaScartati(std::size_t quanti, const std::string& dove, std::string motivo);

// FIFO of tasks: pushes never wait (the store grows), pops wait for work or shutdown.
class TIZelLogSinkQueue {
public:
    void Push(TZelLogSinkTask task);
    void PushAll(std::vector<TZelLogSinkTask> tasks);
    // False only once the queue is shut down and empty.
    bool Pop(TZelLogSinkTask& task);
    bool TryPop(TZelLogSinkTask& task);
    // The first task (waiting for it) and every further one already pending.
    bool PopAvailable(std::vector<TZelLogSinkTask>& burst);
    // Waits until the worker asked for more and found nothing (true), or until a
    // worker failed after `failuresSeen` was read (false).
    bool WaitFor(std::uint64_t failuresSeen);
    void WaitFor() { while (!WaitFor(Failures())) {} }
    std::uint64_t Failures() const;
    // A worker ended on a failure; with no task left, a waiting Flush returns.
    void NoteWorkerFailure();
    std::size_t GetCount() const;
    // How many tasks were ever taken out.
    std::uint64_t Taken() const;
    // Drops every pending task; how many there were.
    std::size_t Clear();
    void Dispose();  // shutdown: waiting pops return, later pushes fail

private:
    void CheckOpen(std::size_t n) const;
    mutable std::mutex _lock;
    std::condition_variable _available, _emptied;
    std::deque<TZelLogSinkTask> _tasks;
    bool _isEmptied = true;
    bool _disposed = false;
    std::uint64_t _failures = 0;
    std::uint64_t _taken = 0;
};

class TIZelLogSink : public IZelLogSink {
public:
    TIZelLogSink() = default;
    ~TIZelLogSink() override;
    TIZelLogSink(const TIZelLogSink&) = delete;
    TIZelLogSink& operator=(const TIZelLogSink&) = delete;

    void OnLog(const TRZelLogMessage& msg) override;
    virtual bool IsEnabledFor(const TRZelLogMessage& msg) const;
    bool GetIsEnabled() const { return _isEnabled.load(); }
    void SetIsEnabled(bool value) { _isEnabled.store(value); }
    TZelLogSeverity GetMinimumSeverity() const { return _minSeverity.load(); }
    void SetMinimumSeverity(TZelLogSeverity value) { _minSeverity.store(value); }
    // Returns once every message logged before it has been written.
    virtual void Flush();

protected:
    // The worker loop; the base runs every task of each burst with no context,
    // giving up what is left of a burst after TentativiScrittura failures.
    virtual void OnParallelThread(TIZelLogSinkQueue& queue);
    // Where the messages go, as the line of a dropped burst names it.
    virtual std::string GetDestination() const { return "log"; }
    // Writes one message on the worker thread.
    virtual void OnParallelLog(const TRZelLogMessage& msg, void* context) = 0;
    // Drains the queue and joins the worker. A derived sink calls it first in its
    // destructor, while its own members still exist; the base destructor calls it too.
    void Close();
    void EnsureWorker();
    TIZelLogSinkQueue& Queue() { return _queue; }

private:
    struct Worker;
    TIZelLogSinkQueue _queue;
    std::mutex _workerLock;
    std::shared_ptr<Worker> _worker;
    std::atomic<int> _workerFailures{0};  // in a row, by workers that took nothing
    std::atomic<bool> _isEnabled{true};
    std::atomic<TZelLogSeverity> _minSeverity{TTZelLogSeverity::Information};
    bool _closed = false;
};

// One line per message on standard error, without timestamp. A write failure
// switches it off for the rest of the run.
class TIZelLogToStdErrSink final : public TIZelLogSink {
public:
    ~TIZelLogToStdErrSink() override { Close(); }
    static std::shared_ptr<TIZelLogToStdErrSink> Instance();

protected:
    std::string GetDestination() const override { return "standard error"; }
    void OnParallelLog(const TRZelLogMessage& msg, void* context) override;
};

// A switch and a minimum severity of its own in front of the process-wide
// standard-error sink; it queues nothing itself.
class TIZelLogToConsoleSink final : public TIZelLogSink {
public:
    void OnLog(const TRZelLogMessage& msg) override;
    void Flush() override;

protected:
    void OnParallelThread(TIZelLogSinkQueue& queue) override;
    void OnParallelLog(const TRZelLogMessage& msg, void* context) override;
};

// Timestamped lines (CR LF) in UTF-8 on a stream; a byte-order mark first when
// the stream is at position 0.
class TIZelLogToStreamSink final : public TIZelLogSink {
public:
    // `destination` names the stream in the line of a dropped burst.
    explicit TIZelLogToStreamSink(std::unique_ptr<std::ostream> stream, std::string destination = "stream");
    ~TIZelLogToStreamSink() override { Close(); }
    // Appends to an existing file with append, else creates (replaces) it.
    static std::shared_ptr<TIZelLogToStreamSink> CreateFile(const std::string& path, bool append);
    void Flush() override;

protected:
    void OnParallelLog(const TRZelLogMessage& msg, void* context) override;
    std::string GetDestination() const override { return _destination; }

private:
    std::mutex _writeLock;
    std::unique_ptr<std::ostream> _stream;
    std::string _destination;
};

// Whether this process counts as a console program (its default loggers then
// write to standard error). Programs that serve a pipe on stdout set it.
void SetIsConsole(bool value);
bool IsConsole();

// The default sinks (debugger in debugging builds, console for console
// programs, the process tree's SQLite log when active or inherited through
// LOGX, a file in the folder named by LOG_<name with "." as "_"> or LOG), then
// the extra sinks. An empty name gives the executable's name as source.
TRZelLogger CreateDefaultLogger(const std::string& name, const std::vector<std::shared_ptr<IZelLogSink>>& extraSinks,
                                bool includeDefaults = true);
inline TRZelLogger CreateDefaultLogger(const std::string& name, bool includeDefaults = true) {
    return CreateDefaultLogger(name, {}, includeDefaults);
}

}  // namespace ZelXDK::Logging::Sinks
