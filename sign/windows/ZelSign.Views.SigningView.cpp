/*
 * Runs the signing window: it shows the session's certificates and hands signing and the elevated
 * restart to TSigningSession, passing itself as the dialogs the session asks through. Refresh is
 * the centre: it sets the controls from _busy and the selected row, passes that row to the session
 * and reloads the list when asked. It also pumps window messages, so _busy keeps the buttons
 * disabled while work is under way. The certificates are first loaded on activation, not in the
 * constructor.
 */
#include "sign/windows/ZelSign.Views.SigningView.h"

#include <filesystem>

#include "platform/core/Format.h"
#include "platform/os/ShellOpen.h"
#include "platform/ui/Dialogs.h"
#include "sign/windows/ZelSign.Views.PasswordView.h"

ZEL_FORM(SigningView)

namespace ZelSign::Views {

using namespace zel::ui;
namespace fs = std::filesystem;

const TWindowClass& TSigningView::Classe() {
    static const TWindowClassOf<TSigningView> c = [] {
        // The strings are the names used by the form, so renaming a handler or component there
        // means changing them here too.
        TWindowClassOf<TSigningView> c("TSigningView", zel::forms::SigningView, "TForm");
        c.On("FormActivate", &TSigningView::FormActivate)
            .On("lstCertificatesClick", &TSigningView::lstCertificatesClick)
            .On("btnRefreshClick", &TSigningView::btnRefreshClick)
            .On("btnSysCertsClick", &TSigningView::btnSysCertsClick)
            .On("btnSignClick", &TSigningView::btnSignClick)
            .On("FormKeyDown", &TSigningView::FormKeyDown)
            .Component("lstCertificates", &TSigningView::lstCertificates)
            .Component("btnRefresh", &TSigningView::btnRefresh)
            .Component("btnSysCerts", &TSigningView::btnSysCerts)
            .Component("btnSign", &TSigningView::btnSign)
            .Component("dlgOpen", &TSigningView::dlgOpen)
            .Component("dlgSave", &TSigningView::dlgSave);
        return c;
    }();
    return c;
}

namespace {
const bool registrata = (RegisterWindowClass(&TSigningView::Classe), true);
}

std::string VersionText() {
    return zel::Format("ZelSign %s <%s>\r\n%s\r\n\r\n%s",
                       {"0.2.2", "Tue, 28 Sep 2021 11:12:18 GMT", "Firma CAdES dei file di Zelvora",
                        "ZelXDK 1.0 (Linux64, prod)"});
}

TSigningView::TSigningView(TComponent* AOwner, ZelXDK::Configuration::TRConfiguration conf,
                           ZelXDK::Logging::TRZelLogger log, std::shared_ptr<IElevation> elevation)
    : TForm(AOwner), _log(log), _session(std::move(conf), std::move(log)), _elevation(std::move(elevation)) {
    (void)registrata;
    // Must come before Refresh, which dereferences the components at once. _busy is still true at
    // this point, so the controls start disabled.
    LoadForm(*this, Classe());
    Refresh(false);
}

void TSigningView::SetBusy(bool value) {
    // An unchanged value skips the refresh, which would pump messages again.
    if (value == _busy) return;
    _busy = value;
    Refresh(false);
}

void TSigningView::Refresh(bool reloadCerts) {
    btnSysCerts->SetVisible(!_elevation || !_elevation->IsAdmin());
    btnSign->SetEnabled(!_busy && lstCertificates->ItemIndex() >= 0);
    btnRefresh->SetEnabled(!_busy);
    btnSysCerts->SetEnabled(!_busy);
    lstCertificates->SetEnabled(!_busy);
    SetCursor(_busy ? crHourGlass : crDefault);
    // Lets the new state be painted before any long work. Handlers may run in here, so the
    // controls are set first.
    Application().ProcessMessages();
    // An enabled button stands for an idle window with a row chosen, so the session is not given
    // -1.
    if (btnSign->Enabled()) _session.Select(lstCertificates->ItemIndex());
    // SetBusy ends here, which is why it can call Refresh, and Refresh can call it, without
    // endless recursion.
    if (!reloadCerts) return;
    _log.LogInformation("Ricerca dei certificati di firma disponibili");
    SetBusy(true);
    try {
        RefreshCertificates();
    } catch (...) {
        // Without this a failed reload would leave the window disabled for good.
        SetBusy(false);
        throw;
    }
    SetBusy(false);
}

void TSigningView::RefreshCertificates() {
    lstCertificates->Items().Clear();
    const bool was = _busy;
    _busy = true;
    // Puts the flag back even when the session throws. It restores only _busy; the controls follow
    // at the next Refresh.
    struct Restore {
        TSigningView& v;
        bool was;
        ~Restore() { v._busy = was; }
    } restore{*this, was};
    _session.RefreshCertificates();
    for (const auto& caption : _session.Captions()) lstCertificates->Items().Add(caption);
    // Set after the items are in, and before Refresh leaves the busy state, which enables "Firma"
    // according to this row.
    lstCertificates->SetItemIndex(_session.Selected());
}

void TSigningView::FormActivate() {
    if (_activated) return;
    // Set before the reload, because Refresh pumps messages and another activation could arrive
    // meanwhile.
    _activated = true;
    Refresh(true);
}

void TSigningView::lstCertificatesClick() { Refresh(false); }
void TSigningView::btnRefreshClick() { Refresh(true); }
void TSigningView::btnSysCertsClick() { RestartElevated(); }

void TSigningView::btnSignClick() {
    SetBusy(true);
    btnSign->SetCaption("Attendere...");
    // Runs however Sign ends, so the caption and the busy state are restored after an exception
    // too. Reload errors are handled inside, since an exception leaving a destructor ends the
    // program.
    struct After {
        TSigningView& v;
        ~After() {
            try {
                v.Refresh(true);
            } catch (...) {
                Application().HandleException(std::current_exception(), &v);
            }
            v.SetBusy(false);
            v.btnSign->SetCaption("Firma");
        }
    } after{*this};
    Sign();
}

void TSigningView::Sign() {
    try {
        // An unattended signature closes the window with mrOk, which main reports as success.
        // After an interactive one the window stays open for the next file.
        if (_session.Sign(*this) == TSignOutcome::SignedUnattended) SetModalResult(mrOk);
    } catch (const zel::SysUtils::EAbort&) {
        // The user cancelled: nothing to show.
    }
}

void TSigningView::RestartElevated() {
    if (!_elevation) return;
    // Hidden while the elevated instance runs; both the normal and the failing path show it again.
    Hide();
    bool signedByChild = false;
    try {
        signedByChild = _session.RestartElevated(*_elevation, *this);
    } catch (...) {
        Show();
        throw;
    }
    Show();
    // A signature made by the elevated instance counts as made here.
    if (signedByChild) SetModalResult(mrOk);
}

void TSigningView::DisplayVersion() { MessageDlg(VersionText(), mtInformation, mbOK); }

void TSigningView::FormKeyDown(Word& key, TShiftState) {
    if (key == VK_F1) DisplayVersion();
}

std::optional<std::string> TSigningView::OpenFile(const std::string& preset) {
    // The preset applies only while the dialog has no name; later calls offer the file chosen
    // before.
    if (dlgOpen->FileName().empty()) dlgOpen->SetFileName(preset);
    if (!dlgOpen->Execute()) return std::nullopt;
    return dlgOpen->FileName();
}

std::optional<std::string> TSigningView::SaveFile(const std::string& presetName) {
    dlgSave->SetFileName(presetName);
    dlgSave->SetInitialDir(fs::path(presetName).parent_path().string());
    if (!dlgSave->Execute()) return std::nullopt;
    return dlgSave->FileName();
}

bool TSigningView::Confirm(const std::string& text) {
    // Only mrYes is consent; another answer returns false.
    return MessageDlg(text, mtConfirmation, mbYesNo, mbNo) == mrYes;
}

std::optional<std::string> TSigningView::AskPassword(const std::string& prompt) {
    return TPasswordView::Ask(this, prompt);
}

void TSigningView::ShowInFolder(const std::string& path) {
    // A failure to open the file manager is only logged, so it does not turn a finished signature
    // into an error.
    try {
        zel::os::ShowInFileManager(path);
    } catch (const std::exception& e) {
        _log.LogWarning("Impossibile mostrare la cartella: %s", std::string(e.what()));
    }
}

}  // namespace ZelSign::Views
