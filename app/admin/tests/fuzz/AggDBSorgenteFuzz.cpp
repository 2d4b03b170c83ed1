// libFuzzer entry for the instruction-file source reader (built with clang only).
#include "app/admin/tests/fuzz/AggDBSorgenteFuzzEntry.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    return zel_aggdb_fuzz::FuzzOne(data, size);
}
