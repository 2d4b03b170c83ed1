// The signing window on the component model, and the program's exit codes.
#include <gtest/gtest.h>

#include <fstream>

#include "libs/foundation/hosting/ZelXDK.Configuration.Providers.h"
#include "platform/ui/FileDialogs.h"
#include "platform/ui/Headless.h"
#include "sign/App.h"
#include "sign/windows/ZelSign.Views.PasswordView.h"
#include "sign/windows/ZelSign.Views.SigningView.h"
#include "testing/TestPki.h"

using namespace ZelSign;
using namespace ZelSign::Views;
using namespace zel::ui;
using namespace ZelXDK::Configuration;
using sign_test::TestPki;

namespace {

// Reports a user without admin rights and answers RunElevated with nullopt, so the windows under
// test start no second process with higher rights.
struct NoElevation final : IElevation {
    bool IsAdmin() override { return false; }
    std::optional<int> RunElevated(const std::vector<std::string>&) override { return std::nullopt; }
};

// Builds a configuration with the given ini file as its single provider. Calling it twice with one
// path gives two independent objects that share nothing but the file, which is how a test checks
// what one window left for the next.
TRConfiguration Conf(const std::string& ini) {
    TProviderList p{std::make_shared<Providers::TIIniFileConfigurationProvider>(ini)};
    return TRConfiguration::Create(p);
}

// The key infrastructure is made once and shared by the suite, while the application object and
// the scripted file dialogs are new for each test.
class SigningView : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        pki = new TestPki("view");
        pki->Issue("mario", "/C=IT/CN=Mario Rossi", "digitalSignature,nonRepudiation");
        ::setenv("SSL_CERT_FILE", pki->CaFile().c_str(), 1);
    }
    static void TearDownTestSuite() {
        ::unsetenv("SSL_CERT_FILE");
        delete pki;
    }
    // The test keeps its own pointer to the scripted dialogs: it queues replies in Answers and
    // reads the requests back from Asked.
    void SetUp() override {
        app = std::make_unique<TApplication>();
        files = std::make_shared<ScriptedFileDialogs>();
        SetFileDialogPort(files);
    }
    // The dialog port outlives a single fixture, so it is cleared here and the next test does not
    // inherit this one's answers.
    void TearDown() override { SetFileDialogPort(nullptr); }
    static TestPki* pki;
    std::unique_ptr<TApplication> app;
    std::shared_ptr<ScriptedFileDialogs> files;
};
TestPki* SigningView::pki = nullptr;

}  // namespace

TEST_F(SigningView, LoadsOnFirstActivationAndSignsWhatTheOpenDialogChose) {
    auto conf = Conf(pki->File("v.ini"));
    conf.SetValue("Certs.Store.Path", pki->StoreUri());
    TSigningView view(nullptr, conf, {}, std::make_shared<NoElevation>());
    // The constructor leaves the window busy with the button off. FormActivate finishes the load
    // before it returns, so the list can be checked on the next line without waiting.
    EXPECT_TRUE(view.Busy());
    EXPECT_FALSE(view.btnSign->Enabled());
    view.FormActivate();
    EXPECT_FALSE(view.Busy());
    ASSERT_EQ(view.lstCertificates->Items().Count(), 1);
    EXPECT_FALSE(view.btnSign->Enabled());  // nothing selected yet
    view.lstCertificates->UserSelect(0);
    EXPECT_TRUE(view.btnSign->Enabled());

    const std::string input = pki->File("v.xml");
    std::ofstream(input) << "<v/>";
    // Queued before the click, because Click runs the whole signing, dialog included, before it
    // returns. The signature is expected beside the input: v.xml gives v.xml.p7m.
    files->Answers.push_back(input);
    view.btnSign->Click();
    EXPECT_TRUE(std::filesystem::exists(input + ".p7m"));
    // An ASSERT, since the next line indexes Asked[0].
    ASSERT_EQ(files->Asked.size(), 1u);
    EXPECT_EQ(files->Asked[0].Title, "Seleziona il file da firmare");
    EXPECT_EQ(view.btnSign->Caption(), "Firma");
    EXPECT_EQ(view.ModalResult(), mrNone);  // an interactive run stays open for more files

    // The remembered certificate is selected again the next time.
    TSigningView again(nullptr, Conf(pki->File("v.ini")), {}, std::make_shared<NoElevation>());
    // Neither the store path nor the selection is set on this second configuration; both have to
    // come back from v.ini, where the first window's run left them.
    again.FormActivate();
    EXPECT_EQ(again.lstCertificates->ItemIndex(), 0);
}

// A certificate file protected by a password: the window asks for it in a masked
// field when "Firma" is pressed; the typed password opens the key.
TEST_F(SigningView, AProtectedCertificateAsksItsPasswordInAMaskedField) {
    // A separate store, so that carlo is the single entry at index 0 and the suite's own store
    // keeps one certificate. SSL_CERT_FILE follows this CA during the test and returns to the
    // suite's at the end.
    TestPki protetto("view-protected");
    protetto.Issue("carlo", "/C=IT/CN=Carlo Verdi", "digitalSignature,nonRepudiation", 365, {}, "segreta");
    ::setenv("SSL_CERT_FILE", protetto.CaFile().c_str(), 1);
    auto runner = std::make_shared<ScriptedModalRunner>();
    app->SetModalRunner(runner);
    auto conf = Conf(protetto.File("w.ini"));
    conf.SetValue("Certs.Store.Path", protetto.StoreUri());
    TSigningView view(nullptr, conf, {}, std::make_shared<NoElevation>());
    view.FormActivate();
    ASSERT_EQ(view.lstCertificates->Items().Count(), 1);
    // No password has been given yet, and the entry shows the file name, not the subject Carlo
    // Verdi.
    EXPECT_EQ(view.lstCertificates->Items()[0], "carlo.p12 (protetto da password)");
    view.lstCertificates->UserSelect(0);
    const std::string input = protetto.File("w.xml");
    std::ofstream(input) << "<w/>";
    files->Answers.push_back(input);
    // Runs inside the click below, when the window opens its modal form. The cast to a reference
    // throws if that form is anything but the password window.
    runner->Expect([](TForm& f) {
        auto& p = dynamic_cast<TPasswordView&>(f);
        EXPECT_EQ(p.Caption(), "Password del certificato");
        EXPECT_EQ(p.lblPrompt->Caption(), "Password del certificato carlo.p12 (protetto da password):");
        EXPECT_EQ(p.edtPassword->PasswordChar(), U'*');
        p.TypeText("segreta");
        p.btnOk->Click();
    });
    view.btnSign->Click();
    // Proves the password window was really shown; otherwise the checks inside the callback would
    // be skipped without a trace.
    EXPECT_EQ(runner->Pending(), 0);
    EXPECT_TRUE(std::filesystem::exists(input + ".p7m"));
    ::setenv("SSL_CERT_FILE", pki->CaFile().c_str(), 1);
}

TEST_F(SigningView, TheProgramEndsWithZeroWhenSignedTwoWhenClosedAndOneOnAnError) {
    // No dialog answer is queued here: the input path travels in the environment variable
    // sign.input. In such a run a successful signing sets mrOk, where the interactive run above
    // stays at mrNone.
    const std::string input = pki->File("p.xml");
    std::ofstream(input) << "<p/>";
    ::setenv("sign.input", input.c_str(), 1);
    // The callback plays the user and returns what the window function reports to the program:
    // true for signed, false for closed. A throw stands for a failure.
    struct Case {
        std::function<bool(TSigningView&)> user;
        int exitCode;
    };
    const Case cases[] = {
        {[](TSigningView& v) {
             v.lstCertificates->UserSelect(0);
             v.btnSign->Click();
             return v.ModalResult() == mrOk;
         },
         0},
        {[](TSigningView&) { return false; }, 2},
        {[](TSigningView&) -> bool { throw ESigningError("guasto"); }, 1},
    };
    std::vector<std::string> errors;
    for (const auto& c : cases) {
        // Installed anew on each turn because the window function captures the current case by
        // reference.
        App::SetWindow(
            [&](const TRConfiguration& conf, const ZelXDK::Logging::TRZelLogger& log) {
                TSigningView view(nullptr, conf, log, std::make_shared<NoElevation>());
                view.FormActivate();
                return c.user(view);
            },
            [&](const std::string& text) { errors.push_back(text); });
        // Named strings, because argv keeps raw pointers into them until Run returns.
        const std::string uri = pki->StoreUri(), ini = pki->File("p.ini");
        const char* argv[] = {"ZelSign", "--certs-store-path", uri.c_str(), "--conf", ini.c_str()};
        auto host = ZelXDK::Hosting::TProgramBase::Run<App::TProgram>(5, argv);
        // The exit code is static, so it can still be read after the host is destroyed.
        host.reset();
        EXPECT_EQ(ZelXDK::Hosting::TProgramBase::ExitCode(), c.exitCode);
    }
    ::unsetenv("sign.input");
    // One message for three runs: closing the window ends with 2 but reports no error text, and
    // the thrown ESigningError is the one that reaches the error callback.
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find("guasto"), std::string::npos);
    EXPECT_TRUE(std::filesystem::exists(input + ".p7m"));
    // The installed callbacks refer to locals of this test and must be dropped before those go out
    // of scope.
    App::SetWindow(nullptr, nullptr);
}
