#pragma once
// An exclusive lock shared by the programs of the machine that change one file:
// a lock file beside it (`file` + ".lock", mode 0600, left in place) held with
// flock() for the lifetime of the object. The lock file is never the data file
// itself, because writers replace the data file by rename and a lock on the
// replaced file would guard nothing. Failures raise OsError.
#include <filesystem>

#include "platform/os/UniqueFd.h"

namespace zel::os {

class FileLock {
public:
    // Blocks until the lock on `file` is held.
    explicit FileLock(const std::filesystem::path& file);
    FileLock(FileLock&&) noexcept = default;
    FileLock& operator=(FileLock&&) noexcept = default;
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;
    ~FileLock() = default;  // closing the descriptor releases the lock

private:
    UniqueFd fd_;
};

}  // namespace zel::os
