// libFuzzer target (clang -fsanitize=fuzzer); seeds in tests/corpus.
#include "libs/svcframework/shtc/tests/ShtcFuzzTargets.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    try {
        ShtcFuzz::RequestReader(data, size);
    } catch (const std::exception&) {
    }
    return 0;
}
