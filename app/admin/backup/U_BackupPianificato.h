#pragma once
// Scheduled backups and cloud targets: the settings of the daily and weekly pages
// of the backup window (section Backup of Zelvora.ini, through TVarGlob), the two
// scheduled tasks that start the console backup program ("ZelBackupDay" with
// argument 1, "ZelBackupWeek" with 2) as systemd user timers or crontab entries,
// and the test uploads of the cloud targets (WebDAV through libcurl; Google
// Drive through an interface, since it needs an outside account).
#include <array>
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

struct TTaskBackup {
    std::string Nome;        // "ZelBackupDay", "ZelBackupWeek"
    std::string Programma;   // program folder + "ZelBackup"
    std::string Argomenti;   // "1" daily, "2" weekly
    bool Settimanale = false;
    int Maschera = 0;        // weekly only
    int Ora = 0, Minuto = 0;
};

// Where scheduled tasks are kept. Registering a task of an existing name
// replaces it; deleting a missing one is no error.
class IPianificatore {
public:
    virtual ~IPianificatore() = default;
    virtual void Registra(const TTaskBackup& task) = 0;
    virtual void Elimina(const std::string& nome) = 0;
};

// systemd user units: <name>.service and <name>.timer in `cartellaUnita`
// (default ~/.config/systemd/user), then, when `attiva`, the user manager reloads
// them and enables the timer.
class TPianificatoreSystemd : public IPianificatore {
public:
    explicit TPianificatoreSystemd(std::string cartellaUnita = {}, bool attiva = true);
    void Registra(const TTaskBackup& task) override;
    void Elimina(const std::string& nome) override;
    // "Mon,Sun *-*-* 10:30:00" / "*-*-* 10:30:00".
    static std::string OnCalendar(const TTaskBackup& task);

private:
    std::string dir_;
    bool attiva_;
};

// The user's crontab, one line per task, tagged with a comment naming it.
class TPianificatoreCron : public IPianificatore {
public:
    // crontab: the program that lists ("-l") and installs ("-") the table.
    explicit TPianificatoreCron(std::string crontab = "crontab");
    void Registra(const TTaskBackup& task) override;
    void Elimina(const std::string& nome) override;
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

// Creates (or replaces) the task that starts the console backup program.
// A failure shows the warning about the needed rights; false then.
bool AttivaTask(IPianificatore& p, const TVarGlob& g, const std::string& TaskName, const std::string& P,
                zel::TDateTime ora, const TGiorni& giorni, const CAvviso& avviso);
// Stores the daily page and creates or deletes "ZelBackupDay".
void SalvaGiornaliero(TVarGlob& g, const TImpostazioniGiornaliere& s, IPianificatore& p, const CAvviso& avviso);
// Stores the weekly page and creates or deletes "ZelBackupWeek".
void SalvaSettimanale(TVarGlob& g, const TImpostazioniSettimanali& s, IPianificatore& p, const CAvviso& avviso);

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
