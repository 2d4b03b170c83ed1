#include "app/core/internal/FileRiservato.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "platform/os/FileOps.h"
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

void RendiRiservato(const std::string& path) { zel::os::MakeOwnerOnly(path); }

}  // namespace zelvora::internal
