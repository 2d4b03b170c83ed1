// libFuzzer entry for the INI reader (built with clang only).
#include "platform/ini/tests/fuzz/IniFuzzEntry.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    return zel_ini_fuzz::FuzzOne(data, size);
}
