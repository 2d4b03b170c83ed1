#pragma once
// A private CUPS scheduler with one PDF queue (Debian's cups-pdf) for the tests
// that print for real: started by testing/coda-pdf in a temporary folder, made
// the default destination, and reached through CUPS_SERVER, which this object
// sets in the test's environment for its life (children such as `lp` inherit it).
#include <chrono>
#include <filesystem>
#include <string>

#include "platform/os/Process.h"
#include "testing/TempDir.h"

namespace zel::testing {

class CodaPdf {
public:
    CodaPdf();
    ~CodaPdf();
    CodaPdf(const CodaPdf&) = delete;
    CodaPdf& operator=(const CodaPdf&) = delete;

    // False when this machine cannot run it (not root, packages missing): Motivo says why.
    bool Disponibile() const { return !coda_.empty(); }
    const std::string& Motivo() const { return motivo_; }
    const std::string& Coda() const { return coda_; }

    // The PDF the job titled `titolo` left since this queue started, once the queue
    // has finished it; empty when none arrived within `limite`. The file is the
    // caller's to remove.
    std::filesystem::path Attendi(const std::string& titolo,
                                  std::chrono::seconds limite = std::chrono::seconds(60)) const;

private:
    TempDir dir_;
    os::Process cupsd_;
    std::string coda_, motivo_, precedente_;
    std::filesystem::file_time_type inizio_ = std::filesystem::file_time_type::clock::now();
    bool avevaPrecedente_ = false;
};

// The text of a PDF as a reader searches it (pdftotext -layout, ligatures as letters).
std::string TestoPdf(const std::filesystem::path& pdf);

}  // namespace zel::testing

// In a test body: skip, saying why, when the machine cannot run a private PDF queue.
#define ZEL_REQUIRE_CODA_PDF(coda)                                \
    do {                                                          \
        if (!(coda).Disponibile()) GTEST_SKIP() << (coda).Motivo(); \
    } while (0)
