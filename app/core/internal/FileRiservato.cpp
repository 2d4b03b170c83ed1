/*
 * Creates files with restricted permissions and narrows those of existing ones, reporting failures
 * as OsError.
 */
#include "app/core/internal/FileRiservato.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/os/FileOps.h"
#include "platform/os/OsError.h"
#include "platform/os/UniqueFd.h"

namespace zelvora::internal {

void CreaFileRiservato(const std::string& path, bool gruppo) {
    // O_EXCL makes the call fail with EEXIST on an existing file, which is then left untouched.
    const int raw = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    // Saved at once, before later calls can change errno.
    const int err = errno;
    zel::os::UniqueFd fd(raw);
    if (!fd.Valid() && err != EEXIST)
        throw zel::os::OsError("Impossibile creare il file " + path, err);
    // Set whatever the umask: the group reads what its members share.
    if (fd.Valid() && gruppo && ::fchmod(fd.Get(), 0640) != 0)
        throw zel::os::OsError("Impossibile impostare i permessi di " + path, errno);
}

void RendiRiservato(const std::string& path, bool gruppo) {
    if (!gruppo) {
        zel::os::MakeOwnerOnly(path);
        return;
    }
    // A new file starts at 0600, so it is never open to others; the chmod below then covers a file
    // that already existed.
    CreaFileRiservato(path, true);
    if (::chmod(path.c_str(), 0640) != 0)
        throw zel::os::OsError("Impossibile impostare i permessi di " + path, errno);
}

}  // namespace zelvora::internal
