#include "platform/os/OsError.h"

#include <cstring>

namespace zel::os {

std::string ErrnoText(int err)
{
    char buffer[256];
    // GNU strerror_r: returns a pointer that may or may not be buffer.
    return ::strerror_r(err, buffer, sizeof buffer);
}

OsError::OsError(const std::string& message, int err)
    : std::runtime_error(err != 0 ? message + ": " + ErrnoText(err) : message), errno_(err)
{
}

}  // namespace zel::os
