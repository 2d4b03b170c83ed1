#pragma once
// Free routines used throughout the main program: the checks and normalisation
// of the Italian tax code and VAT number, the shortcuts that hand an address to
// the system (web page, new mail message, online look-ups), small file queries,
// and the database server's attachments and build number.
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "app/core/U_ZelFunctionBase.h"
#include "platform/os/Registry.h"
#include "platform/os/ShellOpen.h"

namespace zel::db {
class Connection;
}

namespace zelvora {

// ---- Tax identifiers ---------------------------------------------------------

// The Italian personal tax code: "" is valid; otherwise 16 letters and digits
// (any case) whose 16th character is the check letter. A failure shows its own
// warning through `avviso` and gives false.
bool ControllaCodiceFiscale(std::string_view codice, const CAvviso& avviso = {});

// The VAT number for output: an 11-character number beginning with a digit gets
// "IT  " in front; "IT..." keeps its last 11 characters behind "IT  "; anything
// else is trimmed and cut to 15 characters. No messages.
std::string NormalizzaPartitaIva(std::string_view piva);

// Check digit of an 11-digit Italian VAT number. Wrong length or check digit:
// the message dialog ("Attenzione !") and false. A non-digit among the first ten
// characters raises zel::ConvertError.
bool VerificaCifraPartitaIva(std::string_view piva, const CMessaggio& messaggio = {});

// NormalizzaPartitaIva with the check-digit test and its messages; a failed test
// never changes the result.
std::string ControllaPartitaIva(std::string_view piva, const CMessaggio& messaggio = {});

// "A"-"Z", "a"-"z"; any code above 255 is false.
bool CarattereAlfabetico(char32_t c);
bool CarattereAlfabeticoAnsi(char c);
// "0"-"9"; any code above 255 is false.
bool CarattereNumerico(char32_t c);

// ---- Handing addresses to the system ------------------------------------------

struct TShell {
    // Whether the computer is on a network; empty: ConnessoAInternet().
    std::function<bool()> Connesso;
    // How the argument vector is started; empty: the platform's launcher.
    zel::os::ShellLauncher Lanciatore;
    // The message dialog (refusals and the missing connection).
    CMessaggio Messaggio;
    // The online services (configuration values; the paths and keys are fixed).
    std::string SitoElencoTelefonico = "https://www.paginebianche.it";
    std::string SitoVerificaPartitaIva = "https://telematici.agenziaentrate.gov.it";
};

// True when an interface other than the loopback is up and has an address.
bool ConnessoAInternet();

// Opens a web address or a document through the system's allow-list (http,
// https, mailto and document types only). "" does nothing; without a connection,
// or when the address is refused, the message dialog says why.
void ApriUrl(const std::string& indirizzo, const TShell& shell = {});

// Percent-encoding of a mailto: component (RFC 6068): everything but the
// unreserved characters (and "@" when `chiocciola`) is encoded as UTF-8 bytes.
std::string CodificaMailto(std::string_view testo, bool chiocciola = false);

// Opens a new message in the default mail program. Only when the address holds
// an "@"; every part is percent-encoded, so no part can add headers or
// recipients. The attachment is named only when the file exists.
void InviaMailClient(const std::string& indirizzo, const std::string& oggetto, const std::string& corpo,
                     const std::string& allegato, const TShell& shell = {});

// The online telephone directory's search for the number (blanks, brackets,
// dots, dashes and slashes removed).
void CercaTelefonoWeb(const std::string& numero, const TShell& shell = {});
// The tax agency's VAT-number check for the number.
void VerificaPartitaIvaWeb(const std::string& piva, const TShell& shell = {});

// ---- Files ----------------------------------------------------------------------

// False when the file does not exist; true when it cannot be opened or another
// open file holds a lock on it. A file this user may only read counts as free.
bool FileInUso(const std::string& percorso);
// Tests FileInUso at most tentativi + 1 times, pausing `secondi` after every test
// that finds the file in use. `pausa` empty: the calling thread sleeps.
void AttendiFileLibero(const std::string& percorso, int secondi, int tentativi,
                       const std::function<void(std::chrono::seconds)>& pausa = {});
// Size in bytes, whole also above 4 GB (backup archives get there); -1 when
// there is no such file.
std::int64_t DimensioneFile(const std::string& percorso);
// True when the database client library of this machine can be loaded.
bool FirebirdInstallato();
// The system's folder of shared libraries (where drivers such as a smart card's are
// installed), with its trailing '/': the folder of the C library the program runs with.
std::string CartellaDiSistema();
// A value of the user's registry stand-in: "" when the key does not exist; a
// missing value raises zel::SysUtils::Exception ("Impossibile leggere la chiave
// di registro").
zel::os::RegistryValue LeggiRegistro(const zel::os::Registry& registro, const std::string& chiave,
                                     const std::string& nome);

// ---- Database server ---------------------------------------------------------------

// The other users attached to the database of `dati` besides this program (0 when
// it is closed). An error shows "Errore nel leggere gli utenti connessi" and the
// error's text in the warning box and counts as 0.
int NumeroUtentiConnessi(zel::db::Connection& dati, const CAvviso& avviso = {});
// The build number of a server version text ("LI-V3.0.11.33637 Firebird 3.0" gives
// 33637). Raises zel::ConvertError when there is none.
int BuildDaVersione(std::string_view versione);
// BuildDaVersione of what `versioneServer` reports; an error shows "Errore nel
// leggere la versione di firebird" and the error's text and gives 0.
int LeggiBuildFirebird(const std::function<std::string()>& versioneServer, const CAvviso& avviso = {});
// 4731 "1.5", 12855 "2.0", any other build its decimal text.
std::string BuildFirebirdToStr(int build);
// "1.5" 4731, "2.0" 12855, else the text read as an integer (zel::ConvertError).
int StrToBuildFirebird(std::string_view testo);

// The nation names offered beside the languages, in order.
const std::vector<std::string>& NomiNazioni();
// One entry per user-interface language, in order: the language's name, value
// (and flag image) its position.
std::vector<TVoce> CaricaLingue(const std::vector<std::string>& lingue);
// As many entries as there are languages, named after the nations of the table.
std::vector<TVoce> CaricaNazioni(std::size_t numeroLingue);

}  // namespace zelvora
