#pragma once
// The one error type of the operating-system layer: a message and, when the
// failure came from a system call, its errno (0 otherwise).
#include <stdexcept>
#include <string>

namespace zel::os {

class OsError : public std::runtime_error {
public:
    // The message gets ": " and the system's text for err appended when err != 0.
    explicit OsError(const std::string& message, int err = 0);
    int Errno() const noexcept { return errno_; }

private:
    int errno_;
};

// The system's text for an errno value.
std::string ErrnoText(int err);

}  // namespace zel::os
