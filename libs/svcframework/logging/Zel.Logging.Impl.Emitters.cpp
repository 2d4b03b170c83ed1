/*
 * Delivers log entries to a debugger session, a memory queue, a console or a stream. The console
 * and stream emitters build on an asynchronous base, whose Write queues a task on a worker that
 * then calls InternalWrite; the debug and memory emitters handle the entry on the calling thread.
 * Emitters on the base must stop the worker in their own destructor, while the members used by
 * InternalWrite still exist.
 */
#include <unistd.h>

#include <fstream>

#include "libs/svcframework/core/Zel.IO.Impl.h"
#include "libs/svcframework/logging/Zel.Logging.Impl.h"
#include "libs/svcframework/logging/internal/SerialWorker.h"

namespace Zel::Logging::Impl {

namespace {

std::string TimestampText(zel::TDateTime dt) { return Core::DateTimeToSeparatedText(dt, '-', ':', ' '); }

// Linux lists the process id of a tracer in this status line, with 0 for none. The prefix is 10
// characters long, and stol skips the blank space before the number. If the file cannot be read
// the answer is false.
bool DebuggerAttached() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("TracerPid:", 0) == 0) return std::stol(line.substr(10)) != 0;
    return false;
}

}  // namespace

// ---- Asynchronous base ------------------------------------------------------

TIZelLogEmitterAsyncBase::TIZelLogEmitterAsyncBase() : _pool(std::make_unique<Internal::TZelSerialWorker>()) {}

// For derived emitters that already stopped the worker this finds nothing left to do. It cannot
// replace their call, because by now the derived InternalWrite is gone.
TIZelLogEmitterAsyncBase::~TIZelLogEmitterAsyncBase() { StopWriting(); }

// Queuing and recording the last task happen under one lock, so _lastTask is the most recently
// accepted entry. The wait comes after the lock is released, so other threads can keep queuing.
// Once StopWriting has run, it throws.
void TIZelLogEmitterAsyncBase::Write(const IZelLogEntryPtr& entry) {
    std::shared_ptr<Internal::TZelTask> task;
    {
        Core::TRZelLock lock(_lock);
        if (!_pool) throw EZelLogException("Emettitore di log già chiuso");
        // The task holds its own reference to the entry but only a raw pointer to the emitter,
        // which is why the worker must be finished before the emitter goes.
        task = _pool->Start([this, entry] { InternalWrite(entry); });
        _lastTask = task;
    }
    if (_wait) {
        task->Wait();
        // A failed write reaches the caller only in waiting mode; otherwise Write has already
        // returned.
        if (auto failure = task->Failure()) std::rethrow_exception(failure);
    }
}

// Waiting for the newest task covers the earlier ones as long as the worker runs its tasks in
// order. Failures are not reported here.
void TIZelLogEmitterAsyncBase::WaitWritten() {
    std::shared_ptr<Internal::TZelTask> last;
    {
        Core::TRZelLock lock(_lock);
        last = _lastTask;
    }
    if (last) last->Wait();
}

// The worker is moved out under the lock, so later writes are refused, but destroyed outside it,
// since the join may take as long as the queued entries need. A second call finds no worker and
// does nothing.
void TIZelLogEmitterAsyncBase::StopWriting() {
    std::unique_ptr<Internal::TZelSerialWorker> pool;
    {
        Core::TRZelLock lock(_lock);
        pool = std::move(_pool);
        _lastTask.reset();
    }
    pool.reset();  // runs what was accepted, then joins
}

// ---- Debug ------------------------------------------------------------------

TIZelLogDebugEmitter::TIZelLogDebugEmitter() : _attached(DebuggerAttached()) {}

std::shared_ptr<TIZelLogDebugEmitter> TIZelLogDebugEmitter::InjectNew(IZelRootLogger& root, const std::string& id) {
    auto emitter = std::make_shared<TIZelLogDebugEmitter>();
    root.RegisterEmitter(id, emitter);
    return emitter;
}

std::string TIZelLogDebugEmitter::FormatLine(const IZelLogEntry& entry) {
    return SeverityToMarker(entry.GetSeverity(), false) + " " + TimestampText(entry.GetTimestamp()) + " " +
           entry.GetSource() + ": " + entry.GetMessage() + "\n";
}

void TIZelLogDebugEmitter::Write(const IZelLogEntryPtr& entry) {
    // The flag is set once at construction, so a debugger attached later gets no output.
    if (!_attached) return;
    std::string line = FormatLine(*entry);
    [[maybe_unused]] auto n = ::write(STDERR_FILENO, line.data(), line.size());
}

// ---- Memory -----------------------------------------------------------------

void TIZelLogMemoryEmitter::Write(const IZelLogEntryPtr& entry) {
    std::lock_guard lock(_lock);
    _queue.push_back(entry);
}

// Takes the oldest entry without waiting. The output is cleared first, so on false the caller
// holds a null entry and not a leftover from an earlier call.
bool TIZelLogMemoryEmitter::TryRead(IZelLogEntryPtr& entry) {
    std::lock_guard lock(_lock);
    entry.reset();
    if (_queue.empty()) return false;
    entry = std::move(_queue.front());
    _queue.pop_front();
    return true;
}

// ---- Console ----------------------------------------------------------------

TIZelLogConsoleEmitter::TIZelLogConsoleEmitter(TRZelLogConsoleEmitterOptions options)
    : TIZelLogConsoleEmitter(options, options.UseStandardError ? IO::Impl::TIZelConsoleWriter::GetStdErr()
                                                               : IO::Impl::TIZelConsoleWriter::GetStdOut()) {}

TIZelLogConsoleEmitter::TIZelLogConsoleEmitter(TRZelLogConsoleEmitterOptions options,
                                               std::shared_ptr<IO::IZelConsoleWriter> writer)
    : _options(options), _writer(std::move(writer)) {
    // Without asynchronous writing, Write waits for its own entry and passes on its failure.
    SetWait(!_options.AsyncWriting);
}

TIZelLogConsoleEmitter::~TIZelLogConsoleEmitter() { StopWriting(); }

std::shared_ptr<TIZelLogConsoleEmitter> TIZelLogConsoleEmitter::InjectNew(IZelRootLogger& root, const std::string& id,
                                                                          TRZelLogConsoleEmitterOptions options) {
    auto emitter = std::make_shared<TIZelLogConsoleEmitter>(options);
    root.RegisterEmitter(id, emitter);
    return emitter;
}

// Without colours a line reads "[ time marker  source ] message", with two spaces before the
// source. With colours the marker is left out and the background behind the source shows the
// severity.
void TIZelLogConsoleEmitter::InternalWrite(const IZelLogEntryPtr& entry) {
    using namespace IO;
    constexpr TEsZelConsoleColor white = ccRed | ccGreen | ccBlue | ccIsBright;
    TEsZelConsoleColor back;
    switch (entry->GetSeverity()) {
        case ZelLogInfo: back = ccGreen | ccBlue; break;
        case ZelLogOkay: back = ccGreen; break;
        case ZelLogWarn: back = ccRed | ccGreen; break;
        case ZelLogFail: back = ccRed; break;
        case ZelLogDiag: back = ccRed | ccBlue; break;
        default: back = ccIsBright; break;
    }
    // The message takes the bright form of the severity colour, so a warning's red and green
    // become bright red and green. Only the default case has the bright bit in its background, and
    // it gets white text.
    const TEsZelConsoleColor text = (back & ccIsBright) ? white : static_cast<TEsZelConsoleColor>(back | ccIsBright);
    const bool colored = _options.ColoredOutput;
    IZelConsoleWriter& w = *_writer;

    // Held for the whole line, so that others who take the writer's lock cannot print between its
    // pieces.
    Core::TRZelLock lock(w.GetLock());
    if (colored) {
        // Clears the current line first, so an unfinished line on a terminal is replaced.
        w.RewriteLine();
        w.Reset();
        w.SetForeground(white);
    } else {
        w.Write("[ ");
    }
    w.Write(TimestampText(entry->GetTimestamp()) + " ");
    if (!colored) w.Write(SeverityToMarker(entry->GetSeverity(), false) + " ");
    if (colored) {
        w.Reset();
        w.SetForeground(white);
        w.SetBackground(back);
    }
    w.Write(" " + entry->GetSource() + " ");
    if (colored) {
        w.Reset();
        w.Write(" ");
        w.SetForeground(text);
    } else {
        w.Write("] ");
    }
    w.Write(entry->GetMessage());
    // Colours are reset before the line break so that they do not run on into the next line.
    if (colored) w.Reset();
    w.WriteLn("");
}

// ---- Stream -----------------------------------------------------------------

TIZelLogStreamEmitter::TIZelLogStreamEmitter(std::shared_ptr<Core::IZelRC<Classes::TStream>> stream)
    : _stream(std::move(stream)) {
    if (!_stream || !_stream->GetInstance()) throw Core::EZelArgumentException::CreateBecauseNull("stream");
    // A stream already past its start is being continued, and a byte order mark in the middle
    // would corrupt the text.
    _bomPending = _stream->GetInstance()->GetPosition() == 0;
}

TIZelLogStreamEmitter::~TIZelLogStreamEmitter() { StopWriting(); }

std::shared_ptr<TIZelLogStreamEmitter> TIZelLogStreamEmitter::InjectNew(
    IZelRootLogger& root, std::shared_ptr<Core::IZelRC<Classes::TStream>> stream, const std::string& id) {
    auto emitter = std::make_shared<TIZelLogStreamEmitter>(std::move(stream));
    root.RegisterEmitter(id, emitter);
    return emitter;
}

void TIZelLogStreamEmitter::InternalWrite(const IZelLogEntryPtr& entry) {
    // The text is built before the lock is taken, which keeps the locked part down to the stream
    // writes.
    std::string line = LogEntryToJson(*entry) + "\r\n";
    std::lock_guard lock(_lock);
    auto& stream = *_stream->GetInstance();
    if (_bomPending) {
        stream.WriteBuffer("\xEF\xBB\xBF", 3);
        // Cleared only after the mark was written; if that write throws, the next entry tries
        // again.
        _bomPending = false;
    }
    stream.WriteBuffer(line.data(), line.size());
}

}  // namespace Zel::Logging::Impl
