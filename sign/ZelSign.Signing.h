#pragma once
// The signing window's rules, without a screen: the certificate list, the
// selection remembered in the settings, signing one file, and the restart
// with administrator rights that reaches the machine's store.
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "libs/foundation/core/ZelXDK.Logging.h"
#include "libs/foundation/hosting/ZelXDK.Configuration.h"
#include "sign/ZelSign.Views.SigningView.Internals.h"

namespace ZelSign {

inline constexpr const char* DefaultStoreUri = "system://currentuser@localhost/?store=MY&readonly=1";
inline constexpr const char* MachineStoreUri = "system://localmachine@localhost/?store=MY&readonly=1";

// What the window asks the user.
class ISigningDialogs {
public:
    virtual ~ISigningDialogs() = default;
    // "Seleziona il file da firmare"; nothing when cancelled.
    virtual std::optional<std::string> OpenFile(const std::string& preset) = 0;
    // "Salva file firmato", preset with a name and its folder; asks itself before
    // overwriting; nothing when cancelled.
    virtual std::optional<std::string> SaveFile(const std::string& presetName) = 0;
    virtual bool Confirm(const std::string& text) = 0;
    // The password of a protected certificate file (masked); nothing when cancelled.
    virtual std::optional<std::string> AskPassword(const std::string& prompt) = 0;
    // Shows the signed file in the desktop's file manager.
    virtual void ShowInFolder(const std::string& path) = 0;
};

// Administrator rights: whether we have them, and a second instance started with them.
class IElevation {
public:
    virtual ~IElevation() = default;
    virtual bool IsAdmin() = 0;
    // Starts the program with rights and waits for it; its exit code, or nothing
    // when it could not be started.
    virtual std::optional<int> RunElevated(const std::vector<std::string>& args) = 0;
};

enum class TSignOutcome { Signed, SignedUnattended };

class TSigningSession {
public:
    TSigningSession(ZelXDK::Configuration::TRConfiguration conf, ZelXDK::Logging::TRZelLogger log);

    // Reloads the list from the configured store; unusable certificates are
    // skipped with a warning; the remembered one is selected again.
    void RefreshCertificates();
    const std::vector<Views::TRCertificate>& Certificates() const { return _certs; }
    std::vector<std::string> Captions() const;
    int Selected() const { return _selected; }
    // Selecting a line remembers it in the settings ("UI.SelectedCertificate").
    void Select(int index);

    // Signs with the selected certificate. A protected certificate's password is
    // asked right before signing (again after a wrong one) and forgotten after
    // it. An abort (EAbort) means the user cancelled; any other exception is an
    // error to show.
    TSignOutcome Sign(ISigningDialogs& dialogs);
    // False when nothing was started (already administrator, refused, failed).
    // True when the elevated instance signed.
    bool RestartElevated(IElevation& elevation, ISigningDialogs& dialogs);
    // The arguments an elevated instance gets.
    std::vector<std::string> ElevatedArguments() const;

private:
    Views::TCertificateFilters Filters() const;
    ZelXDK::Configuration::TRConfiguration _conf;
    ZelXDK::Logging::TRZelLogger _log;
    std::vector<Views::TRCertificate> _certs;
    int _selected = -1;
};

}  // namespace ZelSign
