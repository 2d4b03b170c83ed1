// The structured error dialog's window driven without a screen: what it shows,
// its links and buttons, the support request and the message-box fallback.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/svcclient/windows/ZelXDK.Json.Dialog.Window.h"
#include "libs/foundation/text/ZelXDK.Text.Json.Serialization.h"
#include "platform/os/OsError.h"
#include "platform/ui/Clipboard.h"
#include "platform/ui/Headless.h"

using namespace ZelXDK::Json;
using namespace ZelXDK::Json::Dialog;
using namespace zel::ui;
namespace S = ZelXDK::Text::Json::Serialization;

namespace {

IJsonInterpolatedExceptionPtr Jex(const std::string& data) {
    const std::string json =
        R"({"ClassHierarchy":["EAlto"],"Message":"Ordine non salvato.","Source":"","HelpLink":"",)"
        R"("Data":)" + data + R"(,"InnerException":{"ClassHierarchy":["Zel.EMedio"],"Message":"Prezzi & sconti",)"
        R"("HelpLink":"https://aiuto.example/medio"}})";
    return S::JsonSerializer::Deserialize<std::shared_ptr<IJsonInterpolatedException>>(json);
}

class JexDialogWindow : public ::testing::Test {
protected:
    void SetUp() override {
        app.SetModalRunner(runner);
        app.SetDialogPort(dialogs);
        SetClipboardPort(clipboard);
    }
    void TearDown() override { SetClipboardPort(nullptr); }
    // Records what would be opened; a "mailto:" fails when there is no mail handler.
    zel::os::ShellLauncher Launcher() {
        return [this](const std::vector<std::string>& argv) {
            opened.push_back(argv.back());
            if (!mailHandler && argv.back().rfind("mailto:", 0) == 0) throw zel::os::OsError("nessun programma di posta");
        };
    }
    TApplication app;
    std::shared_ptr<ScriptedModalRunner> runner = std::make_shared<ScriptedModalRunner>();
    std::shared_ptr<ScriptedDialogs> dialogs = std::make_shared<ScriptedDialogs>();
    std::shared_ptr<MemoryClipboard> clipboard = std::make_shared<MemoryClipboard>();
    std::vector<std::string> opened;
    bool mailHandler = true;
};

TEST_F(JexDialogWindow, ShowsTheChainAndItsLinksWork) {
    const auto options = TRJexDialogOptions::Create(Jex(R"({"$ui.footer":"Riprovare più tardi <subito>","$ui.footer.icon":1})"));
    runner->Expect([&](TForm& f) {
        auto& d = dynamic_cast<TJexDialogForm&>(f);
        EXPECT_EQ(d.Caption(), "EAlto");
        EXPECT_EQ(d.LabTitolo->Caption(), "Si è verificato un problema");
        EXPECT_EQ(d.LabContenuto->Caption(), "Ordine non salvato\n\nPrezzi & sconti");  // "." gone, "&" once
        EXPECT_EQ(d.LabPiede->Caption(), "Riprovare più tardi <subito>");
        EXPECT_EQ(d.LabIcona->Caption(), IconSign(TETaskDialogIcon::Error));
        EXPECT_EQ(d.LabIconaPiede->Caption(), IconSign(TETaskDialogIcon::Information));  // "$ui.footer.icon": 1
        EXPECT_TRUE(d.BtnAiuto->Visible());
        EXPECT_EQ(d.BtnAiuto->Caption(), "Ulteriori &informazioni");
        EXPECT_FALSE(d.Espanso->Visible());
        d.BtnEspandi->Click();
        EXPECT_TRUE(d.Espanso->Visible());
        EXPECT_NE(d.Espanso->Html().find("about:report"), std::string::npos);

        // Help opens the inner exception's link and leaves the dialog up.
        d.BtnAiuto->Click();
        EXPECT_EQ(opened, std::vector<std::string>{"https://aiuto.example/medio"});
        EXPECT_EQ(d.ModalResult(), mrNone);

        // Copy: exactly the details on the clipboard, then the notice.
        dialogs->Answer(mrOk);
        d.Espanso->ClickLink("about:copy");
        EXPECT_EQ(clipboard->AsText(), d.Details());
        EXPECT_EQ(dialogs->Last().request.text, "Dettagli dell'eccezione copiati negli appunti di sistema.");
        EXPECT_EQ(dialogs->Last().request.type, mtInformation);
        EXPECT_EQ(dialogs->Last().request.caption, "EAlto");

        // View: the details in a message box.
        dialogs->Answer(mrOk);
        d.Espanso->ClickLink("about:full");
        EXPECT_EQ(dialogs->Last().request.text, d.Details());

        // Support: the mail with the details.
        d.Espanso->ClickLink("about:report");
        ASSERT_EQ(opened.size(), 2u);
        EXPECT_EQ(opened[1], SupportMailto(d.Options(), d.Details()));

        d.Espanso->ClickLink("https://altrove.example");  // stays in the view
        EXPECT_EQ(opened.size(), 2u);
        d.BtnChiudi->Click();
    });
    EXPECT_EQ(ShowJexDialog(options, Launcher()), mrClose);
    EXPECT_EQ(runner->Pending(), 0);
}

TEST_F(JexDialogWindow, HintsRemoveHelpAndSupportAndTheCallersActionsWin) {
    auto options = TRJexDialogOptions::Create(Jex(R"({"$ui.link":false,"$ui.reporting":false,"$ui.inner":false})"));
    int inner = 0;
    options.OnShowInnerRequested = [&] { ++inner; };
    runner->Expect([&](TForm& f) {
        auto& d = dynamic_cast<TJexDialogForm&>(f);
        EXPECT_FALSE(d.BtnAiuto->Visible());
        EXPECT_EQ(d.LabContenuto->Caption(), "Ordine non salvato");
        EXPECT_EQ(d.Espanso->Html().find("Richiedi assistenza"), std::string::npos);
        d.Espanso->ClickLink("about:report");  // no support link: nothing happens
        d.Espanso->ClickLink("about:inner");
        f.SetModalResult(mrClose);
    });
    ShowJexDialog(options, Launcher());
    EXPECT_TRUE(opened.empty());
    EXPECT_EQ(inner, 1);
}

TEST_F(JexDialogWindow, WithoutAMailHandlerTheSupportPageOpens) {
    mailHandler = false;
    const auto options = TRJexDialogOptions::Create(Jex("{}"));
    DefaultSupportAction(options, "dettagli", Launcher());
    ASSERT_EQ(opened.size(), 2u);
    EXPECT_EQ(opened[0].rfind("mailto:", 0), 0u);
    EXPECT_EQ(opened[1], options.ReportAtUrl);
}

// The window failing to show: the exception's text in a message box whose Help
// button opens the link and keeps the box up.
TEST_F(JexDialogWindow, AFailingWindowFallsBackToTheMessageBox) {
    const auto options = TRJexDialogOptions::Create(Jex(R"({"$ui.icon":2})"));
    runner->Expect([](TForm&) { throw std::runtime_error("finestra non disponibile"); });
    dialogs->Answer(ButtonResult(mbHelp));
    dialogs->Answer(mrOk);
    EXPECT_EQ(ShowJexDialog(options, Launcher()), 1);
    ASSERT_EQ(dialogs->Shown().size(), 2u);
    const auto& r = dialogs->Shown()[0].request;
    EXPECT_EQ(r.text, options.Exception->ToString());
    EXPECT_EQ(r.type, mtWarning);
    EXPECT_EQ(r.buttons, mbOK | mbHelp);
    EXPECT_EQ(opened, std::vector<std::string>{"https://aiuto.example/medio"});

    // Without a help link: OK only; closing the box gives 2.
    dialogs->ClearRecords();
    dialogs->Answer(mrCancel);
    EXPECT_EQ(ExecuteLegacy(TETaskDialogIcon::Error, "Errore", "testo", ""), 2);
    EXPECT_EQ(dialogs->Last().request.buttons, mbOK);
    EXPECT_EQ(dialogs->Last().request.type, mtError);
}

// The program's path: the presenter the program installs shows the window on the
// GUI thread through the poster.
TEST_F(JexDialogWindow, ThePresenterHandsTheWindowToTheGuiThread) {
    std::vector<std::function<void()>> queued;
    InstallJexDialogWindow([&](std::function<void()> step) { queued.push_back(std::move(step)); });
    EXPECT_EQ(TJexDialog::Execute(TRJexDialogOptions::Create(Jex("{}"))), 2);
    EXPECT_TRUE(runner->Shown().empty());
    runner->Answer(mrClose);
    ASSERT_EQ(queued.size(), 1u);
    queued[0]();
    ASSERT_EQ(runner->Shown().size(), 1u);
    SetPresenter(nullptr);
}

}  // namespace
