#pragma once
// Watches one folder (not its sub-folders) for files created, deleted, written or
// renamed, through inotify. Two ways to take the changes:
//  - pollable: Fd() into an event loop (or Poll), then ReadEvents();
//  - callback: Start(callback) delivers them on the watch's own thread until Stop()
//    or destruction.
// "Modified" is reported when a writer closes a file it wrote, so a reader that
// reacts to it sees the complete content.
#include "platform/os/UniqueFd.h"

#include <chrono>
#include <exception>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace zel::os {

enum class FolderChangeKind {
    Created,     // also a file moved in from elsewhere
    Deleted,     // also a file moved out
    Modified,    // written and closed
    Renamed,     // within the folder: oldName -> name
    Overflow,    // the system dropped changes: look at the folder again
    FolderGone,  // the watched folder itself was deleted or moved away
};

struct FolderChange {
    FolderChangeKind kind;
    std::string name;     // file name inside the folder (empty for Overflow, FolderGone)
    std::string oldName;  // Renamed only
    bool isFolder = false;
};

class FolderWatch {
public:
    using Callback = std::function<void(const FolderChange&)>;

    // Raises OsError when the folder cannot be watched (missing, not a folder, no rights).
    explicit FolderWatch(const std::filesystem::path& folder);
    ~FolderWatch();
    FolderWatch(const FolderWatch&) = delete;
    FolderWatch& operator=(const FolderWatch&) = delete;

    const std::filesystem::path& Folder() const noexcept { return folder_; }

    // Readable when changes are waiting.
    int Fd() const noexcept { return inotify_.Get(); }
    // Waits up to `timeout` for changes; true when some are waiting.
    bool Poll(std::chrono::milliseconds timeout);
    // The changes waiting now, in order (empty when none); never blocks.
    std::vector<FolderChange> ReadEvents();

    // Delivers every change to `callback` on a thread of the watch. Poll and
    // ReadEvents are not to be used meanwhile. An exception from the callback ends
    // the delivery; Stop() raises it again.
    void Start(Callback callback);
    // Ends the delivery thread (waits for a callback in progress). Not to be called
    // from inside the callback.
    void Stop();

private:
    void Loop();

    std::filesystem::path folder_;
    UniqueFd inotify_;
    UniqueFd wake_;  // eventfd that tells the delivery thread to end
    Callback callback_;
    std::thread thread_;
    std::mutex errorMutex_;
    std::exception_ptr error_;
    bool gone_ = false;
};

}  // namespace zel::os
