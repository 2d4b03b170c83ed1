/*
 * Keeps a log in two places: new lines go to an uncompressed segment, the file path plus "~", and
 * once that exceeds its threshold they are folded into the archive at the path itself. Lines are
 * written on the base class's worker and rotations run on a second one. _fileLock guards the
 * segment, _rotationLock the rotation worker and its last task, and _archiveLock the rewrite;
 * Rotate takes _archiveLock before _fileLock. Closing drains the writer first, then the rotation,
 * then folds in the rest.
 */
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>

#include "libs/svcframework/logging/Zel.Logging.Impl.h"
#include "libs/svcframework/logging/internal/LogArchive.h"
#include "libs/svcframework/logging/internal/SerialWorker.h"

namespace Zel::Logging::Impl {

namespace fs = std::filesystem;

namespace {

// Milliseconds since the epoch; Rotate uses them as the name of a new member, which is what makes
// members comparable by age.
std::int64_t UtcMsNow() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// The member with the smallest decimal name below now; non-numeric names never count.
std::optional<std::string> OldestMember(const std::vector<std::string>& names, std::int64_t now) {
    std::optional<std::string> oldest;
    std::uint64_t oldestValue = 0;
    for (const auto& name : names) {
        auto isDigit = [](char c) { return c >= '0' && c <= '9'; };
        // The largest number of 19 digits still fits in 64 unsigned bits, so the conversion below
        // cannot overflow.
        if (name.empty() || name.size() > 19 || !std::all_of(name.begin(), name.end(), isDigit)) continue;
        std::uint64_t value = std::stoull(name);
        if (!oldest || value < oldestValue) {
            oldest = name;
            oldestValue = value;
        }
    }
    // If even the smallest name is not below the current time, for instance after the clock was
    // set back, nothing is dropped.
    if (oldest && oldestValue < static_cast<std::uint64_t>(now)) return oldest;
    return std::nullopt;
}

// Makes at most two attempts. If the first fails, an existing file is moved aside and an empty
// archive created; the second then checks that one, and its failure goes to the caller.
void OpenArchive(const std::string& path) {
    for (int attempt = 0;; ++attempt) {
        try {
            // A missing file takes the same recovery path through this throw, but with nothing to
            // set aside.
            if (!fs::exists(path)) throw EZelLogInaccessibleException("Impossibile accedere al file: %s", {path});
            Internal::ListArchiveMembers(path);
            return;
        } catch (...) {
            if (attempt > 0) throw;
            if (fs::exists(path)) {
                // Kept aside for inspection, not overwritten.
                std::string bak = path + ".bak";
                // Only the latest unreadable archive is kept, since an earlier backup is removed
                // here.
                fs::remove(bak);
                fs::rename(path, bak);
                std::string notice = "Archivio di log illeggibile conservato come " + bak + "\n";
                [[maybe_unused]] auto n = ::write(STDERR_FILENO, notice.data(), notice.size());
            }
            Internal::CreateEmptyArchive(path);
        }
    }
}

}  // namespace

TIZelLogFilesystemEmitter::TIZelLogFilesystemEmitter(TRZelLogFilesystemEmitterOptions options)
    : _options(std::move(options)), _rotationPool(std::make_unique<Internal::TZelSerialWorker>()) {
    try {
        OpenArchive(_options.FilePath);
        // A segment left by an earlier run is opened as it is, and writing continues at its end.
        _segment = std::make_unique<Classes::TFileStream>(_options.FilePath + "~", Classes::TFileOpen::fmOpenOrCreate,
                                                          true);
        _segment->Seek(0, Classes::TSeekOrigin::soEnd);
    } catch (...) {
        throw EZelLogException("Impossibile aprire la traccia di log: %s", {_options.FilePath}, std::current_exception());
    }
}

TIZelLogFilesystemEmitter::~TIZelLogFilesystemEmitter() {
    // Close throws when lines remain in the segment, and an exception leaving a destructor would
    // end the program, so the text goes to standard error instead.
    try {
        Close();
    } catch (...) {
        std::string text = Core::DescribeException(std::current_exception(), true) + "\n";
        [[maybe_unused]] auto n = ::write(STDERR_FILENO, text.data(), text.size());
    }
}

std::shared_ptr<TIZelLogFilesystemEmitter> TIZelLogFilesystemEmitter::InjectNew(IZelRootLogger& root,
                                                                                TRZelLogFilesystemEmitterOptions options,
                                                                                const std::string& id) {
    auto emitter = std::make_shared<TIZelLogFilesystemEmitter>(std::move(options));
    root.RegisterEmitter(id, emitter);
    return emitter;
}

void TIZelLogFilesystemEmitter::InternalWrite(const IZelLogEntryPtr& entry) {
    std::string line = LogEntryToJson(*entry) + "\n";
    std::int64_t length;
    {
        std::lock_guard lock(_fileLock);
        _segment->WriteBuffer(line.data(), line.size());
        // The size is read under the same lock as the write; the lock is released before the
        // rotation lock is taken.
        length = _segment->GetSize();
    }
    if (static_cast<std::uint64_t>(length) > _options.UncompressedThreshold) {
        std::lock_guard lock(_rotationLock);
        // While a rotation is waiting or running no second one is queued. If the segment is still
        // too large afterwards, the next entry starts another.
        if (_rotationPool && (!_lastRotation || _lastRotation->IsDone()))
            _lastRotation = _rotationPool->Start([this] { Rotate(); });
    }
}

// The archive is rewritten outside the file lock, from a copy of the segment;
// only the lines that went into the new archive are then cut from the segment,
// so writing goes on during the rewrite and a failure loses nothing.
void TIZelLogFilesystemEmitter::Rotate() noexcept {
    try {
        std::lock_guard archiveLock(_archiveLock);
        const std::string& path = _options.FilePath;
        const std::int64_t now = UtcMsNow();

        // At most one member is dropped per rotation, so an archive far over its limit shrinks
        // step by step. If the check fails, nothing is dropped and the fold-in still goes ahead.
        std::optional<std::string> drop;
        try {
            if (fs::file_size(path) > _options.CompressedThreshold)
                drop = OldestMember(Internal::ListArchiveMembers(path), now);
        } catch (...) {
        }

        std::optional<Internal::TRZelArchiveMember> add;
        std::int64_t folded = 0;
        {
            std::lock_guard lock(_fileLock);
            folded = _segment->GetSize();
            if (folded > 0) {
                _segment->SetPosition(0);
                add = Internal::TRZelArchiveMember{std::to_string(now), _segment->ReadToEnd()};
                // Entries are written at the current position, so without this step the next line
                // would overwrite the start of the segment.
                _segment->Seek(0, Classes::TSeekOrigin::soEnd);
                add->Data.resize(static_cast<std::size_t>(folded));
            }
        }
        // Must succeed before the segment is cut: if it throws, the lines are still there.
        Internal::RewriteArchive(path, drop, add);
        if (folded > 0) {
            std::lock_guard lock(_fileLock);
            // If 1000 bytes were folded in and the segment has since grown to 1200, the last 200
            // are read, the file is emptied and they become its new start.
            _segment->SetPosition(folded);
            auto rest = _segment->ReadToEnd();
            _segment->SetSize(0);
            _segment->SetPosition(0);
            if (!rest.empty()) _segment->WriteBuffer(rest.data(), rest.size());
        }
    } catch (...) {
        // The segment keeps whatever could not be folded in; the next rotation retries.
    }
}

void TIZelLogFilesystemEmitter::Flush() {
    // Comes first because the last queued entry may itself start a rotation, which is then picked
    // up below. Flush does not start one of its own.
    WaitWritten();
    std::shared_ptr<Internal::TZelTask> running;
    {
        std::lock_guard lock(_rotationLock);
        running = _lastRotation;
    }
    if (running) running->Wait();
}

void TIZelLogFilesystemEmitter::Close() {
    if (_closed) return;
    // Set before the work, so that after a Close that threw, the destructor does not go through it
    // again.
    _closed = true;
    StopWriting();
    std::shared_ptr<Internal::TZelTask> running;
    {
        std::lock_guard lock(_rotationLock);
        running = _lastRotation;
    }
    if (running) running->Wait();
    // Lines written after a running rotation's fold-in are folded in too, so a
    // busy shutdown does not leave them behind; only a failed fold-in does.
    std::int64_t pending;
    {
        std::lock_guard lock(_fileLock);
        pending = _segment->GetSize();
    }
    // Without an earlier rotation this runs even for an empty segment, which still applies the
    // size limit to the archive. It runs on the calling thread, with the writer stopped and the
    // last rotation finished.
    if (!running || pending > 0) Rotate();
    {
        std::lock_guard lock(_rotationLock);
        _rotationPool.reset();
        _lastRotation.reset();
    }
    // Needs no lock, because both workers have ended by now.
    std::int64_t left = _segment->GetSize();
    _segment.reset();
    if (left == 0) {
        // Failing to delete the empty segment is ignored, as no lines are lost by it.
        std::error_code ec;
        fs::remove(_options.FilePath + "~", ec);
        return;
    }
    throw EZelLogException("%d bytes sul flusso di logging non compresso (%s~)", {left, _options.FilePath});
}

}  // namespace Zel::Logging::Impl
