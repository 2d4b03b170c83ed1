/*
 * Runs a signing session without any screen of its own: it loads the usable certificates, keeps
 * the selection, signs one file and can hand the work to an elevated instance. RefreshCertificates
 * fills the list that Select and Sign index into, so it comes first. Paths and options come from
 * the configuration, and whatever is missing is asked through ISigningDialogs. Errors in signing
 * are logged here and raised again for the caller to show.
 */
#include "sign/ZelSign.Signing.h"

#include <unistd.h>
#include <sys/stat.h>

#include <openssl/crypto.h>

#include <filesystem>

#include "platform/core/Format.h"
#include "platform/core/Text.h"

namespace ZelSign {

namespace fs = std::filesystem;
using ZelXDK::SysUtils::EAbort;

TSigningSession::TSigningSession(ZelXDK::Configuration::TRConfiguration conf, ZelXDK::Logging::TRZelLogger log)
    : _conf(std::move(conf)), _log(std::move(log)) {}

void TSigningSession::RefreshCertificates() {
    const auto log = _log.CreateSubLogger("RefreshCertificates");
    // List and selection are cleared before the store is opened, so a store that cannot be read
    // leaves both empty.
    _certs.clear();
    _selected = -1;
    log.LogInformation("Aggiornamento elenco certificati...");
    const std::string uri = _conf.GetValue("Certs.Store.Path", DefaultStoreUri);
    log.LogDebug("Dispositivo: %s", uri);
    TCertificateStorage storage;
    storage.Open(uri);
    Views::TCertificateFilters filters;
    // Read outside the try below, so an exception here ends the refresh instead of skipping one
    // certificate.
    filters.RequireNotExportable = _conf.GetValue<bool>("Certs.RequireNotExportable", false, true);
    const auto& list = storage.Certificates();
    // The logged number is the position in the store, not in _certs. If #1 of three is refused, #0
    // and #2 end up at 0 and 1.
    for (std::size_t i = 0; i < list.size(); ++i) {
        try {
            auto rec = Views::TRCertificate::From(list[i]);
            const std::string caption = Views::DescribeCertificate(rec);
            log.LogDebug("--- #%d %s ---", static_cast<int>(i), caption);
            log.LogDebug("Subject: %s", rec.CertSubject);
            log.LogDebug("Issuer : %s", rec.CertIssuer);
            log.LogDebug("Serial : %s", rec.CertSerial);
            // Read for every certificate: a bad value fails each one it reaches.
            filters.RequireNoRepudiation = _conf.GetValue<bool>("Certs.RequireNoRepudiation", true, true);
            Views::CheckCertificate(rec, filters);
            _certs.push_back(std::move(rec));
        } catch (const std::exception&) {
            log.LogWarning(std::current_exception(), "Ignorando #%d", static_cast<int>(i));
        }
    }
    std::string remembered;
    // The remembered value is a caption, because positions change with the store's content.
    // Without a match nothing is selected; with equal captions the last one wins. _selected is set
    // directly, so the setting is not written again.
    if (_conf.TryGetValue<std::string>("UI.SelectedCertificate", remembered)) {
        for (std::size_t i = 0; i < _certs.size(); ++i)
            if (zel::SameText(Views::DescribeCertificate(_certs[i]), remembered)) _selected = static_cast<int>(i);
    }
}

// Read again at each call, so the check after unlocking follows the current settings.
Views::TCertificateFilters TSigningSession::Filters() const {
    Views::TCertificateFilters f;
    f.RequireNotExportable = _conf.GetValue<bool>("Certs.RequireNotExportable", false, true);
    f.RequireNoRepudiation = _conf.GetValue<bool>("Certs.RequireNoRepudiation", true, true);
    return f;
}

std::vector<std::string> TSigningSession::Captions() const {
    std::vector<std::string> out;
    for (const auto& c : _certs) out.push_back(Views::DescribeCertificate(c));
    return out;
}

// An index out of range clears the selection but leaves the remembered caption alone.
void TSigningSession::Select(int index) {
    _selected = (index >= 0 && index < static_cast<int>(_certs.size())) ? index : -1;
    if (_selected >= 0) _conf.SetValue("UI.SelectedCertificate", Views::DescribeCertificate(_certs[_selected]));
}

TSignOutcome TSigningSession::Sign(ISigningDialogs& dialogs) {
    try {
        if (_selected < 0) throw EAbort("Nessun certificato selezionato");
        // Refers into _certs, so RefreshCertificates must not run while a dialog below is open.
        const auto& cert = _certs[_selected];
        _log.LogInformation("--- Firma avviata ---");
        _log.LogInformation("Certificato : %s", Views::DescribeCertificate(cert));
        _log.LogInformation("Soggetto    : %s", cert.CertSubject);
        _log.LogInformation("Emittente   : %s", cert.CertIssuer);
        _log.LogInformation("Seriale     : %s", cert.CertSerial);
        std::string input = _conf.GetValue("Sign.Input");
        std::string output = _conf.GetValue("Sign.Output");
        // Decided before the dialogs fill in the paths. One configured path is enough: with only
        // the output set, the input is still asked for, yet the result is SignedUnattended and no
        // folder is shown.
        const bool unattended = !input.empty() || !output.empty();
        if (input.empty()) {
            auto chosen = dialogs.OpenFile(input);
            if (!chosen) throw EAbort("Apertura file di origine annullata dall'utente.");
            input = *chosen;
        }
        if (!fs::exists(input)) throw ESigningError(zel::Format("File da firmare inesistente (%s).", {input}));
        _log.LogInformation("Input: %s", input);
        // "a.pdf" becomes "a.pdf.p7m", and the user is asked only if that file already exists.
        if (output.empty()) {
            output = input + ".p7m";
            if (fs::exists(output)) {
                auto chosen = dialogs.SaveFile(output);
                if (!chosen) throw EAbort("Salvataggio file firmato annullato dall'utente.");
                output = *chosen;
            }
        }
        _log.LogInformation("Output: %s", output);
        TStoreCertificate& store = *cert.Instance;
        // The destructor drops the key on each way out, exceptions and cancelling included.
        struct Relock {
            TStoreCertificate& c;
            ~Relock() { c.Lock(); }
        } relock{store};
        if (store.PasswordProtected) {
            std::string prompt = zel::Format("Password del certificato %s:", {Views::DescribeCertificate(cert)});
            // Only a wrong password asks again; cancelling or any other error leaves the loop.
            for (;;) {
                auto password = dialogs.AskPassword(prompt);
                if (!password) throw EAbort("Inserimento della password annullato dall'utente.");
                try {
                    store.Unlock(*password);
                    // Wiped with OPENSSL_cleanse because the compiler may drop an ordinary
                    // overwrite of a string about to be destroyed.
                    OPENSSL_cleanse(password->data(), password->size());
                    break;
                } catch (const EWrongPassword&) {
                    OPENSSL_cleanse(password->data(), password->size());
                    prompt = zel::Format("Password errata. Password del certificato %s:", {Views::DescribeCertificate(cert)});
                }
            }
            // What could not be checked before the file was opened.
            Views::CheckCertificate(Views::TRCertificate::From(cert.Instance), Filters());
        }
        SignCAdES(store, input, output);
        _log.LogInformation("Firma del file completata.");
        if (unattended) return TSignOutcome::SignedUnattended;
        dialogs.ShowInFolder(output);
        return TSignOutcome::Signed;
    } catch (const std::exception&) {
        _log.LogError(std::current_exception(), "Errore durante la firma");
        throw;
    }
}

namespace {
// A path the elevated instance may touch: absolute, in a folder of the user's own.
std::string UserOwned(const std::string& path) {
    // Made absolute because pkexec starts the program in another working directory. Normalising
    // removes ".." first, so "/home/u/x/../a.pdf" is judged by "/home/u", the folder the returned
    // path names.
    const fs::path abs = fs::absolute(path).lexically_normal();
    struct stat st {};
    const fs::path folder = abs.parent_path();
    // Compared with the real user id; a folder that cannot be examined is refused as well.
    if (::stat(folder.c_str(), &st) != 0 || st.st_uid != ::getuid())
        throw ESigningError(zel::Format("La cartella %s non appartiene all'utente: firma con diritti di amministratore "
                                        "rifiutata.",
                                        {folder.string()}));
    return abs.string();
}
}  // namespace

std::vector<std::string> TSigningSession::ElevatedArguments() const {
    std::vector<std::string> args;
    std::string v;
    if (_conf.TryGetValue<std::string>("Sign.Input", v)) args.insert(args.end(), {"--sign-input", UserOwned(v)});
    if (_conf.TryGetValue<std::string>("Sign.Output", v)) args.insert(args.end(), {"--sign-output", UserOwned(v)});
    // The machine store is named only when no store path is configured.
    if (!_conf.Has("Certs.Store.Path")) args.insert(args.end(), {"--certs-store-path", MachineStoreUri});
    return args;
}

// Raises when a path is refused or elevation is unavailable; returns false for an existing
// administrator, a declined overwrite, a failed start or a non-zero exit code.
bool TSigningSession::RestartElevated(IElevation& elevation, ISigningDialogs& dialogs) {
    if (elevation.IsAdmin()) return false;
    std::vector<std::string> args;
    try {
        // Built before the overwrite question, so the user is not asked about a path that will be
        // refused.
        args = ElevatedArguments();
    } catch (const std::exception&) {
        _log.LogError(std::current_exception(), "Riavvio come amministratore non possibile");
        throw;
    }
    std::string output = _conf.GetValue("Sign.Output");
    // Follows the default name used in Sign, so the question concerns the file the other instance
    // would write.
    if (output.empty() && _conf.Has("Sign.Input")) output = _conf.GetValue("Sign.Input") + ".p7m";
    if (!output.empty() && fs::exists(output) &&
        !dialogs.Confirm(zel::Format("Il file %s esiste già. Sovrascriverlo?", {output})))
        return false;
    auto code = elevation.RunElevated(args);
    if (!code) {
        _log.LogWarning("Fallimento della chiamata ShellExecute");
        return false;
    }
    // Zero is the program's code for "signed"; a dismissed pkexec prompt gives a non-zero code and
    // so false.
    return *code == 0;
}

}  // namespace ZelSign
