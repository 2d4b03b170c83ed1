// libFuzzer target over shop answers (build with the fuzz preset).
#include "ShopAnswerEntry.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    ShopAnswerFuzzOne(data, size);
    return 0;
}
