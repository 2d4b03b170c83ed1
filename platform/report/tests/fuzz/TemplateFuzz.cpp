// libFuzzer entry for report templates (built with clang only, fuzz preset).
#include "platform/report/tests/fuzz/TemplateFuzzEntry.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    return zel_report_fuzz::FuzzOne(data, size);
}
