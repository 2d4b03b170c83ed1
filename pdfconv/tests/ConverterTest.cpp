// The converter child started as the main program starts it, over its pipe.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "libs/foundation/hosting/Zel.WkHtmlToX.Impl.h"
#include "libs/foundation/setc/ZelXDK.SeTC.IPC.h"
#include "pdfconv/WkHtmlToX.Bindings.h"
#include "pdfconv/WkHtmlToX.Classes.h"
#include "platform/os/Process.h"

using namespace ZelXDK::SeTC;
using namespace ZelXDK::SeTC::IPC;
using Zel::WkHtmlToX::TRZelWkHtmlToPdfArgs;
namespace fs = std::filesystem;

namespace {
// The process id and the test's name keep runs side by side apart. Create it only inside a running
// test: current_test_info() is null elsewhere.
struct Folder {
    fs::path path = fs::temp_directory_path() /
                    ("zelpdf-" + std::to_string(::getpid()) + "-" +
                     ::testing::UnitTest::GetInstance()->current_test_info()->name());
    Folder() { fs::create_directories(path); }
    ~Folder() { fs::remove_all(path); }
};

// Reads the count from pdfinfo's "Pages:" line; at + 6 skips the label and stoi the blanks after
// it. Output without that line gives 0, so a check for at least one page fails.
int Pages(const fs::path& pdf) {
    auto r = zel::os::Run({"pdfinfo", pdf.string()});
    auto at = r.stdoutText.find("Pages:");
    return at == std::string::npos ? 0 : std::stoi(r.stdoutText.substr(at + 6));
}

std::shared_ptr<TIParentProcessSetcPipe> StartConverter(const std::string& program) {
    auto options = TIParentProcessSetcPipeOptions::Create(TRProcessStartupOptions::Create(program, {}), nullptr);
    return TIParentProcessSetcPipe::Create(options);
}
}  // namespace

// Both requests are sent before either is waited for, so the second is already handed over while
// the first may still be converting. Both pages name an image that cannot be loaded, and a PDF
// must come out all the same.
TEST(Converter, ServesTwoRequestsInTurnAndAnUnreachableImageStillGivesAPdf) {
    Folder dir;
    const auto html1 = dir.path / "a.html", html2 = dir.path / "b.html";
    std::ofstream(html1) << "<html><body><h1>Fattura 1</h1><img src='http://127.0.0.1:9/nope.png'>"
                            "<script>document.write('NO')</script></body></html>";
    std::ofstream(html2) << "<html><body><p>Fattura 2</p><img src='missing.png'></body></html>";
    auto pipe = StartConverter(ZEL_PDFCONV_BIN);
    TRSetcPipe p(pipe);
    auto first = p.SendValueAsync(TRZelWkHtmlToPdfArgs{html1.string(), (dir.path / "a.pdf").string()});
    auto second = p.SendValueAsync(TRZelWkHtmlToPdfArgs{html2.string(), (dir.path / "b.pdf").string()});
    first.Wait();
    second.Wait();
    EXPECT_GE(Pages(dir.path / "a.pdf"), 1);
    EXPECT_GE(Pages(dir.path / "b.pdf"), 1);
    // Scripts do not run: the page's text is only what the markup holds.
    auto text = zel::os::Run({"pdftotext", (dir.path / "a.pdf").string(), "-"}).stdoutText;
    EXPECT_NE(text.find("Fattura 1"), std::string::npos);
    EXPECT_EQ(text.find("NO"), std::string::npos);
    // The pipe is closed first; only then is the child's end awaited, with exit code 0 expected.
    p.CloseAsync().Wait();
    auto ended = pipe->GetProcess()->GetAwaiter();
    EXPECT_EQ(ended.Wait(), 0u);
}

// The page a.html is not written and the target's folder is not expected to exist, so no PDF can
// be delivered; the failure has to reach the caller through Wait().
TEST(Converter, AFailedConversionFailsTheRequest) {
    Folder dir;
    auto pipe = StartConverter(ZEL_PDFCONV_BIN);
    TRSetcPipe p(pipe);
    auto sent = p.SendValueAsync(TRZelWkHtmlToPdfArgs{(dir.path / "a.html").string(), "/nonexistent/x/a.pdf"});
    // The converter keeps its exceptions private: the parent gets the failure and a reference.
    EXPECT_ANY_THROW(sent.Wait());
    p.CloseAsync().Wait();
}

// The program is copied alone into an otherwise empty folder, so it finds no library next to
// itself.
TEST(Converter, WithoutTheLibraryTheProgramSaysSoAndFails) {
    Folder dir;
    const auto lonely = dir.path / "wkhtmltox.bin";
    fs::copy_file(ZEL_PDFCONV_BIN, lonely);
    auto r = zel::os::Run({lonely.string()});
    EXPECT_NE(r.exitCode, 0);
    EXPECT_NE(r.stderrText.find("Load library error (WkHtmlToX)"), std::string::npos) << r.stderrText;
    EXPECT_TRUE(r.stdoutText.empty()) << r.stdoutText;  // stdout belongs to the pipe
}

TEST(Binding, ConvertsInMemoryWithEventsAndRefusesDeInitFromAnotherThread) {
    Zel::WkHtmlToX::SetLibraryFolder(ZEL_WKHTMLTOX_DIR);
    auto f = Zel::WkHtmlToX::WkHtmlToPdf();
    f->Init();  // a second Init does nothing
    auto g = f->CreateGlobalSettings();
    EXPECT_EQ(g->GetValue("out"), "");
    g->SetValue("size.paperSize", std::string(1500, 'x'));
    // The shim's CopyOut keeps vs - 1 characters, which is 1023 for a buffer of 1024.
    EXPECT_EQ(g->GetValue("size.paperSize").size(), 1023u);  // cut to the buffer
    auto o = f->CreateObjectSettings();
    auto c = f->CreateConverter(g);
    std::vector<int> phases;
    bool finished = false;
    c->OnPhaseChanged = [&](const Zel::WkHtmlToX::IWkConverterPtr&, int ph) { phases.push_back(ph); };
    c->OnFinished = [&](const Zel::WkHtmlToX::IWkConverterPtr&, bool ok) { finished = ok; };
    c->AddObject(o, "<html><body>Documento</body></html>");
    c->Convert();
    EXPECT_TRUE(finished);
    EXPECT_FALSE(phases.empty());
    auto pdf = c->GetOutput();
    // ASSERT stops the test here, because begin() + 4 below needs at least four bytes.
    ASSERT_GT(pdf.size(), 4u);
    EXPECT_EQ(std::string(pdf.begin(), pdf.begin() + 4), "%PDF");
    std::string err;
    // The exception has to be caught inside the thread, since one that leaves a thread's function
    // ends the process; join() comes before err is read.
    std::thread([&] {
        try {
            f->DeInit();
        } catch (const std::exception& e) {
            err = e.what();
        }
    }).join();
    EXPECT_EQ(err, "Init and DeInit must be called in the same thread");
    // Accepted here, because this is the thread that called Init.
    f->DeInit();
    Zel::WkHtmlToX::ReleaseWkHtmlToPdf();
}
