// The PDF client against the real converter child of the build's program folder.
#include <gtest/gtest.h>
#include <signal.h>

#include <filesystem>
#include <fstream>

#include "app/svcclient/Zel.WkHtmlToX.h"

namespace fs = std::filesystem;

TEST(WkHtmlToXClient, ConvertsAndReplacesAConverterThatDied) {
    const fs::path dir = fs::temp_directory_path() / ("zelpdfclient-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    std::ofstream(dir / "a.html") << "<html><body><h1>Documento di trasporto</h1></body></html>";
    Zel::WkHtmlToX::TIZelWkHtmlToX client(ZEL_PROGRAM_DIR);
    client.ToPdf((dir / "a.html").string(), (dir / "a.pdf").string());
    EXPECT_GT(fs::file_size(dir / "a.pdf"), 0u);
    // The converter dies between two conversions: the next one starts a new converter.
    const auto pid = Zel::WkHtmlToX::ConverterProcessId();
    ASSERT_NE(pid, 0u);
    ::kill(static_cast<pid_t>(pid), SIGKILL);
    Zel::WkHtmlToX::TIZelWkHtmlToX second(ZEL_PROGRAM_DIR);  // shares the same converter
    second.ToPdf((dir / "a.html").string(), (dir / "b.pdf").string());
    EXPECT_GT(fs::file_size(dir / "b.pdf"), 0u);
    EXPECT_ANY_THROW(client.ToPdf((dir / "missing.html").string(), "/nonexistent/x/c.pdf"));
    Zel::WkHtmlToX::ReleaseConverter();
    fs::remove_all(dir);
}
