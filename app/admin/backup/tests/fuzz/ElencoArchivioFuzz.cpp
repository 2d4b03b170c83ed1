// libFuzzer entry for the backup archive listing the restore runs first: any
// input is a listing or a refusal (zel::SysUtils::Exception); anything else
// escaping, a crash or an allocation out of bounds is a finding. Seeds in
// ../fuzz_corpus, which the normal test run replays.
#include <cstddef>
#include <cstdint>

#include "app/admin/backup/U_ArchivioBackup.h"
#include "platform/core/SysUtils.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    for (const char* password : {"", "E142AE134E68A19C175B"}) {
        try {
            zelvora::ElencoArchivioMemoria(data, size, "fuzz", password);
        } catch (const zel::SysUtils::Exception&) {
        }
    }
    return 0;
}
