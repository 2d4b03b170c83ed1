/*
 * Opens or creates the lock file beside the given one and waits in flock() until no other holder
 * is left.
 */
#include "platform/os/FileLock.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>

#include "platform/os/OsError.h"

namespace zel::os {

FileLock::FileLock(const std::filesystem::path& file)
{
    const std::string lockName = file.string() + ".lock";
    fd_.Reset(::open(lockName.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600));
    if (!fd_)
        throw OsError("Impossibile bloccare il file \"" + lockName + "\"", errno);
    // A signal can interrupt the wait, so EINTR starts it again.
    while (::flock(fd_.Get(), LOCK_EX) != 0)
        if (errno != EINTR)
            throw OsError("Impossibile bloccare il file \"" + lockName + "\"", errno);
}

}  // namespace zel::os
