/*
 * Writes log messages on background threads and builds the default set of sinks. OnLog filters on
 * the caller's thread, makes sure a worker exists and queues a task holding a copy; the worker
 * pops tasks in bursts and gives a burst up after three failures. The queue's _isEmptied and
 * _failures, both under its lock, let Flush tell a drained queue from a worker that died. Close
 * shuts the queue and joins the worker, so it has to run while the derived sink's members still
 * exist. CreateDefaultLogger picks its sinks from the build, the console switch and the
 * environment.
 */
#include "libs/foundation/hosting/ZelXDK.Logging.Sinks.h"

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "libs/foundation/core/ZelXDK.Logging.Internals.h"
#include "libs/foundation/hosting/ZelXDK.Logging.Sinks.Relational.h"
#include "platform/core/Format.h"

namespace ZelXDK::Logging::Sinks {

namespace fs = std::filesystem;

// ---- Bounded writes -----------------------------------------------------------------------

std::optional<std::string> ProvaScrittura(const std::function<void()>& scrivi) {
    // Each failure overwrites the one before, so the caller gets the last reason. An exception
    // with an empty text still returns an engaged optional, which counts as a failure.
    std::string motivo;
    for (int tentativo = 1; tentativo <= TentativiScrittura; ++tentativo) {
        try {
            scrivi();
            return std::nullopt;
        } catch (const std::exception& e) {
            motivo = e.what();
        } catch (...) {
            motivo = "errore sconosciuto";
        }
    }
    return motivo;
}

// Line breaks in the reason become blanks, so that it cannot split the report into several lines.
void SegnalaScartati(std::size_t quanti, const std::string& dove, std::string motivo) {
    for (char& c : motivo)
        if (c == '\n' || c == '\r') c = ' ';
    const std::string riga = zel::Format("ZelXDK: %d messaggi di log scartati dopo %d tentativi di scrittura in %s: %s\n",
                                         {static_cast<int>(quanti), TentativiScrittura, dove, motivo});
    std::size_t fatto = 0;
    // write may take only part of the line, so the loop goes on from the first byte not yet taken.
    // A signal is no failure; any other error ends the report quietly, as there is nowhere left to
    // send it.
    while (fatto < riga.size()) {
        const ssize_t n = ::write(STDERR_FILENO, riga.data() + fatto, riga.size() - fatto);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        fatto += static_cast<std::size_t>(n);
    }
}

// ---- Queue ------------------------------------------------------------------------------

void TIZelLogSinkQueue::CheckOpen(std::size_t n) const {
    // The caller must hold _lock, since _disposed is read here without taking it.
    if (!_disposed) return;
    if (n == 1) throw SysUtils::EInvalidOperation("Tentativo di inserimento di una voce di log a seguito del dispose della coda");
    throw SysUtils::EInvalidOperation(
        zel::Format("Tentativo di inserimento di %d voce/i di log a seguito del dispose della coda", {static_cast<int>(n)}));
}

// CheckOpen comes before any change, so a refused task leaves the queue as it was. Clearing
// _isEmptied under the same lock keeps a later WaitFor from returning before this task is dealt
// with.
void TIZelLogSinkQueue::Push(TZelLogSinkTask task) {
    {
        std::lock_guard lock(_lock);
        CheckOpen(1);
        _isEmptied = false;
        _tasks.push_back(std::move(task));
    }
    _available.notify_one();
}

// The whole batch goes in under one lock, so no other push can land between its tasks. Waking one
// waiter is enough for a single worker, which takes the rest of the batch through TryPop.
void TIZelLogSinkQueue::PushAll(std::vector<TZelLogSinkTask> tasks) {
    {
        std::lock_guard lock(_lock);
        CheckOpen(tasks.size());
        _isEmptied = false;
        for (auto& t : tasks) _tasks.push_back(std::move(t));
    }
    _available.notify_one();
}

// A worker that comes back here is done with the tasks it took before, so an empty queue now means
// that everything was written or given up. That is why _isEmptied is set before the wait and not
// when the last task is taken.
bool TIZelLogSinkQueue::Pop(TZelLogSinkTask& task) {
    std::unique_lock lock(_lock);
    if (_tasks.empty()) {
        _isEmptied = true;
        _emptied.notify_all();
    }
    // After Dispose the tasks still queued are handed out first; the false that ends the worker
    // loop comes only when none is left.
    _available.wait(lock, [&] { return !_tasks.empty() || _disposed; });
    if (_tasks.empty()) return false;
    task = std::move(_tasks.front());
    _tasks.pop_front();
    ++_taken;
    return true;
}

// Leaves _isEmptied alone when it finds nothing: the tasks of the current burst are taken but not
// yet written, and a Flush must go on waiting for them.
bool TIZelLogSinkQueue::TryPop(TZelLogSinkTask& task) {
    std::lock_guard lock(_lock);
    if (_tasks.empty()) return false;
    task = std::move(_tasks.front());
    _tasks.pop_front();
    ++_taken;
    return true;
}

// Only the first task is waited for. The lock is released between pops, so tasks pushed meanwhile
// join the same burst.
bool TIZelLogSinkQueue::PopAvailable(std::vector<TZelLogSinkTask>& burst) {
    burst.clear();
    TZelLogSinkTask task;
    if (!Pop(task)) return false;
    burst.push_back(std::move(task));
    while (TryPop(task)) burst.push_back(std::move(task));
    return true;
}

bool TIZelLogSinkQueue::WaitFor(std::uint64_t failuresSeen) {
    std::unique_lock lock(_lock);
    _emptied.wait(lock, [&] { return _isEmptied || _failures != failuresSeen; });
    return _isEmptied;
}

std::uint64_t TIZelLogSinkQueue::Failures() const {
    std::lock_guard lock(_lock);
    return _failures;
}

// A worker calls this as its last step on a failure. The changed count wakes a Flush that would
// otherwise wait for a thread that no longer runs.
void TIZelLogSinkQueue::NoteWorkerFailure() {
    {
        std::lock_guard lock(_lock);
        ++_failures;
        // Nothing left for a new worker: a waiting Flush is done.
        if (_tasks.empty()) _isEmptied = true;
    }
    _emptied.notify_all();
}

std::size_t TIZelLogSinkQueue::GetCount() const {
    std::lock_guard lock(_lock);
    return _tasks.size();
}

std::uint64_t TIZelLogSinkQueue::Taken() const {
    std::lock_guard lock(_lock);
    return _taken;
}

// Does not touch _isEmptied; the worker that clears the queue calls NoteWorkerFailure afterwards,
// which sets it and wakes the waiters.
std::size_t TIZelLogSinkQueue::Clear() {
    std::size_t n = 0;
    {
        std::lock_guard lock(_lock);
        n = _tasks.size();
        _tasks.clear();
    }
    return n;
}

void TIZelLogSinkQueue::Dispose() {
    {
        std::lock_guard lock(_lock);
        _disposed = true;
    }
    _available.notify_all();
}

// ---- Queued sink --------------------------------------------------------------------------

struct TIZelLogSink::Worker {
    std::thread thread;
    // Set when the thread has no more tasks to run, which may be shortly before it can be joined.
    std::atomic<bool> finished{false};
};

TIZelLogSink::~TIZelLogSink() { Close(); }

bool TIZelLogSink::IsEnabledFor(const TRZelLogMessage& msg) const {
    return GetIsEnabled() && msg.Severity >= GetMinimumSeverity();
}

// The task keeps its own copy because the caller's message may be gone when the worker runs it.
// The captured this stays valid because Close joins the worker before the sink is destroyed. After
// Close the push throws.
void TIZelLogSink::OnLog(const TRZelLogMessage& msg) {
    if (!IsEnabledFor(msg)) return;
    EnsureWorker();
    _queue.Push([this, copy = msg](void* context) { OnParallelLog(copy, context); });
}

// Starts a worker when there is none or the last one has finished. Joining under _workerLock
// cannot deadlock, as the worker's own code here does not take that lock.
void TIZelLogSink::EnsureWorker() {
    std::lock_guard lock(_workerLock);
    if (_closed) return;
    if (_worker && !_worker->finished.load()) return;
    if (_worker && _worker->thread.joinable()) _worker->thread.join();
    auto worker = std::make_shared<Worker>();
    // The raw pointer is enough: _worker keeps the record alive and is replaced only after its
    // thread was joined.
    worker->thread = std::thread([this, w = worker.get()] {
        const std::uint64_t taken = _queue.Taken();
        std::string motivo;
        try {
            OnParallelThread(_queue);
            w->finished.store(true);
            return;
        } catch (const std::exception& e) {
            motivo = e.what();
        } catch (...) {
            motivo = "errore sconosciuto";
        }
        // The thread ends; the next message (or a waiting Flush) starts a new one
        // and the tasks still queued are written by it. Workers that fail before
        // taking any give up what is pending after TentativiScrittura tries, as a
        // burst that cannot be written does.
        if (_queue.Taken() != taken) _workerFailures.store(0);
        // fetch_add returns the old value, so the third fruitless start in a row gives 2 + 1 >= 3
        // and drops the queue. A worker that took at least one task had the count reset just above
        // and counts as the first.
        if (_workerFailures.fetch_add(1) + 1 >= TentativiScrittura) {
            _workerFailures.store(0);
            if (const std::size_t n = _queue.Clear()) SegnalaScartati(n, GetDestination(), motivo);
        }
        // Must come before NoteWorkerFailure: a Flush woken by it calls EnsureWorker, which starts
        // a new thread only if this flag is already set.
        w->finished.store(true);
        _queue.NoteWorkerFailure();
    });
    _worker = std::move(worker);
}

void TIZelLogSink::OnParallelThread(TIZelLogSinkQueue& queue) {
    std::vector<TZelLogSinkTask> burst;
    while (queue.PopAvailable(burst)) {
        // A try resumes at the message that failed: those before it are written.
        std::size_t fatti = 0;
        // The three tries belong to the burst, not to each message. With five tasks and the third
        // failing every time, fatti stays at 2 and 3 are reported as dropped.
        if (auto motivo = ProvaScrittura([&] {
                for (; fatti < burst.size(); ++fatti) burst[fatti](nullptr);
            }))
            SegnalaScartati(burst.size() - fatti, GetDestination(), *motivo);
    }
}

void TIZelLogSink::Flush() {
    {
        std::lock_guard lock(_workerLock);
        if (!_worker) return;  // nothing was ever logged
    }
    while (true) {
        // Read before EnsureWorker, so that a worker failing right after its start already differs
        // from this count and WaitFor returns instead of missing it.
        const auto failures = _queue.Failures();
        EnsureWorker();
        if (_queue.WaitFor(failures)) return;
    }
}

// The first call does the work and later ones return at once, which lets both the derived and the
// base destructor call it.
void TIZelLogSink::Close() {
    std::shared_ptr<Worker> worker;
    {
        std::lock_guard lock(_workerLock);
        if (_closed) return;
        _closed = true;
        worker = _worker;
    }
    // A worker that failed leaves tasks behind: one more run writes them.
    _queue.Dispose();
    // The remaining tasks run on the calling thread. The loop ends by itself because the queue is
    // already disposed.
    if (worker && worker->finished.load() && _queue.GetCount() > 0) {
        if (worker->thread.joinable()) worker->thread.join();
        worker = nullptr;
        // Close runs in destructors, where an escaping exception would end the process.
        try {
            OnParallelThread(_queue);
        } catch (...) {
        }
    }
    if (worker && worker->thread.joinable()) worker->thread.join();
}

// ---- Standard error and console -------------------------------------------------------------

std::shared_ptr<TIZelLogToStdErrSink> TIZelLogToStdErrSink::Instance() {
    static const std::shared_ptr<TIZelLogToStdErrSink> instance = std::make_shared<TIZelLogToStdErrSink>();
    return instance;
}

// A failed write switches the sink off before it throws. Messages already queued are still tried,
// since the switch is checked only in OnLog.
void TIZelLogToStdErrSink::OnParallelLog(const TRZelLogMessage& msg, void*) {
    const std::string line = msg.ToString(false) + "\n";
    std::size_t done = 0;
    while (done < line.size()) {
        ssize_t n = ::write(STDERR_FILENO, line.data() + done, line.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            SetIsEnabled(false);
            throw SysUtils::EInOutError("Scrittura su standard error non riuscita");
        }
        done += static_cast<std::size_t>(n);
    }
}

// A message has to pass this sink's filter and then the shared sink's own, so the stricter of the
// two minimums decides.
void TIZelLogToConsoleSink::OnLog(const TRZelLogMessage& msg) {
    if (IsEnabledFor(msg)) TIZelLogToStdErrSink::Instance()->OnLog(msg);
}
void TIZelLogToConsoleSink::Flush() { TIZelLogToStdErrSink::Instance()->Flush(); }
void TIZelLogToConsoleSink::OnParallelThread(TIZelLogSinkQueue&) {
    throw SysUtils::ENotSupportedException("TIZelLogToConsoleSink.OnParallelThread");
}
void TIZelLogToConsoleSink::OnParallelLog(const TRZelLogMessage&, void*) {
    throw SysUtils::ENotSupportedException("TIZelLogToConsoleSink.OnParallelLog");
}

// ---- Stream and file -----------------------------------------------------------------------

TIZelLogToStreamSink::TIZelLogToStreamSink(std::unique_ptr<std::ostream> stream, std::string destination)
    : _stream(std::move(stream)), _destination(std::move(destination)) {
    if (!_stream) throw SysUtils::EArgumentNilException("stream");
    // A stream that cannot tell its position returns -1 and so gets no byte-order mark.
    if (_stream->tellp() == std::streampos(0)) {
        *_stream << "\xEF\xBB\xBF";
        _stream->flush();
    }
}

std::shared_ptr<TIZelLogToStreamSink> TIZelLogToStreamSink::CreateFile(const std::string& path, bool append) {
    const bool keep = append && fs::exists(path);
    auto out = std::make_unique<std::ofstream>(path, std::ios::binary | (keep ? std::ios::app : std::ios::trunc));
    if (!*out) throw SysUtils::EInOutError(zel::Format("Impossibile aprire il file di log %s", {path}));
    // A file opened for appending can report position 0 until it is moved; without this the
    // constructor would put a second byte-order mark into a file that has text.
    out->seekp(0, std::ios::end);
    return std::make_shared<TIZelLogToStreamSink>(std::move(out), path);
}

void TIZelLogToStreamSink::OnParallelLog(const TRZelLogMessage& msg, void*) {
    std::lock_guard lock(_writeLock);
    *_stream << msg.ToString(true) << "\r\n";
    _stream->flush();
    if (!*_stream) {
        // A stream in a failed state ignores further output, so without the reset the next tries
        // would fail without writing.
        _stream->clear();
        throw SysUtils::EInOutError("Scrittura del log non riuscita");
    }
}

void TIZelLogToStreamSink::Flush() {
    // Waits before taking _writeLock: the worker needs that lock for each message, and holding it
    // here would block both.
    TIZelLogSink::Flush();
    std::lock_guard lock(_writeLock);
    _stream->flush();
}

// ---- Default sink set -------------------------------------------------------------------------

namespace {
std::atomic<bool> g_isConsole{false};

std::string ExeName() {
    std::error_code ec;
    auto path = fs::read_symlink("/proc/self/exe", ec);
    return ec ? std::string("program") : path.stem().string();
}
}  // namespace

void SetIsConsole(bool value) { g_isConsole.store(value); }
bool IsConsole() { return g_isConsole.load(); }

TRZelLogger CreateDefaultLogger(const std::string& name, const std::vector<std::shared_ptr<IZelLogSink>>& extraSinks,
                                bool includeDefaults) {
    std::vector<std::shared_ptr<IZelLogSink>> sinks;
    if (includeDefaults) {
        if constexpr (Internals::IsDebugging::Enabled) sinks.push_back(Internals::TIZelLogToDebuggerSink::GetInstance());
        if (IsConsole()) sinks.push_back(std::make_shared<TIZelLogToConsoleSink>());
        // An active root is shared; a relational sink of its own is made only when there is no
        // root but a path was inherited.
        if (auto root = Relational::TIRelationalLogger::GetRoot()) {
            sinks.push_back(root);
        } else if (!Relational::TIRelationalLoggerOptions::GetInheritedPath().empty()) {
            sinks.push_back(std::make_shared<Relational::TIRelationalLogger>(nullptr));
        }
        // "App.TProgram" reads LOG_App_TProgram, with its case kept. Plain LOG is read only for an
        // empty name.
        std::string var = name.empty() ? std::string("LOG") : "LOG_" + name;
        for (char& c : var)
            if (c == '.') c = '_';
        const char* dir = std::getenv(var.c_str());
        if (dir && *dir) {
            fs::create_directories(dir);
            // The process id keeps programs that share a folder apart. Loggers of one process that
            // use the same folder get the same file name, hence the append.
            const std::string file = zel::Format("%s[%d].log", {ExeName(), static_cast<int>(::getpid())});
            sinks.push_back(TIZelLogToStreamSink::CreateFile((fs::path(dir) / file).string(), true));
        }
    }
    for (const auto& s : extraSinks) sinks.push_back(s);
    return TRZelLogger::Create(name, std::make_shared<TIZelLogToMultipleSinks>(std::move(sinks)));
}

}  // namespace ZelXDK::Logging::Sinks
