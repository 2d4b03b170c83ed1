// The HTML-to-PDF converter child the program shares ends when the program ends:
// a closed program leaves no converter running behind it.
#include <gtest/gtest.h>
#include <signal.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/main/windows/U_AvvioDati.h"
#include "app/core/windows/U_Main.h"
#include "app/main/tests/InstallazioneDiProva.h"
#include "app/main/windows/Programma.h"
#include "app/svcclient/Zel.WkHtmlToX.h"
#include "testing/CompanyTemplate.h"
#include "testing/TempDir.h"

namespace {

namespace fs = std::filesystem;
using namespace zelvora;

TEST(FineProgramma, IlConvertitoreHtmlPdfFinisceConIlProgramma) {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    zel::testing::TempDir dir, condivisioni, lavoro;
    prova::InstallaProgramma(dir.Path(), condivisioni.Path());
    // The temporary stream is destroyed at the end of this statement, so the page is flushed and
    // closed before the converter reads it.
    std::ofstream(lavoro.Path() / "a.html") << "<html><body><p>Fattura</p></body></html>";
    std::vector<std::string> messaggi;
    TOpzioniProgramma o;
    o.Servizio = std::make_shared<prova::ServizioFinto>();
    o.Worker = std::make_shared<prova::WorkerFinto>();
    o.Messaggi = std::make_shared<prova::Messaggi>(messaggi);
    std::uint32_t pid = 0;
    // The process id has to be taken here, while the program is still running; once it has ended,
    // ConverterProcessId is expected to give 0.
    o.AllaFine = [&](TAvvioDati&, TFormMain&) {
        // as the e-invoice viewer does when it prints a file
        Zel::WkHtmlToX::TIZelWkHtmlToX pdf(ZEL_PROGRAM_DIR);
        pdf.ToPdf((lavoro.Path() / "a.html").string(), (lavoro.Path() / "a.pdf").string());
        pid = Zel::WkHtmlToX::ConverterProcessId();
    };
    ASSERT_EQ(prova::EseguiProgrammaDiProva(std::move(o)), 0);
    ::unsetenv("ZELVORA_DIR");
    EXPECT_TRUE(fs::exists(lavoro.Path() / "a.pdf"));
    // Stops the test before the kill below: with pid 0 it would address the test's own process
    // group and succeed.
    ASSERT_NE(pid, 0u);
    EXPECT_EQ(Zel::WkHtmlToX::ConverterProcessId(), 0u);
    errno = 0;
    // Signal 0 delivers nothing and only checks that the process exists. A child that has exited
    // but was not yet waited for still counts as existing, so it must be reaped too. ESRCH tells a
    // missing process from one that merely may not be signalled, which also returns -1.
    EXPECT_EQ(::kill(static_cast<pid_t>(pid), 0), -1) << "the converter is still running";
    EXPECT_EQ(errno, ESRCH);
}

}  // namespace
