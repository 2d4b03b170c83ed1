/*
 * Turns the inotify events of one folder into a list of changes. Poll waits for events and
 * ReadEvents empties the queue; Start runs the same reading on a thread that hands each change to
 * a callback. That thread sleeps on two descriptors, the inotify queue and an eventfd that Stop
 * writes to wake it. An exception in the thread, the callback's included, ends the loop and is
 * kept under a mutex until Stop rethrows it.
 */
#include "platform/os/FolderWatch.h"

#include "platform/os/OsError.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <map>
#include <stdexcept>

namespace zel::os {

FolderWatch::FolderWatch(const std::filesystem::path& folder) : folder_(folder)
{
    // Without IN_NONBLOCK the read loop in ReadEvents would block on an empty queue instead of
    // ending with EAGAIN.
    inotify_.Reset(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC));
    if (!inotify_)
        throw OsError("Impossibile controllare la cartella \"" + folder.string() + "\"", errno);
    // IN_CLOSE_WRITE reports a file once its writer closes it, not at each write. IN_ONLYDIR makes
    // the call fail when the path is not a folder.
    const uint32_t mask = IN_CREATE | IN_DELETE | IN_CLOSE_WRITE | IN_MOVED_FROM | IN_MOVED_TO | IN_DELETE_SELF |
                          IN_MOVE_SELF | IN_ONLYDIR | IN_EXCL_UNLINK;
    if (::inotify_add_watch(inotify_.Get(), folder.c_str(), mask) < 0)
        throw OsError("Impossibile controllare la cartella \"" + folder.string() + "\"", errno);
}

FolderWatch::~FolderWatch()
{
    try {
        // The thread uses this object's members, so it must be joined before they are destroyed.
        Stop();
    } catch (...) {
        // A callback's error has nowhere to go once the watch is gone.
    }
}

bool FolderWatch::Poll(std::chrono::milliseconds timeout)
{
    pollfd entry{inotify_.Get(), POLLIN, 0};
    // A negative timeout becomes 0 and returns at once, where poll() would take it as waiting for
    // ever.
    int ms = static_cast<int>(std::clamp<long long>(timeout.count(), 0, INT_MAX));
    int rc = ::poll(&entry, 1, ms);
    if (rc < 0 && errno != EINTR)
        throw OsError("Errore di attesa sulla cartella \"" + folder_.string() + "\"", errno);
    // A wait cut short by a signal gives false, just like a timeout.
    return rc > 0;
}

std::vector<FolderChange> FolderWatch::ReadEvents()
{
    std::vector<FolderChange> changes;
    // Lives for one call, so the two halves of a rename are joined only when read together;
    // otherwise they stay a Deleted and a Created.
    std::map<uint32_t, size_t> movedOut;  // cookie -> index of its "Deleted" entry
    alignas(inotify_event) char buffer[65536];
    for (;;) {
        ssize_t length = ::read(inotify_.Get(), buffer, sizeof buffer);
        if (length < 0) {
            if (errno == EINTR)
                continue;
            if (errno == EAGAIN)
                break;
            throw OsError("Errore di lettura delle modifiche di \"" + folder_.string() + "\"", errno);
        }
        for (ssize_t offset = 0; offset < length;) {
            inotify_event event;
            std::memcpy(&event, buffer + offset, sizeof event);
            const char* namePtr = buffer + offset + sizeof(inotify_event);
            // The kernel pads names with NULs, so the text may be shorter than event.len. The step
            // to the next event must use the full length: a 16-byte header with len 16 moves on by
            // 32, even for "a.txt".
            std::string name = event.len > 0 ? std::string(namePtr, ::strnlen(namePtr, event.len)) : std::string();
            offset += static_cast<ssize_t>(sizeof(inotify_event) + event.len);
            const bool isFolder = (event.mask & IN_ISDIR) != 0;

            if (event.mask & IN_Q_OVERFLOW) {
                changes.push_back({FolderChangeKind::Overflow, {}, {}, false});
            } else if (event.mask & (IN_DELETE_SELF | IN_MOVE_SELF | IN_IGNORED)) {
                // Deleting the folder raises more than one of these events, but it is reported
                // once.
                if (!gone_)
                    changes.push_back({FolderChangeKind::FolderGone, {}, {}, true});
                gone_ = true;
            } else if (event.mask & IN_CREATE) {
                changes.push_back({FolderChangeKind::Created, name, {}, isFolder});
            } else if (event.mask & IN_DELETE) {
                changes.push_back({FolderChangeKind::Deleted, name, {}, isFolder});
            } else if (event.mask & IN_CLOSE_WRITE) {
                changes.push_back({FolderChangeKind::Modified, name, {}, isFolder});
            } else if (event.mask & IN_MOVED_FROM) {
                // An index is kept because a pointer would dangle when the vector grows.
                movedOut[event.cookie] = changes.size();
                changes.push_back({FolderChangeKind::Deleted, name, {}, isFolder});
            } else if (event.mask & IN_MOVED_TO) {
                auto from = movedOut.find(event.cookie);
                if (from != movedOut.end()) {
                    // The Deleted entry is rewritten in its place: a file moved from a to b ends
                    // as one Renamed with oldName a and name b.
                    FolderChange& renamed = changes[from->second];
                    renamed.kind = FolderChangeKind::Renamed;
                    renamed.oldName = std::move(renamed.name);
                    renamed.name = name;
                    movedOut.erase(from);
                } else {
                    changes.push_back({FolderChangeKind::Created, name, {}, isFolder});
                }
            }
        }
    }
    return changes;
}

void FolderWatch::Start(Callback callback)
{
    if (!callback)
        throw std::invalid_argument("FolderWatch::Start: callback vuota");
    if (thread_.joinable())
        throw std::logic_error("FolderWatch::Start: già avviato");
    wake_.Reset(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
    if (!wake_)
        throw OsError("Impossibile avviare il controllo della cartella", errno);
    callback_ = std::move(callback);
    {
        std::lock_guard lock(errorMutex_);
        // Clears what an earlier run left, so that Stop reports only this one.
        error_ = nullptr;
    }
    // Started last, because Loop reads wake_ and callback_ without a lock.
    thread_ = std::thread([this] { Loop(); });
}

void FolderWatch::Stop()
{
    if (thread_.joinable()) {
        uint64_t one = 1;
        [[maybe_unused]] ssize_t ignored = ::write(wake_.Get(), &one, sizeof one);
        // The thread uses the eventfd and the callback until it ends, so both are released only
        // after the join.
        thread_.join();
        wake_.Reset();
        callback_ = nullptr;
    }
    std::exception_ptr error;
    {
        std::lock_guard lock(errorMutex_);
        // Taking the error out means it is thrown once; a second Stop finds nothing.
        error = std::exchange(error_, nullptr);
    }
    if (error)
        std::rethrow_exception(error);
}

void FolderWatch::Loop()
{
    try {
        for (;;) {
            pollfd entries[2] = {{inotify_.Get(), POLLIN, 0}, {wake_.Get(), POLLIN, 0}};
            if (::poll(entries, 2, -1) < 0) {
                if (errno == EINTR)
                    continue;
                throw OsError("Errore di attesa sulla cartella \"" + folder_.string() + "\"", errno);
            }
            // Tested before the folder's events, so a stop request wins when both are ready.
            if (entries[1].revents != 0)
                return;
            if (entries[0].revents != 0)
                for (const FolderChange& change : ReadEvents())
                    callback_(change);
        }
    } catch (...) {
        // An exception leaving a thread function would end the process. The finished thread stays
        // joinable, so Start refuses until Stop has been called.
        std::lock_guard lock(errorMutex_);
        error_ = std::current_exception();
    }
}

}  // namespace zel::os
