// libFuzzer entry for the JSON reader (built with clang only).
#include "libs/foundation/text/tests/fuzz/JsonFuzzEntry.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    return zel_json_fuzz::FuzzOne(data, size);
}
