// libFuzzer entry for report templates (built with clang only, fuzz preset).
#include "platform/report/tests/fuzz/TemplateFuzzEntry.h"

// Qt's font set-up keeps fontconfig's caches for the life of the process.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    return zel_report_fuzz::FuzzOne(data, size);
}
