// libFuzzer entry for the e-invoice (FatturaPA) reader (built with clang only).
#include "app/core/tests/fuzz/XmlFatturaFuzzEntry.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    return zel_fattura_fuzz::FuzzOne(data, size);
}
