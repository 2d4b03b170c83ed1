// libFuzzer entry for the registry file reader (built with clang only).
#include "platform/os/tests/fuzz/RegistryFuzzEntry.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    return zel_registry_fuzz::FuzzOne(data, size);
}
