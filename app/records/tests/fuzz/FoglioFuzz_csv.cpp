// libFuzzer entry for the csv sheet reader (built with clang only); seeds in ../fuzz_corpus/csv.
#include "app/records/tests/fuzz/FoglioFuzzEntry.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    return zel_foglio_fuzz::Fuzz(zelvora::TFormatoFoglio::Testo, data, size);
}
