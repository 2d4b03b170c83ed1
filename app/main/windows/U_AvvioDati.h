#pragma once
// The main connection `Dati` of the main window and the start-up hooks around
// it: the company choice window, the database of the chosen company, the login
// (once per run, not on a single workstation), the post-connect sequence at
// every connection, the user's rights on a client, and the close at exit.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/core/S_Password.h"
#include "app/main/windows/U_AggDialoghiProgramma.h"
#include "app/core/U_DopoConnessione.h"
#include "app/core/U_GlobaliDB.h"
#include "app/core/windows/U_Main.h"
#include "app/core/U_ObjComuni.h"
#include "app/core/U_ServizioUtente.h"

namespace zelvora {

struct TOpzioniAvvioDati {
    CAvviso Avviso;                    // the standard warning; empty: MessaggioAttenzione
    CAvviso Messaggio;                 // the plain message box; empty: ShowMessage
    std::function<void()> Termina;     // ends the program; empty: the application's Terminate
    IPasswordPrompt* Prompt = nullptr;  // the login's questions; null: the login window
    std::function<bool()> CapsLock;    // Caps Lock state; empty: off
    // Runs the post-connect sequence after every connection (off only in tests that
    // look at the connection alone).
    bool DopoConnessione = true;
    // Lets the subsystems built on the core fill their post-connect steps (shared
    // modules of the records and others); empty: those steps do nothing.
    std::function<void(TAmbienteDopoConnessione&)> PassiCondivisi;
    // The user service the post-connect sequence joins; empty: unreachable.
    IServizioUtentePtr Servizio;
    // The background worker's client; empty: none (its options are still kept).
    IWorkerHostPtr Worker;
    // After the company database was closed: what lives with the company's
    // connection goes (the background worker of the program).
    std::function<void()> DopoDisconnessione;
    // Where a verified update package unpacks; empty: the installed program folder.
    std::string CartellaAggiornamento;
    // Starts the program again after an update; empty: this executable with this
    // command line, detached.
    std::function<void()> Riavvia;    // Whether this user may write the program folder; empty: the system's answer
    // for every place the package writes.
    // Where not, the update goes to the setup tool as root.
    std::function<bool(const std::string&)> CartellaScrivibile;
    // Starts the setup tool elevated and waits for its exit code; empty: pkexec.
    std::function<int(const std::vector<std::string>&)> AvvioElevato;
};

class TAvvioDati {
public:
    explicit TAvvioDati(TOpzioniAvvioDati opzioni = {});
    ~TAvvioDati();
    TAvvioDati(const TAvvioDati&) = delete;
    TAvvioDati& operator=(const TAvvioDati&) = delete;

    // The main window's hooks: ScegliAzienda, ImpostaDatabase, ChiudiDati, LeggiPermessi.
    TAmbienteMain Ambiente();

    // After the main window was shown: with the privacy check still to do on this
    // workstation, the connection opens (the login and the post-connect sequence run)
    // and the privacy-consent wizard shows when the program has it. True when Dati is
    // open afterwards.
    bool DopoMostra(TFormMain& main);

    TSQLConnection Dati;
    TVariabiliDB* VariabiliDB() const { return varDB_.get(); }
    // The upgrade's dialogs and progress windows of the post-connect sequence.
    TDialoghiAggProgramma& DialoghiAgg() const { return *dialoghiAgg_; }
    // What the last post-connect sequence did (the worker's options among it).
    const std::optional<TEsitoDopoConnessione>& UltimoEsito() const { return esito_; }
    // The end of the program was asked (company choice closed, login failed).
    bool Terminato() const { return terminato_; }

    // ---- the hooks (public for the tests)
    void ScegliAzienda(TVarGlob& g);
    void ImpostaDatabase(const std::string& database);
    void ChiudiDati();
    std::optional<std::string> LeggiPermessi();
    // The login of a networked workstation when it has not happened in this run
    // (DatiBeforeConnect without opening the connection). False when it failed.
    bool Accedi();
    // The settings the connection follows (the main window's; set by the hooks).
    void ImpostaVarGlob(TVarGlob& g);

private:
    TVarGlob& VarGlob() const;
    void PrimaDiConnettere(TSQLConnection& c);
    bool InstallaAggiornamento(const std::string& pacchetto);
    void DopoConnessione();
    void Termina();
    TAmbienteDati AmbienteDati();
    TAmbienteLogin AmbienteLogin();

    TOpzioniAvvioDati opz_;
    TVarGlob* g_ = nullptr;
    std::unique_ptr<TVariabiliDB> varDB_;
    std::shared_ptr<TDialoghiAggProgramma> dialoghiAgg_ = std::make_shared<TDialoghiAggProgramma>();
    std::optional<TEsitoDopoConnessione> esito_;
    bool terminato_ = false;
};

}  // namespace zelvora
