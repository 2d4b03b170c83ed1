#pragma once
// The sequence that runs after every connection of the main connection Dati
// (its after-connect event, TFormMain.DatiAfterConnect): schema upgrade, index
// statistics, balance-sheet layout, settings, shared editors, data migrations, year-end
// warnings, the SdI and user-service settings files, the user service and the
// background worker's connection options, in this order.
//
// The steps that belong to other parts of the program (shared modules, the
// stock triggers, the main window) are hooks; an empty hook is a step with
// nothing to do. The user service and the background worker are interfaces their
// clients implement; without a user-service client the sequence behaves as when
// the service cannot be reached: one warning, and it goes on.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/core/S_DatiAZ.h"
#include "app/core/U_AggiornamentoSchema.h"
#include "app/core/U_ServizioUtente.h"
#include "app/core/U_Migrazioni.h"
#include "app/core/U_ZelFunctionBase.h"
#include "platform/core/DateTime.h"
#include "platform/db/Connection.h"

namespace zelvora {

class TSQLConnection;
class TVarGlob;
class TVariabiliINI;
class TVariabiliDB;
struct TEsercizioMesi;

inline constexpr int SogliaFineEsercizio = 15;  // days before the year end that warn
inline constexpr int ColoreRosso = 255;


// Connection options of the background worker (TIZwhConnectionOptions).
struct TOpzioniWorker {
    int Azienda = 0;
    std::string Server;  // empty: this computer
    std::string PwDb;
    std::string Usr;
    bool InstallazioneServer = false;  // the options of a server installation
    std::string FbSrvSysPassword;

    static TOpzioniWorker Create(int azienda, std::string server, std::string pwDb, std::string usr);
    static TOpzioniWorker CreateServer(int azienda, std::string pwDb);
    void SetFbSrvSysPassword(const std::string& pw) { FbSrvSysPassword = pw; }
    friend bool operator==(const TOpzioniWorker&, const TOpzioniWorker&) = default;
};

// The background worker's client: creates the worker-host connection from the
// options and keeps it as the global record (TRZwhConnection.Create).
class IWorkerHost {
public:
    virtual ~IWorkerHost() = default;
    virtual void CreaConnessione(const TOpzioniWorker& opzioni) = 0;
};
using IWorkerHostPtr = std::shared_ptr<IWorkerHost>;

struct TAmbienteDopoConnessione {
    TSQLConnection* Dati = nullptr;
    TVarGlob* VarGlob = nullptr;
    TVariabiliINI* Ini = nullptr;
    TVariabiliDB* VarDB = nullptr;
    std::string VersioneProgramma;  // empty: the build's VersioneZel
    const zel::Clock* Orologio = nullptr;  // today; nullptr: the process clock

    CAvviso Avviso;  // the standard warning
    std::function<void(const std::string& testo, int colore)> AvvisoColore;  // empty: Avviso

    // Steps 1, 3, 20: the administration's upgrade, balance-sheet check and
    // ZelSvc.ini writer (required). Step 1: the main window disabled during the
    // upgrade; a non-empty AggiornaDatabase runs in place of Aggiornamento's.
    IAggiornamentoSchemaPtr Aggiornamento;
    std::function<void(bool)> AbilitaFinestra;
    std::function<void(const zel::db::ConnectionParams&)> AggiornaDatabase;
    // Step 2: the main window's Fconnesso.
    std::function<void(bool)> ImpostaConnesso;
    // Step 2b, while index statistics are recomputed: indexes done out of all (the
    // last call has them equal).
    std::function<void(int fatti, int totale)> AvanzamentoStatistiche;
    // Steps of shared modules.
    std::function<void()> ApriFEPA;                 // 4
    std::function<void()> CreaPopRicerca;           // 8
    std::function<void(int decimali, const std::string& maschera, int decimaliQta, const std::string& mascheraQta)>
        ImpostaEditorNumeri;                        // 9
    std::function<void(const TEsercizioMesi&)> ImpostaEsercizioMesi;  // 10
    std::function<void()> AttivaTriggerMagazzino;   // 12
    std::function<void()> AttivaTriggerOrdiniFornitori;
    std::function<void()> ManutenzioneApertura;     // 13
    std::function<void()> CaricaDatiComuni;         // 14
    std::function<void()> ControlloSconti;          // 19
    std::function<void()> MostraFinestra;           // 20, after the warning
    // Steps 15, 16: what the migrations need beyond the settings objects.
    std::string EmailAssistenza = TAmbienteMigrazioni{}.EmailAssistenza;
    std::string UrlManualeFE = TAmbienteMigrazioni{}.UrlManualeFE;
    CMessaggio Dialogo;
    std::function<void(const std::string&)> ApriUrl;
    // Step 20.
    TConfigSdi Sdi;
    IServizioUtentePtr Servizio;  // null: ServizioUtenteNonRaggiungibile()
    // Step 21.
    IWorkerHostPtr Worker;
};

struct TEsitoDopoConnessione {
    int StatisticheRicalcolate = 0;  // indexes whose statistics step 2b recomputed
    bool BilRicostruito = false;
    TEsitoMigrazioni Migrazioni;
    std::string FileSdi;        // the SdI settings file written ("" when step 20 failed before)
    bool ServizioAttivo = false;
    TOpzioniWorker Worker;      // the options of step 21
};

// The year-end warning for a year ending `fine`, seen on `oggi` (whole days);
// nullopt when none is due. `colore` is ColoreRosso for the warning before the end.
struct TAvvisoFineEsercizio {
    std::string Testo;
    bool Rosso = false;
};
std::optional<TAvvisoFineEsercizio> AvvisoFineEsercizio(zel::TDateTime fine, zel::TDateTime oggi);

// The worker options of step 21 for the installation type.
TOpzioniWorker OpzioniWorker(const TVarGlob& g);

class TDopoConnessione {
public:
    explicit TDopoConnessione(TAmbienteDopoConnessione amb);
    // DatiAfterConnect. Errors of the steps that do not report their own (the
    // upgrade, the queries, the settings load, the migrations) end the sequence
    // and reach the opener of the connection.
    TEsitoDopoConnessione Esegui();

private:
    void Avvisa(const std::string& testo) const;
    TEsitoDopoConnessione esito_;
    TAmbienteDopoConnessione amb_;
};

}  // namespace zelvora
