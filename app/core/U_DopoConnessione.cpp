/*
 * Brings a freshly opened company database and the program around it into a usable state, one step
 * after another in the calling thread. The upgrade comes first because the later steps query the
 * upgraded schema; the settings loaded next feed the editors, the fiscal months and the year-end
 * warning. The company record made midway serves the migrations and the SdI settings file, and is
 * then released. Steps with their own handler turn a failure into a warning, while other
 * exceptions leave the sequence at that point. The result record fills up along the way and is
 * returned at the end.
 */
#include "app/core/U_DopoConnessione.h"

#include <cmath>
#include <filesystem>
#include <stdexcept>

#include "libs/suite/U_CartelleFE.h"
#include "app/core/U_DatiAzienda.h"
#include "app/core/U_FunzioniFile.h"
#include "app/core/U_FunzioniGlobali.h"
#include "app/core/U_StatisticheIndici.h"
#include "app/core/U_GlobaliDB.h"
#include "app/core/U_GlobaliINI.h"
#include "app/core/U_GlobaliZel.h"
#include "app/core/U_ObjComuni.h"
#include "app/core/U_ZelFunctionIva.h"
#include "app/core/U_ZelFunctionPeriodi.h"
#include "platform/db/Transaction.h"

namespace fs = std::filesystem;

namespace zelvora {

TOpzioniWorker TOpzioniWorker::Create(int azienda, std::string server, std::string pwDb, std::string usr) {
    TOpzioniWorker o;
    o.Azienda = azienda;
    o.Server = std::move(server);
    o.PwDb = std::move(pwDb);
    o.Usr = std::move(usr);
    return o;
}

TOpzioniWorker TOpzioniWorker::CreateServer(int azienda, std::string pwDb) {
    TOpzioniWorker o = Create(azienda, "", std::move(pwDb), "SYSDBA");
    o.InstallazioneServer = true;
    return o;
}

// Counts whole days from today to the year end, dropping the time of day from both dates. From 14
// days left down to the last day itself (0) the red warning is returned; with 15 left there is
// none. For a year ending 31 December it therefore starts on 17 December. Once the end has passed,
// the difference is negative and the plain warning gives it as a positive number: on 3 January, 3
// days.
std::optional<TAvvisoFineEsercizio> AvvisoFineEsercizio(zel::TDateTime fine, zel::TDateTime oggi) {
    const long d = static_cast<long>(std::floor(fine.Val)) - static_cast<long>(std::floor(oggi.Val));
    if (d >= 0 && d < SogliaFineEsercizio)
        return TAvvisoFineEsercizio{
            std::string(CRLF) +
                "Non creare il nuovo esercizio prima di fine anno altrimenti le fatture ricevute dal SdI con data "
                "ricezione nel vecchio esercizio andranno a finire erroneamente nel nuovo esercizio" +
                CRLF +
                "IL PRIMO GIORNO LAVORATIVO (qualsiasi esso sia) DI GENNAIO selezionare dal menu CONTABILITA' --> Crea "
                "il nuovo anno per creare il nuovo archivio e poter ricevere tutte le fatture ricevute dal SdI con data "
                "ricezione nel nuovo anno." +
                CRLF,
            true};
    if (d < 0)
        return TAvvisoFineEsercizio{"L'esercizio è terminato da " + std::to_string(-d) +
                                        " giorni, ricorda che dovrai eseguire la creazione del nuovo anno prima di "
                                        "iniziare le operazioni del nuovo esercizio (menu Contabilità->Crea il nuovo "
                                        "anno) !",
                                    false};
    return std::nullopt;
}

// Chooses server, user and password by installation type. Single-computer and server types leave
// the server name empty and connect as SYSDBA, the first with the predefined password and the
// second with the configured one; clients use the configured server and user. A type not listed
// keeps the default options. The administrator password is added in every case, after the switch,
// because each branch replaces the whole record.
TOpzioniWorker OpzioniWorker(const TVarGlob& g) {
    const int n = g.NumeroAzienda();
    TOpzioniWorker o;
    switch (g.TipoLan()) {
        case pcSingolo:
        case PcSingoloPW:
            o = TOpzioniWorker::Create(n, "", g.PwServerPredefinita(), "SYSDBA");
            break;
        case pcServer:
        case pcServerWan:
        case pcSrvDaConfigurare:
            o = TOpzioniWorker::CreateServer(n, g.PwDb());
            break;
        case pcClient:
        case pcClientAdmin:
        case pcClientDaConfigurare:
            o = TOpzioniWorker::Create(n, g.Server_name(), g.PwDb(), g.Usr());
            break;
    }
    o.SetFbSrvSysPassword(g.PwSYSDBA());
    return o;
}

// Rejects an environment without the connection, the three settings objects or the upgrade, so
// Esegui can dereference them unchecked. The raw pointers are only borrowed: their objects must
// outlive this one. The version and the user service get their defaults here, which lets step 20
// call the service without a null test.
TDopoConnessione::TDopoConnessione(TAmbienteDopoConnessione amb) : amb_(std::move(amb)) {
    if (!amb_.Dati || !amb_.VarGlob || !amb_.Ini || !amb_.VarDB || !amb_.Aggiornamento)
        throw std::invalid_argument("TDopoConnessione: connessione, impostazioni e aggiornamento richiesti");
    if (amb_.VersioneProgramma.empty()) amb_.VersioneProgramma = std::string(VersioneZel);
    if (!amb_.Servizio) amb_.Servizio = ServizioUtenteNonRaggiungibile();
}

void TDopoConnessione::Avvisa(const std::string& testo) const { zelvora::Avvisa(amb_.Avviso, testo); }

TEsitoDopoConnessione TDopoConnessione::Esegui() {
    esito_ = {};
    TSQLConnection& dati = *amb_.Dati;
    TVarGlob& g = *amb_.VarGlob;
    TVariabiliINI& ini = *amb_.Ini;
    TVariabiliDB& vdb = *amb_.VarDB;
    const auto chiama = [](const std::function<void()>& f) {
        if (f) f();
    };

    // Compared after the ladder: a version moved means its steps ran.
    int versionePrima = -1;
    // If the version can't be read, versionePrima stays -1 and the comparison in step 2b then
    // counts as a change, so every index is recomputed.
    try {
        versionePrima = amb_.Aggiornamento->VersioneDb(dati.Connessione());
    } catch (const std::exception&) {
        // The ladder says what is wrong with this database.
    }
    // 1. Schema upgrade, the main window disabled meanwhile.
    if (amb_.AbilitaFinestra) amb_.AbilitaFinestra(false);
    {
        // The destructor enables the main window again even when the upgrade throws; without it a
        // failed upgrade would leave the window disabled.
        struct Riabilita {
            const std::function<void(bool)>& f;
            ~Riabilita() {
                if (f) f(true);
            }
        } riabilita{amb_.AbilitaFinestra};
        if (amb_.AggiornaDatabase) amb_.AggiornaDatabase(dati.Params());
        else amb_.Aggiornamento->AggiornaDatabase(dati, g);
    }
    // 2. Reconnection (the nested run completes before this one goes on).
    if (!dati.Connected()) {
        Avvisa("Connessione chiusa ?");
        try {
            dati.Open();
            if (amb_.ImpostaConnesso) amb_.ImpostaConnesso(true);
        } catch (const std::exception&) {
            Avvisa("Impossibile collegarsi ?");
            if (amb_.ImpostaConnesso) amb_.ImpostaConnesso(false);
        }
    }
    zel::db::Connection& conn = dati.Connessione();
    // 2b. Index statistics: every index after the ladder climbed (its steps make
    // indexes and move rows), the stale ones otherwise.
    {
        const bool scala = amb_.Aggiornamento->VersioneDb(conn) != versionePrima;
        const TEsitoStatistiche s = AggiornaStatistiche(ParametriAmministratore(dati, g), scala, amb_.AvanzamentoStatistiche);
        esito_.StatisticheRicalcolate = s.Indici;
        // Stale statistics don't stop the sequence: the error is shown and the next step runs.
        if (!s.Errore.empty()) Avvisa(TestoErroreStatistiche(s.Errore));
    }
    // 3. Balance-sheet layout.
    esito_.BilRicostruito = amb_.Aggiornamento->ControllaBil(conn);
    // 4.
    chiama(amb_.ApriFEPA);
    // 5. Company record for this run.
    TAmbienteDati ambDati{&dati, &g, amb_.Avviso, amb_.Avviso};
    // Kept until step 20: the migrations read Persona from it and the SdI file is built from its
    // values.
    auto azienda = std::make_unique<TDatiAzienda>(ambDati, cdCorrente, false);
    if (g.CartellaDati() == cdDati) g.SetB2B(true);
    // 6.
    vdb.CaricaValori();
    // 7. The workstation takes the cash-register settings once.
    if (!ini.RegCassa_New()) {
        // The flag is set after the three values, so a copy interrupted by an exception is
        // repeated at the next connection.
        ini.SetRegCassa_Nporta(vdb._Nporta());
        ini.SetRegCassa_NEcr(vdb._NEcr());
        ini.SetRegCassa_Velocita(vdb._Velocita());
        ini.SetRegCassa_New(true);
    }
    // 8.
    chiama(amb_.CreaPopRicerca);
    // 9.
    if (amb_.ImpostaEditorNumeri)
        amb_.ImpostaEditorNumeri(vdb.Decimali(), MascheraDecimaliSegno(vdb.Decimali()), vdb.DecimaliQuantita(),
                                 MascheraDecimaliSegno(vdb.DecimaliQuantita()));
    // 10.
    {
        // The block ends the read-only transaction before the following steps. The calculation
        // needs the fiscal-year dates loaded in step 6.
        zel::db::Transaction tr(conn, zel::db::TransactionAccess::ReadOnly);
        const TEsercizioMesi mesi = CalcolaEsercizioMesi(tr, vdb.InizioEsercizio(), vdb.FineEsercizio());
        ImpostaEsercizioMesiCorrente(mesi);
        if (amb_.ImpostaEsercizioMesi) amb_.ImpostaEsercizioMesi(mesi);
    }
    // 11. Year-end warnings on the master database.
    // A year end never read (no fiscal-year dates) has nothing to warn about.
    if (g.CartellaDati() == cdDati && vdb.FineEsercizio().Val != 0) {
        const zel::TDateTime oggi = amb_.Orologio ? amb_.Orologio->Now() : zel::CurrentClock()->Now();
        if (const auto a = AvvisoFineEsercizio(vdb.FineEsercizio(), oggi)) {
            if (a->Rosso && amb_.AvvisoColore)
                amb_.AvvisoColore(a->Testo, ColoreRosso);
            else
                Avvisa(a->Testo);
        }
    }
    // 12. Stock triggers.
    try {
        // Both hooks share one handler: if the first throws, the second is not called, and a
        // single warning covers both.
        chiama(amb_.AttivaTriggerMagazzino);
        chiama(amb_.AttivaTriggerOrdiniFornitori);
    } catch (const std::exception&) {
        Avvisa("Attenzione procedure per la gestione del magazzino disattivate !, Vi preghiamo di eseguire un backup "
               "e mandarlo in assistenza.");
    }
    // 13, 14.
    if (amb_.ManutenzioneApertura) amb_.ManutenzioneApertura();
    else zelvora::ManutenzioneApertura();
    chiama(amb_.CaricaDatiComuni);
    // 15, 16. Data migrations.
    TAmbienteMigrazioni mig;
    // The record borrows the connection and the settings, and the lambda below captures vdb by
    // reference, so mig must not be kept beyond this call.
    mig.Dati = &conn;
    mig.CartellaDati = g.CartellaDati();
    mig.ReportDir = g.ReportDir();
    mig.Persona = azienda->Persona();
    mig.VersioneProgramma = amb_.VersioneProgramma;
    mig.Ini = &ini;
    mig.EmailAssistenza = amb_.EmailAssistenza;
    mig.UrlManualeFE = amb_.UrlManualeFE;
    mig.Avviso = amb_.Avviso;
    mig.Dialogo = amb_.Dialogo;
    mig.ApriUrl = amb_.ApriUrl;
    mig.AttivaOrdinamentoColonne = [&vdb] { vdb.SetAttiva_Ordinamento_colonne_ricerca(1); };
    // This assignment replaces the whole migration result, so C and D from the separate run must
    // be filled in after it.
    esito_.Migrazioni = MigrazioniConnessione(mig);
    const TEsitoMigrazioni c = MigrazioneC(mig);
    esito_.Migrazioni.C = c.C;
    esito_.Migrazioni.D = c.D;
    // 17.
    ini.SetGdpr(false);
    // 18. Picture folders of older versions move under the pictures folder.
    if (g.TipoLan() == pcSingolo || g.TipoLan() == pcServer) {
        const std::string base = g.ZelDir() + g.Azienda();
        std::error_code ec;
        // With the error code, a missing or unreadable folder counts as absent instead of
        // throwing. IN is looked at only when OUT was found.
        if (fs::is_directory(base + "OUT", ec)) {
            SpostaFileCartella(base + "OUT", fs::path(g.BmpDir()) / CartellaFeInviate);
            if (fs::is_directory(base + "IN", ec)) SpostaFileCartella(base + "IN", fs::path(g.BmpDir()) / CartellaFeRicevute);
        }
    }
    // 19.
    chiama(amb_.ControlloSconti);
    vdb.SetScontoZel2(1);
    // 20. Settings files and the user service.
    try {
        // The order matters: the service is stopped if the settings say so, both settings files
        // are written, the address is set, and only then is it initialised. An exception at any
        // point skips the rest and ends in the warning below.
        if (ini.ZelSvcStart()) amb_.Servizio->Ferma();
        const std::string file = FileSdiIni(g);
        ScriviSdiIni(file, DatiSdiDaAzienda(*azienda, amb_.Sdi), g.Chiavi().Pec);
        // Set only after the file was written. A filled FileSdi with ServizioAttivo false means
        // that a later part of this step failed.
        esito_.FileSdi = file;
        amb_.Aggiornamento->ScriviIniServizio(g);
        amb_.Servizio->ImpostaIndirizzo(IndirizzoServizioUtente(g.TipoLan(), g.Server_name()));
        amb_.Servizio->Inizializza();
        esito_.ServizioAttivo = true;
        azienda.reset();
    } catch (const std::exception& e) {
        // Released here too, before the warning appears, so the record's own connection isn't held
        // open while the message is on screen.
        azienda.reset();
        Avvisa(std::string("Il servizio utente di Zelvora non è attivo") + CRLF + e.what());
        chiama(amb_.MostraFinestra);
    }
    // 21. Background worker.
    esito_.Worker = OpzioniWorker(g);
    if (amb_.Worker) amb_.Worker->CreaConnessione(esito_.Worker);
    return esito_;
}

}  // namespace zelvora
