/*
 * Declares a form that also serves as the dialog provider of the session it owns. Handlers lead to
 * Refresh, Sign or RestartElevated, and the session calls back through the private overrides when
 * it needs a file, a password or a confirmation.
 */
#pragma once
// The signing window: the certificate list, "Aggiorna", "Riavvia come
// amministratore" and "Firma". Its rules are TSigningSession's.
#include <memory>

#include "platform/ui/FileDialogs.h"
#include "platform/ui/FormFile.h"
#include "platform/ui/Forms.h"
#include "platform/ui/StdCtrls.h"
#include "sign/ZelSign.Signing.h"

namespace ZelSign::Views {

// The private base means that only the class itself can pass *this as ISigningDialogs, as Sign and
// RestartElevated do.
class TSigningView : public zel::ui::TForm, private ISigningDialogs {
public:
    TSigningView(zel::ui::TComponent* AOwner, ZelXDK::Configuration::TRConfiguration conf,
                 ZelXDK::Logging::TRZelLogger log, std::shared_ptr<IElevation> elevation);
    static const zel::ui::TWindowClass& Classe();

    // The component pointers are null until LoadForm runs in the constructor.
    zel::ui::TListBox* lstCertificates = nullptr;
    zel::ui::TButton* btnRefresh = nullptr;
    zel::ui::TButton* btnSysCerts = nullptr;
    zel::ui::TButton* btnSign = nullptr;
    zel::ui::TOpenDialog* dlgOpen = nullptr;
    zel::ui::TSaveDialog* dlgSave = nullptr;

    bool Busy() const { return _busy; }
    void SetBusy(bool value);
    // With false it only updates the controls and the session's selection; with true it also
    // reloads the certificates.
    void Refresh(bool reloadCerts);
    void RefreshCertificates();
    void Sign();
    void RestartElevated();
    void DisplayVersion();
    TSigningSession& Session() { return _session; }

    void FormActivate();
    void lstCertificatesClick();
    void btnRefreshClick();
    void btnSysCertsClick();
    void btnSignClick();
    void FormKeyDown(zel::ui::Word& key, zel::ui::TShiftState shift);

private:
    std::optional<std::string> OpenFile(const std::string& preset) override;
    std::optional<std::string> SaveFile(const std::string& presetName) override;
    bool Confirm(const std::string& text) override;
    std::optional<std::string> AskPassword(const std::string& prompt) override;
    void ShowInFolder(const std::string& path) override;

    bool _activated = false;
    bool _busy = true;  // until the first activation has loaded the list
    // Must stay declared before _session: the constructor copies log into it and then moves log
    // into the session.
    ZelXDK::Logging::TRZelLogger _log;
    TSigningSession _session;
    // May be null, in which case RestartElevated returns at once.
    std::shared_ptr<IElevation> _elevation;
};

// "ZelSign %s <%s>\r\n%s\r\n\r\n%s": version, build stamp, notice, library description.
std::string VersionText();

}  // namespace ZelSign::Views
