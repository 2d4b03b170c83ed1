// libFuzzer entry for the ods sheet reader (built with clang only); seeds in ../fuzz_corpus/ods.
#include "app/records/tests/fuzz/FoglioFuzzEntry.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    return zel_foglio_fuzz::Fuzz(zelvora::TFormatoFoglio::Ods, data, size);
}
