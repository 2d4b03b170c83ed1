#pragma once
// The logging core's implementation (entries, root logger, loggers) and the
// emitters: debug output, memory queue, console, stream of JSON lines and the
// compressed log archive.
#include <deque>
#include <memory>
#include <mutex>
#include <unordered_map>

#include "libs/svcframework/core/Zel.Classes.h"
#include "libs/svcframework/core/Zel.Core.Impl.h"
#include "libs/svcframework/core/Zel.IO.h"
#include "libs/svcframework/logging/Zel.Logging.h"

namespace Zel::Logging::Internal {
class TZelSerialWorker;
class TZelTask;
}  // namespace Zel::Logging::Internal

namespace Zel::Logging::Impl {

class TIZelLogEntry final : public Core::TIZelBase, public IZelLogEntry {
public:
    TIZelLogEntry(zel::TDateTime timestamp, TZelLogSeverity severity, std::string source, std::string message)
        : _timestamp(timestamp), _severity(severity), _source(std::move(source)), _message(std::move(message)) {}
    // Timestamp: now (the process clock).
    static IZelLogEntryPtr Create(TZelLogSeverity severity, std::string source, std::string message);

    zel::TDateTime GetTimestamp() const override { return _timestamp; }
    TZelLogSeverity GetSeverity() const override { return _severity; }
    const std::string& GetSource() const override { return _source; }
    const std::string& GetMessage() const override { return _message; }

private:
    const zel::TDateTime _timestamp;
    const TZelLogSeverity _severity;
    const std::string _source;
    const std::string _message;
};

class TIZelLogger;

// Owns the emitter registry and decides per entry and emitter, from the
// attached configuration, whether the emitter receives the entry.
//
// Locks: the registry lock guards the emitters and the configuration and is
// held only to copy them; the filter then reads the configuration with no
// lock of ours held, and the emitters are called under the dispatch lock, so
// they receive entries one at a time and all in one order. The configuration
// may thus log from inside its own lock (a change logger) without deadlock.
class TIZelRootLogger final : public Core::TIZelBase,
                              public IZelRootLogger,
                              public std::enable_shared_from_this<TIZelRootLogger> {
public:
    static std::shared_ptr<TIZelRootLogger> Create(const std::string& suffix);

    std::shared_ptr<IZelLogger> GetLogger() override { return _logger; }
    void RegisterEmitter(const std::string& id, std::shared_ptr<IZelLogEmitter> emitter) override;
    void AttachConfig(std::shared_ptr<IZelLogConfigSource> section) override;

    // Hands the entry to every enabled emitter; an emitter's exception stops
    // the dispatch and reaches the caller.
    void Dispatch(const IZelLogEntryPtr& entry);
    static bool IsEmitterEnabled(IZelLogConfigSource* config, const std::string& id, const std::string& source,
                                 TZelLogSeverity severity);

private:
    TIZelRootLogger() = default;
    std::shared_ptr<Core::IZelCriticalSection> _lock = Core::Impl::TIZelCriticalSection::Create();
    std::shared_ptr<Core::IZelCriticalSection> _dispatchLock = Core::Impl::TIZelCriticalSection::Create();
    std::shared_ptr<Core::IZelDict<std::string, std::shared_ptr<IZelLogEmitter>>> _emitters =
        Core::Impl::TIZelDict<std::string, std::shared_ptr<IZelLogEmitter>>::Create();
    std::shared_ptr<IZelLogger> _logger;
    std::shared_ptr<IZelLogConfigSource> _config;
};

// A node of the logger tree. It refers to its parent and to the root without
// owning them; a parent keeps its sub-loggers alive.
class TIZelLogger final : public Core::TIZelBase, public IZelLogger, public std::enable_shared_from_this<TIZelLogger> {
public:
    TIZelLogger(std::string suffix, const std::shared_ptr<IZelLogger>& parent, std::weak_ptr<TIZelRootLogger> root);

    std::shared_ptr<IZelLogger> GetSubLogger(const std::string& suffix) override;
    const std::string& GetSourceSuffix() const override { return _suffix; }
    std::shared_ptr<IZelLogger> GetParent() const override { return _parent.lock(); }
    const std::string& GetSource() const override { return _source; }
    void Log(const IZelLogEntryPtr& entry) override;
    void Log(TZelLogSeverity severity, std::string_view message) override;
    using IZelLogger::Log;

private:
    const std::string _suffix;
    const std::string _source;
    const std::weak_ptr<IZelLogger> _parent;
    const std::weak_ptr<TIZelRootLogger> _root;
    std::mutex _subLock;  // two threads asking for one new sub-logger get one object
    std::shared_ptr<Core::IZelDict<std::string, std::shared_ptr<IZelLogger>>> _subLoggers =
        Core::Impl::TIZelDict<std::string, std::shared_ptr<IZelLogger>>::Create();
};

// ---- Emitters ---------------------------------------------------------------

class TIZelLogEmitterBase : public Core::TIZelCtorlessBase, public IZelLogEmitter {};

// Queues every entry on a private one-worker pool, so entries are written one
// at a time in order; with the wait flag set Write waits for its entry (and
// raises the writer's error). Subclasses call StopWriting first thing in their
// destructor, so no accepted entry is lost and none runs on a dying object.
class TIZelLogEmitterAsyncBase : public TIZelLogEmitterBase {
public:
    TIZelLogEmitterAsyncBase();
    ~TIZelLogEmitterAsyncBase() override;
    void Write(const IZelLogEntryPtr& entry) override;

protected:
    virtual void InternalWrite(const IZelLogEntryPtr& entry) = 0;
    void SetWait(bool wait) { _wait = wait; }
    // Writes what was accepted and ends the pool; idempotent.
    void StopWriting();
    // Until every entry accepted so far has been written.
    void WaitWritten();

private:
    std::shared_ptr<Core::IZelCriticalSection> _lock = Core::Impl::TIZelCriticalSection::Create();
    bool _wait = false;
    std::shared_ptr<Internal::TZelTask> _lastTask;
    std::unique_ptr<Internal::TZelSerialWorker> _pool;
};

// "<marker> <yyyy-mm-dd hh:nn:ss> <source>: <message>\n" to the debugger's
// output: standard error while a debugger (tracer) is attached to the process.
class TIZelLogDebugEmitter final : public TIZelLogEmitterBase {
public:
    TIZelLogDebugEmitter();
    static std::shared_ptr<TIZelLogDebugEmitter> InjectNew(IZelRootLogger& root, const std::string& id);
    void Write(const IZelLogEntryPtr& entry) override;
    static std::string FormatLine(const IZelLogEntry& entry);

private:
    bool _attached;
};

class TIZelLogMemoryEmitter final : public Core::TIZelCtorlessBase, public IZelLogMemoryEmitter {
public:
    void Write(const IZelLogEntryPtr& entry) override;
    bool TryRead(IZelLogEntryPtr& entry) override;

private:
    std::mutex _lock;
    std::deque<IZelLogEntryPtr> _queue;
};

class TIZelLogConsoleEmitter final : public TIZelLogEmitterAsyncBase {
public:
    // The writer is standard error or standard output, as the options say.
    explicit TIZelLogConsoleEmitter(TRZelLogConsoleEmitterOptions options);
    TIZelLogConsoleEmitter(TRZelLogConsoleEmitterOptions options, std::shared_ptr<IO::IZelConsoleWriter> writer);
    ~TIZelLogConsoleEmitter() override;
    static std::shared_ptr<TIZelLogConsoleEmitter> InjectNew(IZelRootLogger& root, const std::string& id,
                                                             TRZelLogConsoleEmitterOptions options = {});

protected:
    void InternalWrite(const IZelLogEntryPtr& entry) override;

private:
    TRZelLogConsoleEmitterOptions _options;
    std::shared_ptr<IO::IZelConsoleWriter> _writer;
};

// One JSON line per entry (CR LF) to a stream; UTF-8 with a byte-order mark
// when the stream is empty at creation.
class TIZelLogStreamEmitter final : public TIZelLogEmitterAsyncBase {
public:
    explicit TIZelLogStreamEmitter(std::shared_ptr<Core::IZelRC<Classes::TStream>> stream);
    ~TIZelLogStreamEmitter() override;
    static std::shared_ptr<TIZelLogStreamEmitter> InjectNew(IZelRootLogger& root,
                                                            std::shared_ptr<Core::IZelRC<Classes::TStream>> stream,
                                                            const std::string& id);

protected:
    void InternalWrite(const IZelLogEntryPtr& entry) override;

private:
    std::mutex _lock;
    std::shared_ptr<Core::IZelRC<Classes::TStream>> _stream;
    bool _bomPending;
};

// The persistent log: a gzip-compressed TAR archive at FilePath whose members
// (named by the UTC milliseconds of their addition) hold JSON lines, fed
// through the segment file FilePath + "~" that is folded into the archive in
// the background once it passes UncompressedThreshold. The archive is always
// rewritten through a temporary file and a rename; one that cannot be opened
// is kept as FilePath + ".bak".
class TIZelLogFilesystemEmitter final : public TIZelLogEmitterAsyncBase {
public:
    // EZelLogException "Impossibile aprire la traccia di log: %s" when the
    // archive or the segment cannot be opened (the segment is exclusive).
    explicit TIZelLogFilesystemEmitter(TRZelLogFilesystemEmitterOptions options);
    // Shuts down as Close does; an error is written to standard error.
    ~TIZelLogFilesystemEmitter() override;
    static std::shared_ptr<TIZelLogFilesystemEmitter> InjectNew(IZelRootLogger& root,
                                                                TRZelLogFilesystemEmitterOptions options,
                                                                const std::string& id);
    static std::shared_ptr<TIZelLogFilesystemEmitter> InjectNew(IZelRootLogger& root, const std::string& filePath,
                                                                const std::string& id) {
        return InjectNew(root, TRZelLogFilesystemEmitterOptions::Default(filePath), id);
    }

    // Writes the accepted entries, waits for a running rotation, folds what is
    // left of the segment in and closes the files. EZelLogException "%d bytes
    // sul flusso di logging non compresso (%s~)" when the segment still holds
    // lines (the fold-in failed; they stay for the next emitter).
    void Close();
    // Until every entry accepted so far is in the segment and the rotation it
    // started, if any, has ended: a point where the files are consistent.
    void Flush();

protected:
    void InternalWrite(const IZelLogEntryPtr& entry) override;

private:
    void Rotate() noexcept;

    TRZelLogFilesystemEmitterOptions _options;
    std::unique_ptr<Classes::TFileStream> _segment;
    std::mutex _rotationLock;
    std::mutex _fileLock;
    std::mutex _archiveLock;  // one archive rewrite at a time (pool and Close)
    std::unique_ptr<Internal::TZelSerialWorker> _rotationPool;
    std::shared_ptr<Internal::TZelTask> _lastRotation;
    bool _closed = false;
};

}  // namespace Zel::Logging::Impl
