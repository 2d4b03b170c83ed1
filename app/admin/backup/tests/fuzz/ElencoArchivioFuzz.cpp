// libFuzzer entry for the backup archive listing the restore runs first: any
// input is a listing or a refusal (zel::SysUtils::Exception); anything else
// escaping, a crash or an allocation out of bounds is a finding. The input is
// read as the program reads archives, from a file (in memory). Seeds in
// ../fuzz_corpus, which the normal test run replays.
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "app/admin/backup/U_ArchivioBackup.h"
#include "platform/core/SysUtils.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const int fd = ::memfd_create("archivio", 0);
    static const std::string file = "/proc/self/fd/" + std::to_string(fd);
    if (::ftruncate(fd, 0) != 0 || ::pwrite(fd, data, size, 0) != static_cast<ssize_t>(size)) return 0;
    for (const char* password : {"", "E142AE134E68A19C175B"}) {
        try {
            zelvora::ElencoArchivio(file, password);
        } catch (const zel::SysUtils::Exception&) {
        }
    }
    return 0;
}
