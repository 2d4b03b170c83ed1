/*
 * Checks a workstation for data-protection matters, one step at a time: system, password, screen
 * lock, antivirus, firewall, backup, disk encryption and information notice. EntraPagina sets the
 * first step of a page and starts a timer; Esegui carries out the step held in s_.Passo, writes
 * verdicts, texts and button flags into s_, and either arms the timer for the next step or stops
 * until the user or a new page moves on. Questions about the computer go through ISistemaGdpr,
 * implemented here for Linux, so the sequence itself does not depend on the platform.
 */
#include "app/core/U_Gdpr.h"

#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <filesystem>

#include "platform/ini/IniFile.h"
#include <fstream>
#include <stdexcept>
#include <system_error>

namespace fs = std::filesystem;

namespace zelvora {

// The standard text that antivirus programs report on purpose as a test. It must stay exact to the
// character, or it is no longer recognised; the doubled backslash is a single one in the string.
const char* const RigaEicar = "X5O!P%@AP[4\\PZX54(P^)7CC)7}$EICAR-STANDARD-ANTIVIRUS-TEST-FILE!$H+H*";

namespace {

// Looks in fixed folders instead of PATH, because an ordinary user's PATH may leave out the sbin
// folders where daemons are installed.
bool InPath(const char* nome) {
    for (const char* d : {"/usr/bin/", "/usr/sbin/", "/bin/", "/sbin/", "/usr/local/bin/"})
        if (::access((std::string(d) + nome).c_str(), X_OK) == 0) return true;
    return false;
}

// Holds no state: each call reads the system again, so a repeated check sees what has changed
// meanwhile. In its own file and environment checks, what cannot be found out becomes a plain
// negative answer, not an exception.
class TSistemaLinux : public ISistemaGdpr {
public:
    std::string NomeSistema() override { return zel::os::OperatingSystemName(); }
    // Answers Ok or Attenzione only, never Ko.
    TVerdetto VerdettoSistema() override {
        // A release the distribution still names; its support window is for the operator to judge.
        return Campo("VERSION_ID").empty() ? TVerdetto::Attenzione : TVerdetto::Ok;
    }
    bool AccountSenzaPassword() override {
        // /etc/shadow is readable only by the administrator: unknown counts as having one.
        std::ifstream in("/etc/shadow");
        const char* utente = ::getenv("USER");
        if (!in || !utente) return false;
        for (std::string r; std::getline(in, r);)
            if (r.rfind(std::string(utente) + ":", 0) == 0) {
                // The password is the second field, so it is empty when the second colon directly
                // follows the first: in "utente::" they stand at 6 and 7. The colon added to the
                // name in the match above keeps a longer name with the same beginning from
                // matching.
                const auto a = r.find(':'), b = r.find(':', a + 1);
                return b == a + 1;
            }
        return false;
    }
    bool BloccoSchermoAttivo() override {
        // The desktop's lock setting, when a desktop session keeps one.
        const char* home = ::getenv("HOME");
        if (!home) return false;
        std::ifstream in(std::string(home) + "/.config/kscreenlockerrc");
        // The whole line must be equal, without blanks around "=". A missing file yields no lines
        // and so counts as no lock.
        for (std::string r; std::getline(in, r);)
            if (r == "Autolock=true") return true;
        return false;
    }
    // Finds installed ClamAV programs, not whether one is running; Esegui therefore answers their
    // presence with Attenzione and leaves Ok to the file test.
    bool AntivirusPresente() override { return InPath("clamd") || InPath("clamscan") || InPath("clamdscan"); }
    zel::os::FirewallStatus StatoFirewall() override { return zel::os::ReadFirewallStatus(); }
    bool SuDiscoCifrato(const std::string& file) override {
        struct stat st{};
        if (::stat(file.c_str(), &st) != 0) return false;
        // A device-mapper volume whose target is dm-crypt names itself CRYPT-.
        const std::string base = "/sys/dev/block/" + std::to_string(major(st.st_dev)) + ":" + std::to_string(minor(st.st_dev));
        // For a file on device 253:0 this opens /sys/dev/block/253:0/dm/uuid. An ordinary
        // partition has no such file, so u stays empty and the answer is false.
        std::ifstream uuid(base + "/dm/uuid");
        std::string u;
        std::getline(uuid, u);
        return u.rfind("CRYPT-", 0) == 0;
    }
    bool AttivaBloccoSchermo() override {
        // Only the desktop whose setting the check reads; any other is set by hand.
        const char* desktop = ::getenv("XDG_CURRENT_DESKTOP");
        const char* home = ::getenv("HOME");
        // The variable may list several names separated by colons, hence a search and not a
        // comparison.
        if (!desktop || std::string(desktop).find("KDE") == std::string::npos || !home || !*home) return false;
        try {
            const fs::path cartella = fs::path(home) / ".config";
            fs::create_directories(cartella);
            zel::ini::TIniFile ini((cartella / "kscreenlockerrc").string());
            ini.WriteString("Daemon", "Autolock", "true");
            ini.WriteString("Daemon", "LockOnResume", "true");
            ini.UpdateFile();
        } catch (const std::exception&) {
            return false;
        }
        // Success is judged by reading the file back with the same check the sequence uses, so
        // true means that step 3 will find the lock active.
        return BloccoSchermoAttivo();
    }
    // Returns the command to start, or an empty list when there is none; step 41 of Esegui offers
    // its button only for a non-empty list.
    std::vector<std::string> StrumentoCifratura() override {
        // The desktop's disk utility formats a volume with encryption; it asks for everything itself.
        if (::access("/usr/bin/gnome-disks", X_OK) == 0) return {"/usr/bin/gnome-disks"};
        return {};
    }

private:
    static std::string Campo(const std::string& chiave) {
        std::ifstream in("/etc/os-release");
        // The "=" belongs to the match, so asking for VERSION does not find VERSION_ID. One pair
        // of surrounding quotes is removed, and a missing key or file gives "".
        for (std::string r; std::getline(in, r);)
            if (r.rfind(chiave + "=", 0) == 0) {
                std::string v = r.substr(chiave.size() + 1);
                if (v.size() >= 2 && v.front() == '"' && v.back() == '"') v = v.substr(1, v.size() - 2);
                return v;
            }
        return {};
    }
};

}  // namespace

std::unique_ptr<ISistemaGdpr> SistemaGdprLocale() { return std::make_unique<TSistemaLinux>(); }

TVerificaGdpr::TVerificaGdpr(TAmbienteGdpr amb) : amb_(std::move(amb)) {
    // Checked once here because Esegui and EntraPagina use both without testing them. DbFile may
    // be left empty: step 41 tests it.
    if (!amb_.Sistema || !amb_.AvviaTimer) throw std::invalid_argument("TVerificaGdpr: sistema e timer richiesti");
}

// Tells the roles for which steps 31 and 41 only refer the user to the server instead of giving a
// verdict.
bool TVerificaGdpr::RuoloDiRete() const {
    switch (amb_.TipoLan) {
        case pcServerWan: case pcClient: case pcClientAdmin: case pcSrvDaConfigurare: case pcClientDaConfigurare:
            return true;
        default:
            return false;
    }
}

void TVerificaGdpr::EntraPagina(int pagina) {
    // First steps are spaced by ten to leave room for those that follow on the page, and the
    // timer's first argument is the page number. Page 1 clears all results, the others keep those
    // of earlier pages. fileTest_ is not part of s_ and survives even page 1.
    switch (pagina) {
        case 1:
            s_ = {};
            s_.Passo = 1;
            amb_.AvviaTimer(1, 1500);
            break;
        case 2: s_.Passo = 10; amb_.AvviaTimer(2, 1500); break;
        case 3: s_.Passo = 20; amb_.AvviaTimer(3, 1500); break;
        case 4: s_.Passo = 30; amb_.AvviaTimer(4, 100); break;
        case 5: s_.Passo = 40; amb_.AvviaTimer(5, 100); break;
        default: break;
    }
}

void TVerificaGdpr::Esegui() {
    ISistemaGdpr& sys = *amb_.Sistema;
    // One call does one step. Where a timer follows, Passo is set before it is started, so that
    // the tick finds the new step.
    switch (s_.Passo) {
        case 1:
            s_.NomeSistema = sys.NomeSistema();
            s_.Sistema = sys.VerdettoSistema();
            if (s_.Sistema == TVerdetto::Ko)
                s_.TestoSistema = "ATTENZIONE: il sistema operativo è obsoleto, non è possibile garantire la sicurezza dei dati contenuti!";
            s_.Passo = 2;
            amb_.AvviaTimer(1, 1000);
            break;
        case 2:
            if (sys.AccountSenzaPassword()) {
                s_.Password = TVerdetto::Ko;
                s_.TestoPassword = "Verificare che all'accesso al sistema venga richiesta una password, altrimenti impostarla "
                                   "dalle impostazioni degli utenti (attenzione a non scordare la password!).";
            } else {
                s_.Password = TVerdetto::Ok;
            }
            s_.Passo = 3;
            amb_.AvviaTimer(1, 1000);
            break;
        case 3:
            // When the lock is active the page is finished and no timer starts; step 10 is also
            // where page 2 begins. Otherwise Passo stays 3, and another call repeats the check.
            if (sys.BloccoSchermoAttivo()) {
                s_.Blocco = TVerdetto::Ok;
                s_.Passo = 10;
            } else {
                s_.Blocco = TVerdetto::Attenzione;
                s_.PulsanteBlocco = true;
                s_.TestoBlocco = "Attivare il blocco dello schermo con la richiesta di password, puoi controllarlo dalle "
                                 "impostazioni del desktop alla voce Privacy / Blocco schermo.";
            }
            break;
        case 10:
            s_.Passo = 11;
            amb_.AvviaTimer(2, 1500);
            break;
        case 11:
            // No timer follows: the sequence waits for AntivirusVerificato and then TestAntivirus,
            // whichever verdict was given.
            s_.Antivirus = sys.AntivirusPresente() ? TVerdetto::Attenzione : TVerdetto::Ko;
            if (s_.Antivirus == TVerdetto::Ko) s_.TestoAntivirus = "Nessun antivirus installato su questo computer.";
            s_.PulsanteAntivirus = true;
            break;
        case 13:
            s_.PulsanteTest = false;
            s_.Passo = 14;
            s_.TestoAntivirus = "Attendiamo 30 secondi per vedere se l'antivirus si accorge della minaccia";
            // Step 14 judges by whether the file is still there, so the antivirus must be given
            // time to remove it.
            amb_.AvviaTimer(2, 30000);
            break;
        case 14: {
            std::error_code ec;
            // With ec, exists does not throw: a path that cannot be examined counts as gone.
            if (!fileTest_.empty() && fs::exists(fileTest_, ec)) {
                s_.Antivirus = TVerdetto::Ko;
                // If this throws, the verdict is already Ko but Passo stays 14, so another call
                // tries the removal again.
                fs::remove(fileTest_);  // a failure reaches the user
                s_.TestoAntivirus = "ATTENZIONE il file EicarTest non è stato eliminato verificare che l'antivirus sia in funzione !";
            } else {
                s_.Antivirus = TVerdetto::Ok;
                s_.TestoAntivirus = "l'antivirus ha correttamente bloccato il file di test";
            }
            s_.Passo = 20;
            break;
        }
        case 20: {
            std::error_code ec;
            // Covers a user who opens page 3 before step 14 has run, which would leave the test
            // file behind. Here a failure is ignored, so that the firewall check still takes
            // place.
            if (!fileTest_.empty()) fs::remove(fileTest_, ec);
            // What was found is said; a state that cannot be read is for the operator to look at.
            const zel::os::FirewallStatus f = sys.StatoFirewall();
            s_.Firewall = f.State == zel::os::FirewallStatus::Kind::Active     ? TVerdetto::Ok
                          : f.State == zel::os::FirewallStatus::Kind::Inactive ? TVerdetto::Ko
                                                                               : TVerdetto::Attenzione;
            s_.TestoFirewall = f.Text;
            s_.PulsanteFirewall = true;
            break;
        }
        // Reached through TestFirewall. The advice is added below the state found in step 20, with
        // a line break only when there was a text.
        case 21:
            s_.PulsanteFirewall = false;
            s_.TestoFirewall = s_.TestoFirewall + (s_.TestoFirewall.empty() ? "" : "\n") +
                               "L'esito del test deve essere valutato dall'operatore, se le porte sono tutte chiuse vuol dire "
                               "che il sistema è protetto, se ci sono delle porte aperte va valutato se vi è una ragione per "
                               "la quale la porta è aperta, altrimenti bisognerà chiuderla, ad ogni modo il test è parziale, "
                               "il test non copre tutte le porte, ma vi permetterà di comprendere se avete un firewall attivo.";
            break;
        case 30:
            s_.Passo = 31;
            amb_.AvviaTimer(4, 100);
            break;
        case 31:
            // A network role gets only a text; s_.Backup keeps the value it had.
            if (RuoloDiRete()) {
                s_.TestoBackup = "Il piano di backup va abilitato sull'Zelvora presente sul server.";
            } else if (amb_.PianoBackup) {
                s_.Backup = TVerdetto::Ok;
                s_.TestoBackup = "Il piano di backup automatico è abilitato, ricorda di eseguire settimanalmente anche un "
                                 "backup in una chiavetta usb.";
            } else {
                s_.Backup = TVerdetto::Attenzione;
                s_.TestoBackup = "Il piano di backup automatico non è abilitato, ricorda di impostarlo da servizi-backup "
                                 "archivi cliccando sulla linguetta giornaliero.";
            }
            break;
        case 40:
            s_.Passo = 41;
            amb_.AvviaTimer(5, 1500);
            break;
        case 41: {
            if (RuoloDiRete()) {
                s_.TestoCrittografia = "La crittografia va impostata nell'Zelvora server.";
                // Passo stays 41 and no timer starts, so network roles do not reach the texts of
                // step 50.
                break;  // the sequence stops here
            }
            bool cifrato = false;
            // Goes through folders 0 to 19 and stops at the first archive found on an encrypted
            // disk. Empty names and files that do not exist are passed over; if nothing is found
            // the verdict is Attenzione.
            for (int c = 0; c <= 19 && !cifrato; ++c) {
                const std::string f = amb_.DbFile ? amb_.DbFile(c) : std::string();
                std::error_code ec;
                if (!f.empty() && fs::exists(f, ec)) cifrato = sys.SuDiscoCifrato(f);
            }
            s_.Crittografia = cifrato ? TVerdetto::Ok : TVerdetto::Attenzione;
            s_.TestoCrittografia = cifrato ? "Gli archivi di Zelvora sono su un disco cifrato."
                                           : "Gli archivi di Zelvora non sono su un disco cifrato: per evitare data breach "
                                             "cifrare il disco (ad esempio con LUKS) e conservare la chiave di ripristino "
                                             "in un luogo sicuro.";
            // The tool is looked for only when the disk is not encrypted, and the warning about
            // losing the contents appears only together with the button.
            s_.PulsanteCifratura = !cifrato && !sys.StrumentoCifratura().empty();
            if (s_.PulsanteCifratura)
                s_.TestoCrittografia += " Il pulsante qui sotto apre lo strumento dei dischi del sistema: la cifratura di "
                                        "un'unità ne cancella il contenuto, prima fare un backup degli archivi.";
            s_.Passo = 50;
            amb_.AvviaTimer(5, 1500);
            break;
        }
        case 50:
            // The single workstation keeps no access log. No other role gets a line here:
            // nothing of this program switches a database access log on.
            if (amb_.TipoLan == pcSingolo) {
                s_.Registro = TVerdetto::Ok;
                s_.TestoRegistro = "Il log degli accessi al database nella versione Pc singolo non viene abilitato per non "
                                   "appesantire il funzionamento del programma.";
            }
            s_.TestoInformativa =
                "Informare i propri clienti, agenti, fornitori - se persone fisiche - sul trattamento dei loro dati personali e "
                "sensibili detenuti nel gestionale o in altre banche dati è importante ed obbligatorio. Si tenga presente che i "
                "dati raccolti per assolvere gli obblighi fiscali, servizi ed eventuali contenziosi sono necessari e pertinenti "
                "all'assolvimento dello scopo per cui vengono chiesti e perciò non è necessario chiedere alcun consenso. "
                "Diversamente se la vostra azienda esegue sui dati altre tipologie di trattamento (ad esempio cedendoli a terzi) "
                "l'informativa per ottenere un consenso informato  da parte del soggetto del quale si trattano i dati, è "
                "obbligatoria.";
            break;
        // Step 12 ends here: a late timer tick does nothing while the user has yet to start the
        // antivirus test.
        default:
            break;
    }
}

void TVerificaGdpr::AntivirusVerificato() {
    s_.PulsanteAntivirus = false;
    s_.PulsanteTest = true;
    s_.Passo = 12;
}

// The file is overwritten if it exists, and steps 14 and 20 delete it, so the path must be one
// whose contents may be lost.
void TVerificaGdpr::TestAntivirus(const std::string& file) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << RigaEicar << "\r\n";
    if (!out) throw std::runtime_error("Impossibile scrivere il file di test " + file);
    // Remembered only after the stream has been checked: when the exception is raised, neither the
    // path nor the step changes and no timer starts.
    fileTest_ = file;
    s_.Passo = 13;
    amb_.AvviaTimer(2, 1500);
}

void TVerificaGdpr::RipetiBloccoSchermo() {
    s_.PulsanteBlocco = false;
    // Step 3 writes a text only when the lock is missing, so the old warning must be cleared here.
    // Esegui is called directly, without a timer, and the new verdict is in s_ on return; if the
    // lock is still missing, the button comes back.
    s_.TestoBlocco.clear();
    s_.Passo = 3;
    Esegui();
}

void TVerificaGdpr::TestFirewall() {
    // The button stays visible until step 21 runs, 1.5 seconds later.
    s_.Passo = 21;
    amb_.AvviaTimer(3, 1500);
}

}  // namespace zelvora
