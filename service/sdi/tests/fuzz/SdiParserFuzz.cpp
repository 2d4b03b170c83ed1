// libFuzzer target over the SdI parser (build with the fuzz preset).
#include "SdiParserEntry.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    SdiParserFuzzOne(data, size);
    return 0;
}
