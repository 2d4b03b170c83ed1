#pragma once
// The structured error dialog as a window: the main instruction, the message
// chain, the footer, the help button, and the expandable area whose links show
// or copy the full details and ask for support. When the window cannot be
// used the exception's text goes to a plain message box. Reports may come from
// any thread: the presenter hands the dialog to the GUI thread through the
// poster and never waits for it.
#include <functional>
#include <memory>
#include <string>

#include "app/svcclient/ZelXDK.Json.Dialog.h"
#include "platform/os/ShellOpen.h"
#include "platform/ui/FormFile.h"
#include "platform/ui/Forms.h"
#include "platform/ui/HtmlView.h"
#include "platform/ui/StdCtrls.h"

namespace ZelXDK::Json::Dialog {

using CGuiPoster = std::function<void(std::function<void()>)>;

// The modal result of the help button: it runs the help link and keeps the window open.
inline constexpr zel::ui::TModalResult mrHelpLink = 102;

class TJexDialogForm : public zel::ui::TForm {
public:
    // Raises EArgumentNilException "options" when the options have no exception.
    // `launcher` opens links and mail (empty: the desktop's, allow-listed).
    TJexDialogForm(zel::ui::TComponent* AOwner, const TRJexDialogOptions& options,
                   zel::os::ShellLauncher launcher = {});
    static const zel::ui::TWindowClass& Classe();  // layout: U_JexDialog.zfm

    zel::ui::TLabel* LabIcona = nullptr;  // the main icon, as a sign
    zel::ui::TLabel* LabTitolo = nullptr;
    zel::ui::TLabel* LabContenuto = nullptr;
    zel::ui::THtmlView* Espanso = nullptr;
    zel::ui::TLabel* LabIconaPiede = nullptr;
    zel::ui::TLabel* LabPiede = nullptr;
    zel::ui::TButton* BtnEspandi = nullptr;
    zel::ui::TButton* BtnAiuto = nullptr;
    zel::ui::TButton* BtnChiudi = nullptr;

    void DoOnHyperlinkClicked(const std::string& url);
    void EspansoLinkClick(zel::ui::TObject* Sender, const std::string& URL);
    void BtnEspandiClick();
    void BtnAiutoClick();

    const TRJexDialogOptions& Options() const { return _options; }
    // The full details text ("about:full", "about:copy", the support mail).
    const std::string& Details() const { return _texts.Details; }

private:
    TRJexDialogOptions _options;
    TRJexDialogTexts _texts;
    zel::os::ShellLauncher _launcher;
};

// The sign a label shows for a dialog icon ("" for none).
std::string IconSign(TETaskDialogIcon icon);

// The plain message box with the exception's text, its icon and caption, and
// a Help button opening the help link when there is one. 1: OK, else 2.
int ExecuteLegacy(const TRJexDialogOptions& options, const zel::os::ShellLauncher& launcher = {});
int ExecuteLegacy(TETaskDialogIcon icon, const std::string& caption, const std::string& text,
                  const std::string& helpLink, const zel::os::ShellLauncher& launcher = {});
// The support request: the mail to the support address with the details, or
// the support page when there is no address or no mail handler.
void DefaultSupportAction(const TRJexDialogOptions& options, const std::string& details,
                          const zel::os::ShellLauncher& launcher = {});
// Shows the dialog modally on the calling (GUI) thread; on any failure of the
// window the line for the log goes to standard error and the message box is
// shown instead. The dialog's modal result.
int ShowJexDialog(const TRJexDialogOptions& options, const zel::os::ShellLauncher& launcher = {});

class TJexDialogWindow final : public IJexDialogPresenter {
public:
    explicit TJexDialogWindow(CGuiPoster poster, zel::os::ShellLauncher launcher = {})
        : _poster(std::move(poster)), _launcher(std::move(launcher)) {}
    // Without a poster the dialog is shown at once and its result returned;
    // with one it is handed to the GUI thread and the result is 2.
    int Show(const TRJexDialogOptions& options, const TRJexDialogTexts& texts) override;

private:
    CGuiPoster _poster;
    zel::os::ShellLauncher _launcher;
};

// Installs the window as the program's presenter.
void InstallJexDialogWindow(CGuiPoster poster);

}  // namespace ZelXDK::Json::Dialog
