#include "app/core/internal/FileRiservato.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/os/OsError.h"
#include "platform/os/UniqueFd.h"

namespace zelvora::internal {

void CreaFileRiservato(const std::string& path) {
    const int raw = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    const int err = errno;
    zel::os::UniqueFd fd(raw);
    if (!fd.Valid() && err != EEXIST)
        throw zel::os::OsError("Impossibile creare il file " + path, err);
}

void RendiRiservato(const std::string& path) {
    CreaFileRiservato(path);
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0)
        throw zel::os::OsError("Impossibile leggere i permessi di " + path, errno);
    if ((st.st_mode & 077) != 0 && ::chmod(path.c_str(), st.st_mode & 07700) != 0)
        throw zel::os::OsError("Impossibile rendere riservato il file " + path, errno);
}

}  // namespace zelvora::internal
