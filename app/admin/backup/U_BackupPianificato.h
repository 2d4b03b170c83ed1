#pragma once
// Scheduled backups and cloud targets: the settings of the daily and weekly pages
// of the backup window (section Backup of Zelvora.ini, through TVarGlob), the two
// scheduled tasks that start the console backup program ("ZelBackupDay" with
// argument 1, "ZelBackupWeek" with 2) as systemd user timers or crontab entries,
// and the test uploads of the cloud targets (WebDAV through libcurl; Google
// Drive through an interface, since it needs an outside account).
//
// A backup must run on a machine nobody logs into. Cron runs its table anyway;
// systemd runs a user's timers only while the user's manager runs, which without
// a session needs the user's "linger": scheduling asks the user's consent to
// switch it on, and the window shows whether it is on.
#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/core/U_GlobaliZel.h"
#include "app/core/U_ZelFunctionBase.h"
#include "platform/core/DateTime.h"

namespace zelvora {

// Monday first, as the window lists them.
using TGiorni = std::array<bool, 7>;

// The scheduler's day mask: Sunday 1, Monday 2, Tuesday 4 ... Saturday 64.
int MascheraGiorni(const TGiorni& giorni);

// The console backup program: "ZelBackup" beside the running program, else in
// the program folder.
std::string ProgrammaBackup();

struct TTaskBackup {
    std::string Nome;        // "ZelBackupDay", "ZelBackupWeek"
    std::string Programma;   // the console backup program
    std::string Argomenti;   // "1" daily, "2" weekly
    bool Settimanale = false;
    int Maschera = 0;        // weekly only
    int Ora = 0, Minuto = 0;
    // The folder of Zelvora.ini the program reads (ZELVORA_DIR): a scheduled run
    // inherits nothing of the session that scheduled it.
    std::string CartellaProgramma;
};

// What the scheduler says of a task.
struct TStatoTask {
    bool Presente = false;       // the scheduler holds it
    bool Attivo = false;         // and will start it
    bool SenzaSessione = false;  // also while nobody is logged in
    std::optional<zel::TDateTime> Prossima, Ultima;  // next and last start, when known
    std::optional<bool> UltimaRiuscita;              // how the last run ended, when known
};

// Where scheduled tasks are kept. Registering a task of an existing name
// replaces it; deleting a missing one is no error.
class IPianificatore {
public:
    virtual ~IPianificatore() = default;
    virtual void Registra(const TTaskBackup& task) = 0;
    virtual void Elimina(const std::string& nome) = 0;
    // Raises when the scheduler cannot be asked.
    virtual TStatoTask Stato(const std::string& nome) = 0;
    // Whether the tasks start while nobody is logged in, and switching that on
    // (raises with the reason when it cannot be done).
    virtual bool SenzaSessione() = 0;
    virtual void AbilitaSenzaSessione() = 0;
};

// systemd user units: <name>.service and <name>.timer in `cartellaUnita`
// (default ~/.config/systemd/user); the user manager (`systemctl`) reloads them
// and enables the timer. Linger, which starts the user's manager at boot, is
// read and set through `loginctl`. An empty `systemctl` only writes the files.
class TPianificatoreSystemd : public IPianificatore {
public:
    explicit TPianificatoreSystemd(std::string cartellaUnita = {}, std::string systemctl = "systemctl",
                                   std::string loginctl = "loginctl");
    void Registra(const TTaskBackup& task) override;
    void Elimina(const std::string& nome) override;
    TStatoTask Stato(const std::string& nome) override;
    bool SenzaSessione() override;
    void AbilitaSenzaSessione() override;
    // "Mon,Sun *-*-* 10:30:00" / "*-*-* 10:30:00".
    static std::string OnCalendar(const TTaskBackup& task);
    // The state from `systemctl show` of the timer and of its service
    // (property=value lines; timestamps as "@seconds" or "Day YYYY-MM-DD HH:MM:SS TZ").
    static TStatoTask LeggiStato(const std::string& timer, const std::string& servizio);

private:
    std::string dir_, systemctl_, loginctl_;
};

// The user's crontab, one line per task, tagged with a comment naming it. The
// cron daemon runs it whether or not anybody is logged in.
class TPianificatoreCron : public IPianificatore {
public:
    // crontab: the program that lists ("-l") and installs ("-") the table.
    explicit TPianificatoreCron(std::string crontab = "crontab");
    void Registra(const TTaskBackup& task) override;
    void Elimina(const std::string& nome) override;
    TStatoTask Stato(const std::string& nome) override;
    bool SenzaSessione() override { return true; }
    void AbilitaSenzaSessione() override {}
    // The table with the task's line replaced (or removed when `task` is empty).
    static std::string AggiornaTabella(const std::string& tabella, const std::string& nome,
                                       const std::optional<TTaskBackup>& task);

private:
    std::string Leggi() const;
    void Scrivi(const std::string& tabella) const;
    std::string crontab_;
};

// systemd's user manager when it answers, the crontab otherwise.
std::unique_ptr<IPianificatore> PianificatoreDiSistema();

// ---- The pages' settings -------------------------------------------------------------

struct TImpostazioniGiornaliere {
    zel::TDateTime Ora;  // 0: no daily backup
    std::string Directory;
    bool AnniPrec = false, IncludiImg = false, IncludiRep = false, Pw = false, SevenZip = true;
    bool GDrive = false;
    std::string SafeSyncURL, SafeSyncUser, SafeSyncPw;
};

struct TImpostazioniSettimanali {
    TGiorni Giorni{};
    zel::TDateTime Ora;  // 0: no weekly backup
    std::string Directory;
    bool AnniPrec = true, IncludiImg = false, IncludiRep = true, Pw = false, SevenZip = true;
};

TImpostazioniGiornaliere LeggiGiornaliero(const TVarGlob& g);
TImpostazioniSettimanali LeggiSettimanale(const TVarGlob& g);
// The page's other controls are enabled only with a time (daily) or a day (weekly).
bool GiornalieroAttivo(const TImpostazioniGiornaliere& s);
bool SettimanaleAttivo(const TImpostazioniSettimanali& s);
// The weekly task exists only with a time and at least one day.
bool SettimanalePianificato(const TImpostazioniSettimanali& s);

// What scheduling tells and asks the user, and the program it schedules.
struct TInterazionePianificazione {
    CAvviso Avviso;
    // A yes/no question; true for yes. None: nothing is asked (and nothing switched on).
    std::function<bool(const std::string& testo)> Domanda;
    std::string Programma = ProgrammaBackup();
};

inline constexpr std::string_view DomandaSenzaSessione =
    "I backup pianificati vengono eseguiti solo mentre sei collegato a questo computer. Vuoi che vengano "
    "eseguiti anche quando nessuno è collegato? Il sistema avvierà i tuoi servizi all'accensione del computer.";

// Creates (or replaces) the task that starts the console backup program. A
// failure shows the warning about the needed rights; false then. When the
// scheduler starts tasks only during a session, the user is asked whether to
// run them without one.
bool AttivaTask(IPianificatore& p, const TVarGlob& g, const std::string& TaskName, const std::string& P,
                zel::TDateTime ora, const TGiorni& giorni, const TInterazionePianificazione& ui);
// Stores the daily page and creates or deletes "ZelBackupDay".
void SalvaGiornaliero(TVarGlob& g, const TImpostazioniGiornaliere& s, IPianificatore& p,
                      const TInterazionePianificazione& ui);
// Stores the weekly page and creates or deletes "ZelBackupWeek".
void SalvaSettimanale(TVarGlob& g, const TImpostazioniSettimanali& s, IPianificatore& p,
                      const TInterazionePianificazione& ui);

// The line the daily or weekly page shows about its task: "Stato: ..." from the
// scheduler (pianificato: the page has a time, and days for the weekly one).
// `mancante`, when given, tells whether the settings plan a task the scheduler
// does not hold.
std::string DescriviStato(IPianificatore& p, const std::string& nome, bool pianificato, bool* mancante = nullptr);

// ---- Cloud targets ----------------------------------------------------------------------

inline constexpr std::string_view FileTestCloud = "TestZelvora.txt";

// Uploads TestZelvora.txt (one line "Test di scrittura", written in `scambio`)
// with a PUT to url + "/" + the name, then deletes it and returns the message to
// show. An upload error raises zel::SysUtils::Exception; the test file stays.
std::string TestWebDav(const std::string& url, const std::string& utente, const std::string& password,
                       const std::string& scambio);

// The part of Google Drive the backup page uses. The real one needs the
// installation's OAuth client and the user's authorisation.
class IGoogleDrive {
public:
    struct TCartella {
        std::string Id, Nome;
    };
    virtual ~IGoogleDrive() = default;
    virtual std::vector<TCartella> Cartelle() = 0;
    virtual std::string CreaCartella(const std::string& nome) = 0;  // at the root; its id
    virtual void Carica(const std::string& file, const std::string& idCartella) = 0;
};

// The Google Drive test: the folder named `cartella` (any case; created when
// missing) receives the test file. Returns the message to show.
std::string TestGoogleDrive(IGoogleDrive& drive, const std::string& cartella, const std::string& scambio);

}  // namespace zelvora
