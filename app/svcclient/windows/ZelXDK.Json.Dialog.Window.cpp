/*
 * Fills an error dialog from its options, turns its links and buttons into actions, and drops to a
 * plain message box if the window throws. The presenter calls ShowJexDialog at once or queues it
 * through its poster; the form then builds its texts, loads its layout and fills in the help and
 * report actions the caller left empty. Clicks in the expandable view and on the help button meet
 * in DoOnHyperlinkClicked, which chooses by the about: address. Links and mail go out through
 * Open, which turns a failure into a false result.
 */
#include "app/svcclient/windows/ZelXDK.Json.Dialog.Window.h"

#include <iostream>

#include "platform/core/SysUtils.h"
#include "platform/ui/Clipboard.h"
#include "platform/ui/Dialogs.h"

ZEL_FORM(U_JexDialog)

namespace ZelXDK::Json::Dialog {

using namespace zel::ui;

namespace {

// The message box gets one of three types: Shield and the remaining icons fall to mtError,
// although IconSign has a separate sign for Shield.
TMsgDlgType TypeOf(TETaskDialogIcon icon) {
    switch (icon) {
        case TETaskDialogIcon::Warning: return mtWarning;
        case TETaskDialogIcon::Information: return mtInformation;
        default: return mtError;
    }
}

// Labels read no accelerators or links: the escapes that guard the texts go, and
// the line ends become the toolkit's.
std::string Plain(std::string s) {
    // The step after each replacement keeps the surviving ampersand out of the next search, so
    // four in a row become two, not one.
    for (std::size_t p = 0; (p = s.find("&&", p)) != std::string::npos; ++p) s.replace(p, 2, "&");
    // U+200B takes three bytes in UTF-8, hence the erase length.
    for (std::size_t p; (p = s.find("\u200B")) != std::string::npos;) s.erase(p, 3);
    for (std::size_t p; (p = s.find("\r\n")) != std::string::npos;) s.replace(p, 2, "\n");
    return s;
}

// A link the desktop refuses (or cannot open) is told, never dropped.
bool Open(const std::string& target, const zel::os::ShellLauncher& launcher, bool tell) {
    try {
        zel::os::OpenWithSystem(target, launcher);
        return true;
    } catch (const std::exception& e) {
        // Callers pass false for `tell` when they have another way to try, as DefaultSupportAction
        // does with the mail.
        if (tell) MessageDlg(e.what(), mtWarning, mbOK);
        return false;
    }
}

}  // namespace

std::string IconSign(TETaskDialogIcon icon) {
    switch (icon) {
        case TETaskDialogIcon::Warning: return "\u26A0";
        case TETaskDialogIcon::Error: return "\u2716";
        case TETaskDialogIcon::Information: return "\u2139";
        case TETaskDialogIcon::Shield: return "\u2691";
        default: return "";
    }
}

const TWindowClass& TJexDialogForm::Classe() {
    using T = TJexDialogForm;
    // Built on first use and shared by later forms. The strings pair the layout's components and
    // events with members, so a rename must be made in both places.
    static const TWindowClassOf<T> c = [] {
        TWindowClassOf<T> c("TJexDialogForm", zel::forms::U_JexDialog, "TForm");
        c.On("EspansoLinkClick", &T::EspansoLinkClick)
            .On("BtnEspandiClick", &T::BtnEspandiClick)
            .On("BtnAiutoClick", &T::BtnAiutoClick)
            .Component("LabIcona", &T::LabIcona)
            .Component("LabIconaPiede", &T::LabIconaPiede)
            .Component("LabTitolo", &T::LabTitolo)
            .Component("LabContenuto", &T::LabContenuto)
            .Component("Espanso", &T::Espanso)
            .Component("LabPiede", &T::LabPiede)
            .Component("BtnEspandi", &T::BtnEspandi)
            .Component("BtnAiuto", &T::BtnAiuto)
            .Component("BtnChiudi", &T::BtnChiudi);
        return c;
    }();
    return c;
}

namespace {
// Registration happens as a side effect of initialising this constant; the comma expression
// ignores the call's result and keeps true.
const bool registrata = (RegisterWindowClass(&TJexDialogForm::Classe), true);
}

TJexDialogForm::TJexDialogForm(TComponent* AOwner, const TRJexDialogOptions& options, zel::os::ShellLauncher launcher)
    : TForm(AOwner), _options(options), _launcher(std::move(launcher)) {
    (void)registrata;
    // Checked before anything is built from the options, so no form exists without an exception to
    // show.
    if (!_options.Exception) throw zel::SysUtils::EArgumentNilException("options");
    _texts = BuildTexts(_options);
    // The component pointers start out null and are bound here, so no label or button may be
    // touched earlier.
    LoadForm(*this, Classe());
    SetCaption(_texts.Caption);
    LabIcona->SetCaption(IconSign(_options.Icon));
    LabIconaPiede->SetCaption(IconSign(_options.FooterIcon));
    LabIconaPiede->SetVisible(!_texts.Footer.empty());
    LabTitolo->SetCaption(Plain(_texts.Title));
    LabContenuto->SetCaption(Plain(_texts.Content));
    LabPiede->SetCaption(Plain(_texts.Footer));
    LabPiede->SetVisible(!_texts.Footer.empty());
    BtnEspandi->SetCaption(_texts.ExpanderCaption);
    // This text is markup for the HTML view, so it does not go through Plain as the label texts
    // do.
    Espanso->SetHtml(_texts.ExpandedText);
    // Only an empty action gets a default, so one set by the caller wins. The closure holds its
    // own launcher and does not refer to the form.
    if (!_options.OnHelpLinkClicked) {
        const auto launch = _launcher;
        _options.OnHelpLinkClicked = [launch](const std::string& url) { Open(url, launch, true); };
    }
    if (_texts.HasHelpButton) {
        BtnAiuto->SetCaption(_options.HelpLinkCaption);
        BtnAiuto->SetModalResult(mrNone);  // it keeps the window open
        BtnAiuto->SetVisible(true);
    }
    if (_options.HasReportButton && !_options.OnReporting) {
        const auto launch = _launcher;
        // The copy is taken while OnReporting is still empty and before the closure is stored, so
        // the closure works on its own options and details, without reaching back into the form.
        const TRJexDialogOptions copia = _options;
        const std::string details = _texts.Details;
        _options.OnReporting = [launch, copia, details] { DefaultSupportAction(copia, details, launch); };
    }
}

void TJexDialogForm::DoOnHyperlinkClicked(const std::string& url) {
    // An address whose action is not set matches no later branch and does nothing. That is how
    // about:report stays silent when the report button is off and the caller gave no action;
    // about:inner gets no default at all.
    if (url == "about:helplink" && _options.OnHelpLinkClicked) {
        _options.OnHelpLinkClicked(_options.HelpLinkUrl);
    } else if (url == "about:inner" && _options.OnShowInnerRequested) {
        _options.OnShowInnerRequested();
    } else if (url == "about:full") {
        // The empty help link leaves this box with an OK button only.
        ExecuteLegacy(_options.Icon, Caption(), _texts.Details, "", _launcher);
    } else if (url == "about:report" && _options.OnReporting) {
        _options.OnReporting();
    } else if (url == "about:copy") {
        Clipboard().SetAsText(_texts.Details);
        MessageDlgCaption(Caption(), "Dettagli dell'eccezione copiati negli appunti di sistema.", mtInformation, mbOK);
    }
    // Any other link stays in the view, as the view itself handles it (it goes nowhere).
}

void TJexDialogForm::EspansoLinkClick(TObject*, const std::string& URL) { DoOnHyperlinkClicked(URL); }

void TJexDialogForm::BtnEspandiClick() { Espanso->SetVisible(!Espanso->Visible()); }

// Using the same address as the link in the view keeps the button and the link on one action.
void TJexDialogForm::BtnAiutoClick() { DoOnHyperlinkClicked("about:helplink"); }

void DefaultSupportAction(const TRJexDialogOptions& options, const std::string& details,
                          const zel::os::ShellLauncher& launcher) {
    // The mail is tried silently; an empty address or a failed launch moves on to the support
    // page, whose own failure is told to the user.
    if (!options.ReportToEmail.empty() && Open(SupportMailto(options, details), launcher, false)) return;
    Open(options.ReportAtUrl, launcher, true);
}

int ExecuteLegacy(TETaskDialogIcon icon, const std::string& caption, const std::string& text,
                  const std::string& helpLink, const zel::os::ShellLauncher& launcher) {
    // mbHelp is offered only with a link to open, so the loop below repeats only in that case.
    const TMsgDlgButtons buttons = helpLink.empty() ? TMsgDlgButtons(mbOK) : TMsgDlgButtons(mbOK | mbHelp);
    for (;;) {
        const TModalResult r = MessageDlgCaption(caption, text, TypeOf(icon), buttons);
        // Help opens the link and leaves the box up, as a help key would.
        if (r == ButtonResult(mbHelp) && !helpLink.empty()) {
            Open(helpLink, launcher, true);
            continue;
        }
        return r == mrOk ? 1 : 2;
    }
}

int ExecuteLegacy(const TRJexDialogOptions& options, const zel::os::ShellLauncher& launcher) {
    // The form refuses options without an exception, but this fallback accepts them and shows an
    // empty text.
    const std::string text = options.Exception ? options.Exception->ToString() : std::string();
    return ExecuteLegacy(options.Icon, options.Caption, text, options.HelpLinkUrl, launcher);
}

int ShowJexDialog(const TRJexDialogOptions& options, const zel::os::ShellLauncher& launcher) {
    // The try covers the modal run as well as the construction, so an exception that escapes
    // ShowModal also leads to the message box. Callers then get 1 or 2 from ExecuteLegacy instead
    // of the form's modal result.
    try {
        Owned<TJexDialogForm> form(new TJexDialogForm(nullptr, options, launcher));
        return form->ShowModal();
    } catch (const std::exception& e) {
        std::cerr << "[W] [TJexDialog.Execute]: Errore durante l'inizializzazione:\r\n" << e.what() << std::endl;
    }
    return ExecuteLegacy(options, launcher);
}

int TJexDialogWindow::Show(const TRJexDialogOptions& options, const TRJexDialogTexts&) {
    if (!_poster) return ShowJexDialog(options, _launcher);
    // The options and launcher are captured by value because the step may run after Show has
    // returned and the caller's objects are gone. The dialog's real result is dropped.
    _poster([options, launcher = _launcher] { ShowJexDialog(options, launcher); });
    return 2;
}

void InstallJexDialogWindow(CGuiPoster poster) { SetPresenter(std::make_shared<TJexDialogWindow>(std::move(poster))); }

}  // namespace ZelXDK::Json::Dialog
