/*
 * Holds a descriptor, or -1 for none; moves go through Release, which empties the source, so the
 * descriptor is not closed twice.
 */
#pragma once
// Owner of one file descriptor: closes it on destruction, movable, not copyable.
#include <utility>

namespace zel::os {

class UniqueFd {
public:
    UniqueFd() noexcept = default;
    explicit UniqueFd(int fd) noexcept : fd_(fd) {}
    UniqueFd(UniqueFd&& other) noexcept : fd_(other.Release()) {}
    UniqueFd& operator=(UniqueFd&& other) noexcept
    {
        if (this != &other)
            Reset(other.Release());
        return *this;
    }
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;
    ~UniqueFd() { Reset(); }

    int Get() const noexcept { return fd_; }
    bool Valid() const noexcept { return fd_ >= 0; }
    explicit operator bool() const noexcept { return Valid(); }
    // From here on the caller must close the returned descriptor.
    int Release() noexcept { return std::exchange(fd_, -1); }
    // Closes the held descriptor unless fd is the same number, then holds fd.
    void Reset(int fd = -1) noexcept;

private:
    int fd_ = -1;
};

}  // namespace zel::os
