#pragma once
// HTML to PDF for the main program: every client shares one converter child
// ("wkhtmltox.bin" in the program folder) behind a restartable pipe, so a
// converter that died is replaced at the next conversion.
#include <cstdint>
#include <memory>
#include <string>

namespace Zel::WkHtmlToX {

class IZelWkHtmlToX {
public:
    virtual ~IZelWkHtmlToX() = default;
    // Returns once the PDF is written; raises the converter's error otherwise.
    virtual void ToPdf(const std::string& htmlPath, const std::string& pdfTargetPath) = 0;
};

class TIZelWkHtmlToX final : public IZelWkHtmlToX {
public:
    // Starts the shared converter on first use (from `programFolder`, default
    // the program's); never raises: a failed start is logged and retried by the first conversion.
    explicit TIZelWkHtmlToX(const std::string& programFolder = {});
    void ToPdf(const std::string& htmlPath, const std::string& pdfTargetPath) override;
};

// The running converter's process id (0 when none), for diagnostics.
std::uint32_t ConverterProcessId();
// Ends the shared converter (at the program's end; tests).
void ReleaseConverter();

}  // namespace Zel::WkHtmlToX
