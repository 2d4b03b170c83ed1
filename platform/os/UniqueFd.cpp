#include "platform/os/UniqueFd.h"

#include <unistd.h>

namespace zel::os {

void UniqueFd::Reset(int fd) noexcept
{
    if (fd_ >= 0 && fd_ != fd)
        ::close(fd_);  // EINTR on Linux still closes the descriptor: never retry
    fd_ = fd;
}

}  // namespace zel::os
