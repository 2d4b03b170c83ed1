/*
 * Free routines that keep no changing state between calls. Most problems are told through a
 * message callback given by the caller, while the return value carries the result; some malformed
 * input raises an exception instead. The checking form of the VAT routines relies on
 * VerificaCifraPartitaIva, the web look-ups build an address and pass it to ApriUrl,
 * AttendiFileLibero polls FileInUso, and LeggiBuildFirebird wraps BuildDaVersione.
 */
#include "app/core/U_GlobaliAziendaRoutine.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <thread>

#include "app/core/U_FunzioniFile.h"
#include "platform/core/Errors.h"
#include "platform/core/SysUtils.h"
#include "platform/core/Text.h"
#include "platform/db/Connection.h"
#include "platform/os/OsError.h"

namespace zelvora {

namespace {

constexpr const char* Attenzione = "Attenzione !";

// Characters of a UTF-8 text (continuation bytes are not counted).
std::size_t Caratteri(std::string_view s) {
    std::size_t n = 0;
    // The bytes of "è" are C3 A8: C3 counts, A8 has the continuation pattern 10xxxxxx and does
    // not, which makes one character.
    for (unsigned char c : s)
        n += (c & 0xC0) != 0x80;
    return n;
}

bool Cifra(char c) { return c >= '0' && c <= '9'; }

}  // namespace

// ---- Tax identifiers ---------------------------------------------------------

bool ControllaCodiceFiscale(std::string_view codice, const CAvviso& avviso) {
    if (codice.empty())
        return true;
    // Counted in characters, not bytes: fifteen letters and one "È" pass here and get the more
    // fitting message about invalid characters below.
    if (Caratteri(codice) != 16) {
        Avvisa(avviso,
               "La lunghezza del codice fiscale non è corretta: il codice fiscale dovrebbe essere lungo esattamente "
               "16 caratteri.");
        return false;
    }
    const std::string cf = zel::UpperCase(codice);
    // Once this loop is through, every byte is an ASCII letter or digit, which the table look-ups
    // below need to stay within 0..25.
    for (char c : cf) {
        if (!Cifra(c) && !(c >= 'A' && c <= 'Z')) {
            Avvisa(avviso,
                   "Il codice fiscale contiene dei caratteri non validi: i soli caratteri validi sono le lettere e le "
                   "cifre.");
            return false;
        }
    }
    // Odd positions (1, 3, ... 15) through the table; digits count as A..J.
    static constexpr int Dispari[26] = {1,  0,  5,  7,  9,  13, 15, 17, 19, 21, 2,  4,  18,
                                        20, 11, 3,  6,  8,  12, 14, 16, 10, 22, 25, 24, 23};
    int somma = 0;
    // `i` starts at 0, so an even `i` is an odd position of the code.
    for (int i = 0; i < 15; ++i) {
        const char c = cf[i];
        const int v = Cifra(c) ? c - '0' : c - 'A';
        somma += (i % 2 == 0) ? Dispari[v] : v;
    }
    // The sum modulo 26 picks the letter. Fifteen "A" give 8 odd positions worth 1 and 7 even ones
    // worth 0: 8, so the sixteenth must be "I".
    if (cf[15] != static_cast<char>('A' + somma % 26)) {
        Avvisa(avviso, "Il codice fiscale non è corretto: il codice di controllo non corrisponde.");
        return false;
    }
    return true;
}

std::string NormalizzaPartitaIva(std::string_view piva) {
    const std::string t = zel::Trim(piva);
    // Also guards the front() below: a text that is not blank has a first character.
    if (t.empty())
        return {};
    // Comes before the "IT" test, so the 11-character "IT123456789" is returned as it is.
    if (t.size() == 11)
        return Cifra(piva.front()) ? "IT  " + t : std::string(piva);
    // "IT12345678901" becomes "IT  12345678901". Applied again to that result, the last 11
    // characters are the same and nothing changes.
    if (zel::UpperCase(t).starts_with("IT"))
        return "IT  " + zel::Trim(piva.size() > 11 ? piva.substr(piva.size() - 11) : piva);
    return t.size() > 15 ? t.substr(0, 15) : t;
}

bool VerificaCifraPartitaIva(std::string_view piva, const CMessaggio& messaggio) {
    const std::string t = zel::Trim(piva);
    const std::string errore = "La partita iva " + std::string(piva) + " inserita non è corretta !";
    if (t.size() != 11) {
        Messaggio(messaggio, Attenzione, errore);
        return false;
    }
    // The Luhn sum: digits at even `i` count as they are, the others doubled, less 9 when the
    // double has two digits (8 gives 16, then 7).
    int somma = 0;
    for (int i = 0; i < 10; ++i) {
        // Covers the first ten characters only; a non-digit in eleventh place just fails the
        // comparison at the end and gives the message.
        if (!Cifra(t[i]))
            throw zel::ConvertError("'" + t.substr(0, 10) + "' non è un numero valido");
        const int d = t[i] - '0';
        if (i % 2 == 0) {
            somma += d;
        } else {
            const int doppio = 2 * d;
            somma += doppio > 9 ? doppio - 9 : doppio;
        }
    }
    // The outer modulo turns 10 into 0 when the sum ends in 0. For "1234567890" the sum is 25 + 22
    // = 47, so the check digit is 3.
    const int controllo = (10 - somma % 10) % 10;
    if (t[10] == static_cast<char>('0' + controllo))
        return true;
    Messaggio(messaggio, Attenzione, errore);
    return false;
}

std::string ControllaPartitaIva(std::string_view piva, const CMessaggio& messaggio) {
    const std::string t = zel::Trim(piva);
    if (t.empty())
        return {};
    if (t.size() == 11) {
        if (!Cifra(piva.front()))
            return std::string(piva);
        // Called for its message: the returned false is ignored, but the ConvertError for a
        // non-digit passes through to the caller.
        VerificaCifraPartitaIva(piva, messaggio);
        return "IT  " + t;
    }
    if (zel::UpperCase(t).starts_with("IT")) {
        // The digits are cut out first because the check accepts exactly 11 characters; a shorter
        // number behind "IT" therefore brings up the message.
        const std::string numero = zel::Trim(piva.size() > 11 ? piva.substr(piva.size() - 11) : piva);
        VerificaCifraPartitaIva(numero, messaggio);
        return "IT  " + numero;
    }
    // Only a text that starts with a digit is warned about here; one with another country's
    // letters, such as "FR12345678901", passes without a message.
    if (Cifra(t.front()))
        Messaggio(messaggio, Attenzione, "La partita iva inserita non è corretta !");
    return t;
}

bool CarattereAlfabetico(char32_t c) { return (c >= U'A' && c <= U'Z') || (c >= U'a' && c <= U'z'); }
bool CarattereAlfabeticoAnsi(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool CarattereNumerico(char32_t c) { return c >= U'0' && c <= U'9'; }

// ---- Handing addresses to the system ------------------------------------------

bool ConnessoAInternet() {
    // Looks only at the local interfaces and sends nothing, so a network without a way out to the
    // internet also counts as connected.
    ifaddrs* lista = nullptr;
    if (getifaddrs(&lista) != 0)
        return false;
    bool connesso = false;
    for (ifaddrs* i = lista; i && !connesso; i = i->ifa_next) {
        // An interface may be listed without an address, so the pointer is tested before the
        // family is read.
        if (!i->ifa_addr || (i->ifa_flags & IFF_LOOPBACK) || !(i->ifa_flags & IFF_UP))
            continue;
        const int famiglia = i->ifa_addr->sa_family;
        connesso = famiglia == AF_INET || famiglia == AF_INET6;
    }
    // The loop stops through its condition, not with a return, so the list is released on every
    // path.
    freeifaddrs(lista);
    return connesso;
}

void ApriUrl(const std::string& indirizzo, const TShell& shell) {
    if (indirizzo.empty())
        return;
    // The connection is required for whatever is opened, documents included.
    const bool connesso = shell.Connesso ? shell.Connesso() : ConnessoAInternet();
    if (!connesso) {
        Messaggio(shell.Messaggio, Attenzione, "Connettersi ad internet prima di effettuare questa operazione !");
        return;
    }
    try {
        // Only OsError becomes a message; other exceptions reach the caller.
        zel::os::OpenWithSystem(indirizzo, shell.Lanciatore);
    } catch (const zel::os::OsError& e) {
        Messaggio(shell.Messaggio, Attenzione, e.what());
    }
}

std::string CodificaMailto(std::string_view testo, bool chiocciola) {
    static constexpr char Hex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(testo.size());
    // Unsigned, because the shift below must give an index of 0..15 also for bytes above 127: "è"
    // becomes "%C3%A8".
    for (unsigned char c : testo) {
        const bool libero = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                            c == '-' || c == '.' || c == '_' || c == '~' || (chiocciola && c == '@');
        if (libero) {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += Hex[c >> 4];
            out += Hex[c & 15];
        }
    }
    return out;
}

void InviaMailClient(const std::string& indirizzo, const std::string& oggetto, const std::string& corpo,
                     const std::string& allegato, const TShell& shell) {
    // Gives up without a message, unlike a refusal by the system below.
    if (indirizzo.empty() || indirizzo.find('@') == std::string::npos)
        return;
    // An empty subject or body goes out as one blank, "%20". Only the address keeps its "@"
    // readable.
    std::string url = "mailto:" + CodificaMailto(indirizzo, true) +
                      "?subject=" + CodificaMailto(oggetto.empty() ? " " : oggetto) +
                      "&Body=" + CodificaMailto(corpo.empty() ? " " : corpo);
    // With the error code, a path that cannot be examined just leaves the attachment out and the
    // message still opens.
    std::error_code ec;
    if (!allegato.empty() && std::filesystem::is_regular_file(allegato, ec))
        url += "&file=" + CodificaMailto("\"" + allegato + "\"");
    try {
        // Goes straight to the system, not through ApriUrl, so a message can be written without a
        // connection.
        zel::os::OpenWithSystem(url, shell.Lanciatore);
    } catch (const zel::os::OsError& e) {
        Messaggio(shell.Messaggio, Attenzione, e.what());
    }
}

void CercaTelefonoWeb(const std::string& numero, const TShell& shell) {
    std::string pulito;
    // A leading "+" is kept and encoded later: "+39 011/12" becomes "+3901112", then "%2B3901112".
    for (char c : numero)
        if (std::string_view("(). -/\\").find(c) == std::string_view::npos)
            pulito += c;
    ApriUrl(shell.SitoElencoTelefonico + "/ricerca/telefono-" + CodificaMailto(pulito) + "?", shell);
}

void VerificaPartitaIvaWeb(const std::string& piva, const TShell& shell) {
    if (piva.empty())
        return;
    const std::string t = zel::Trim(piva);
    // For "IT  12345678901" the copy drops the country letters and Trim the blanks, which leaves
    // the eleven digits.
    const std::string numero = t.size() == 11 ? piva : zel::Trim(zel::Copy(piva, 3, 15));
    ApriUrl(shell.SitoVerificaPartitaIva + "/VerificaPIVA/VerificaPiva.do?piva=" + CodificaMailto(numero), shell);
}

// ---- Files ----------------------------------------------------------------------

bool FileInUso(const std::string& percorso) {
    struct stat st {};
    if (::stat(percorso.c_str(), &st) != 0)
        return false;
    int fd = ::open(percorso.c_str(), O_RDWR | O_CLOEXEC);
    // A file this user may only read (the database server writes backups as its
    // own user) is not in use for that: only another holder's lock says so.
    if (fd < 0 && (errno == EACCES || errno == EPERM || errno == EROFS))
        fd = ::open(percorso.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return true;
    // LOCK_NB answers at once instead of waiting, and an exclusive request clashes with shared and
    // exclusive locks alike. These locks are advisory: a program that merely has the file open,
    // without flock, does not make it busy.
    const bool libero = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
    ::close(fd);  // also drops our lock
    return !libero;
}

void AttendiFileLibero(const std::string& percorso, int secondi, int tentativi,
                       const std::function<void(std::chrono::seconds)>& pausa) {
    // Ends the same way whether the file became free or the attempts ran out, so a caller that
    // must know tests FileInUso again. With `tentativi` 3 there are up to four tests, and a pause
    // follows the last one too.
    for (int prova = 0; prova <= tentativi; ++prova) {
        if (!FileInUso(percorso))
            return;
        // A negative pause counts as none.
        const std::chrono::seconds attesa(secondi < 0 ? 0 : secondi);
        if (pausa)
            pausa(attesa);
        else
            std::this_thread::sleep_for(attesa);
    }
}

std::int64_t DimensioneFile(const std::string& percorso) {
    struct stat st {};
    if (::stat(percorso.c_str(), &st) != 0)
        return -1;
    return static_cast<std::int64_t>(st.st_size);
}

bool FirebirdInstallato() { return DllPresente("libfbclient.so.2"); }

std::string CartellaDiSistema() {
    Dl_info info{};
    // dladdr tells which loaded library holds getpid, hence where the C library lies:
    // "/usr/lib64/libc.so.6" gives "/usr/lib64/". When it finds nothing, or a name without a
    // folder, the fixed path below is used.
    if (::dladdr(reinterpret_cast<void*>(&::getpid), &info) != 0 && info.dli_fname && *info.dli_fname) {
        const std::filesystem::path cartella = std::filesystem::path(info.dli_fname).parent_path();
        if (!cartella.empty()) return cartella.string() + "/";
    }
    return "/usr/lib/";
}

zel::os::RegistryValue LeggiRegistro(const zel::os::Registry& registro, const std::string& chiave,
                                     const std::string& nome) {
    if (!registro.KeyExists(chiave))
        return std::string{};
    auto valore = registro.ReadValue(chiave, nome);
    if (!valore)
        throw zel::SysUtils::Exception("Impossibile leggere la chiave di registro " + chiave + "\\" + nome);
    return *valore;
}

// ---- Database server ---------------------------------------------------------------

int NumeroUtentiConnessi(zel::db::Connection& dati, const CAvviso& avviso) {
    if (!dati.IsOpen())
        return 0;
    try {
        // The count includes this connection: 3 attachments mean 2 others.
        return dati.AttachmentCount() - 1;
    } catch (const std::exception& e) {
        Avvisa(avviso, std::string("Errore nel leggere gli utenti connessi") + "\n" + e.what());
        return 0;
    }
}

int BuildDaVersione(std::string_view versione) {
    std::size_t pos = 0;
    // Each round moves just past the next dot. In "LI-V3.0.11.33637 Firebird 3.0" the third one
    // leaves "33637 Firebird 3.0".
    for (int punti = 0; punti < 3; ++punti) {
        pos = versione.find('.', pos);
        if (pos == std::string_view::npos)
            throw zel::ConvertError("Versione del server non riconosciuta: " + std::string(versione));
        ++pos;
    }
    std::string_view resto = versione.substr(pos);
    // Cuts at the first blank; without one the whole rest is kept, since find then gives npos.
    resto = resto.substr(0, resto.find(' '));
    return zel::StrToInt(resto);
}

int LeggiBuildFirebird(const std::function<std::string()>& versioneServer, const CAvviso& avviso) {
    try {
        // Thrown inside the try, so a missing callback ends like a failing server: a warning and
        // 0, which callers must read as unknown.
        if (!versioneServer)
            throw zel::ConvertError("versione del server non disponibile");
        return BuildDaVersione(versioneServer());
    } catch (const std::exception& e) {
        Avvisa(avviso, std::string("Errore nel leggere la versione di firebird") + "\n" + e.what());
        return 0;
    }
}

std::string BuildFirebirdToStr(int build) {
    // These pairs must match those in StrToBuildFirebird, so that a build turned into text and
    // read back stays the same.
    if (build == 4731)
        return "1.5";
    if (build == 12855)
        return "2.0";
    return std::to_string(build);
}

int StrToBuildFirebird(std::string_view testo) {
    if (testo == "1.5")
        return 4731;
    if (testo == "2.0")
        return 12855;
    return zel::StrToInt(testo);
}

const std::vector<std::string>& NomiNazioni() {
    // Built once, at the first call, so the returned reference stays valid between calls.
    // CaricaNazioni hands out positions in this list as values: inserting or reordering names
    // changes what a value means.
    static const std::vector<std::string> nomi = {"Italia", "United Kingdom", "France",     "Deutschland",
                                                  "Portugal", "España",         "România",    "Russia",
                                                  "Greece",  "Montenegro",     "Hrvatska",   "Albania"};
    return nomi;
}

std::vector<TVoce> CaricaLingue(const std::vector<std::string>& lingue) {
    std::vector<TVoce> voci;
    // The value is the position in `lingue`, so it holds only while that order stays the same.
    for (std::size_t i = 0; i < lingue.size(); ++i)
        voci.push_back({lingue[i], static_cast<int>(i)});
    return voci;
}

std::vector<TVoce> CaricaNazioni(std::size_t numeroLingue) {
    const auto& nomi = NomiNazioni();
    std::vector<TVoce> voci;
    // Bounded by the table as well: 15 languages still give 12 entries, 3 languages give the first
    // 3.
    for (std::size_t i = 0; i < numeroLingue && i < nomi.size(); ++i)
        voci.push_back({nomi[i], static_cast<int>(i)});
    return voci;
}

}  // namespace zelvora
