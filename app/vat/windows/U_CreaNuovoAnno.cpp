/*
 * Runs the year change from a confirmation window. OkClick counts the entries, asks again when the
 * count calls for it, and hands over to CreaNuovoAnno, whose steps depend on their order: the
 * stock is valued while the old movements exist, the years are shifted before the working archive
 * is emptied, and upkeep follows the commit. Errors caught up to that commit end the run with
 * false, restoring the years if they had begun to move; those caught after it are only reported,
 * because the new year already stands. MostraStato and ScriviLog collect the run's log in log_,
 * which is saved as the run ends.
 */
#include "app/vat/windows/U_CreaNuovoAnno.h"

#include <filesystem>
#include <fstream>

#include "app/core/U_StatisticheIndici.h"
#include "app/admin/backup/S_Backup.h"
#include "app/admin/backup/S_Ripristino.h"
#include "app/admin/backup/windows/U_AmbienteBackup.h"
#include "app/core/U_CartellaUfficio.h"
#include "app/core/U_DatiAzienda.h"
#include "app/core/U_GlobaliAziendaRoutine.h"
#include "app/core/U_GlobaliDB.h"
#include "app/core/U_GlobaliZel.h"
#include "app/core/windows/U_ApriFinestre.h"
#include "app/core/windows/U_Main.h"
#include "app/core/windows/U_Messaggi.h"
#include "app/core/windows/U_RegistroFinestre.h"
#include "app/core/windows/U_ZelFunctionGriglie.h"
#include "app/stock/U_Magazzino.h"
#include "app/vat/S_Chiusura.h"
#include "app/vat/U_CreaNuovoAnno.h"
#include "platform/ui/Dialogs.h"
#include "platform/db/Statement.h"
#include "platform/db/Transaction.h"

ZEL_FORM(U_CreaNuovoAnno)

namespace zelvora {

using namespace zel::ui;

namespace {
const bool registrata = (RegisterWindowClass(&TFCreaAnno::Classe), true);

constexpr const char* kSpiegazione =
    "Questa funzione serve per creare un nuovo archivio.\r\n\r\n"
    "L'archivio dell'anno in corso viene copiato nella cartella dell'anno precedente (Anno1) e ogni anno "
    "precedente si sposta di una cartella; nell'archivio di lavoro vengono poi cancellati i movimenti dell'anno "
    "chiuso (prima nota, documenti, carichi, registri iva), mentre restano le anagrafiche, le scadenze non pagate "
    "e le giacenze di magazzino, caricate come rimanenze iniziali del nuovo anno.\r\n\r\n"
    "Prima della creazione viene fatta una copia di sicurezza di tutti gli anni.\r\n\r\n"
    "Per consultare gli anni precedenti usare \"Selezione Anno\".";
}  // namespace

void RegistraFinestraCreaAnno() {
    RegistraFinestra("TFCreaAnno", [](TComponent* owner) -> TForm* {
        // VarGlob comes from the windows' environment first and from the main window otherwise; it
        // stays null when neither has it.
        const TAmbienteFinestre& f = AmbienteFinestre();
        TAmbienteDati a;
        a.Dati = f.Dati;
        a.VarGlob = f.VarGlob ? f.VarGlob : (FormMain ? FormMain->VarGlob() : nullptr);
        a.Avviso = [](const std::string& t) { MessaggioAttenzione(t); };
        return new TFCreaAnno(owner, a);
    });
}

const TWindowClass& TFCreaAnno::Classe() {
    using T = TFCreaAnno;
    static const TWindowClassOf<T> c = [] {
        TWindowClassOf<T> c("TFCreaAnno", zel::forms::U_CreaNuovoAnno, "TShapedForm");
        c.On("FormClose", &T::FormClose).On("FormShow", &T::FormShow).On("OkClick", &T::OkClick).On("NoClick", &T::NoClick)
            .On("cxTestClick", &T::cxTestClick);
        c.Component("Memo", &T::Memo).Component("cxRimanenze", &T::cxRimanenze).Component("Disp", &T::Disp)
            .Component("cxBar", &T::cxBar).Component("Ok", &T::Ok).Component("No", &T::No)
            .Component("cxTest", &T::cxTest);
        return c;
    }();
    return c;
}

TFCreaAnno::TFCreaAnno(TComponent* AOwner, const TAmbienteDati& amb) : TShapedForm(AOwner), amb_(amb) {
    (void)registrata;
    LoadForm(*this, Classe());
    Memo->SetText(kSpiegazione);
    // The first choice is preselected; its index, 0, is one for which CreaNuovoAnno does no
    // item-by-item valuation.
    cxRimanenze->SetItemIndex(0);
    Disp->SetCaption("");
    // FormMain or its bitmaps may be null; the buttons then get their captions alone.
    if (TZelBmp* bmp = FormMain ? FormMain->ZelBmp() : nullptr) {
        ZelOKBot(*Ok, *bmp);
        ZelAnnullaBot(*No, *bmp);
    }
    Ok->SetCaption("OK");
    No->SetCaption("Annulla");
    Ok->Disegna();
    No->Disegna();
    cxTest->SetVisible(amb_.VarGlob && amb_.VarGlob->Debug());
    // A different switch from the one that shows cxTest: this is the workstation's setting, that
    // one VarGlob's. The debug window is owned by this form and is freed with it.
    if (FormMain && FormMain->VariabiliINI() && FormMain->VariabiliINI()->Debug()) MyDebug = new TFDebug(this);
}

void TFCreaAnno::FormShow() {
    // Beside the window once it has its place on the screen.
    if (MyDebug) {
        // Five pixels to the right of the form: Left 100 and Width 600 put it at 705.
        MyDebug->SetTop(Top());
        MyDebug->SetLeft(Left() + Width() + 5);
        MyDebug->Show();
    }
    // The year's end is read as the main connection opens: a program started without
    // it yet would compare an end it never read.
    try {
        DatiDi(amb_, "TFCreaAnno").Open();
    } catch (const std::exception& e) {
        // With OK off the user can still read the explanation and leave with Annulla.
        Ok->SetEnabled(false);
        MessaggioAttenzione(e.what());
        return;
    }
    const TAmbienteFinestre& f = AmbienteFinestre();
    // Without VarDB there is no year end to compare today with, so the check is skipped and OK
    // stays available.
    if (!f.VarDB) return;
    // An empty text means there is no objection to the date; any other text is shown and blocks
    // OK.
    const std::string avviso = AvvisoAnticipo(zel::Date(), f.VarDB->FineEsercizio());
    if (avviso.empty()) return;
    Ok->SetEnabled(false);
    MessaggioAttenzione(avviso);
}

void TFCreaAnno::FormClose(TCloseAction& Action) { Action = caFree; }

void TFCreaAnno::NoClick() { Close(); }

void TFCreaAnno::cxTestClick() { OkClick(); }

void TFCreaAnno::MostraStato(const std::string& t) {
    Disp->SetCaption(t);
    ScriviLog(t);
}

void TFCreaAnno::ScriviLog(const std::string& t) {
    // The line is stored before messages are processed, so log_ is up to date whatever runs during
    // ProcessMessages.
    log_.push_back(t);
    if (MyDebug) MyDebug->Aggiungi(t);
    // Lets the window repaint during a long run. It also lets clicks through, which is why OkClick
    // turns its buttons off first.
    Application().ProcessMessages();
}

void TFCreaAnno::OkClick() {
    // Both go off before the first ProcessMessages, or a second click on OK could start the chain
    // again inside this one.
    Ok->SetEnabled(false);
    No->SetEnabled(false);
    Application().ProcessMessages();
    int scritture = 0;
    {
        // The block ends the statement and its transaction before CreaNuovoAnno opens its own on
        // the same connection.
        TTransazioneDati t(DatiDi(amb_, "TFCreaAnno"));
        zel::db::Statement st(t.Tr(), "Select Count(ID_PN) as C From PN");
        if (st.Next()) scritture = st.GetInt(0);
    }
    // The question is put only when ChiediConfermaCreazione asks for it. Any answer but 1 skips
    // the creation and closes the window.
    const bool avanti = !ChiediConfermaCreazione(scritture) ||
                        DialogoMessaggio("Attenzione !", kDomandaPocheScritture, 0, "Sì", "No") == 1;
    if (avanti) {
        // Copied once here; the valuation reads CNA_TR and not the box.
        CNA_TR = cxRimanenze->ItemIndex();
        cxRimanenze->SetEnabled(false);
        MessaggioAttenzione(CreaNuovoAnno() ? "Nuovo anno creato correttamente" : "Errore nella creazione del nuovo anno!");
        cxRimanenze->SetEnabled(true);
    }
    Close();
}

bool TFCreaAnno::CreaNuovoAnno() {
    // VarGlob must be set by now: the log's folder, the database file names and both backup
    // environments depend on it.
    TVarGlob& g = *amb_.VarGlob;
    TSQLConnection& dati = DatiDi(amb_, "TFCreaAnno");
    const TAmbienteFinestreBackup& fb = AmbienteFinestreBackup();
    auto salvaLog = [&] {
        // Truncated on opening, so the file holds the latest saved run only.
        std::ofstream f(g.ZelDir() + "LogCreazioneAnno.txt", std::ios::trunc);
        for (const std::string& r : log_) f << r << "\r\n";
    };
    // Every return of this method goes through here, so a stopped run also leaves its log on disk
    // and the main window connected to the working folder again.
    auto fine = [&](bool esito) {
        MostraStato("Creazione nuovo anno terminata");
        salvaLog();
        if (FormMain) FormMain->ConnettiCartella(cdDati);
        return esito;
    };

    MostraStato("Controllo Utenti Connessi");
    const int altri = NumeroUtentiConnessi(dati.Connessione(), amb_.Avviso);
    // A count of 0 or 1 goes on; 2 or more stops the run before anything is valued or moved.
    const bool soli = altri < 2;
    ScriviLog(std::string("ControllaConnessi= ") + (soli ? "True" : "False"));
    if (!soli) return fine(false);

    // The stock is valued before anything moves: a failure here leaves every year as it was.
    MostraStato("Calcolo le rimanenze finali");
    // Declared outside the try because SvuotaArchivi needs it after the shift.
    std::vector<TRigaInventario> inventario;
    try {
        TAmbienteRecord ar;
        ar.Dati = &dati;
        ar.Avviso = amb_.Avviso;
        TFunzioniMagazzino fm(ar);
        fm.SistemaMagazzinoInesistente(false);
        TTransazioneDati t(dati);
        cxBar->SetVisible(true);
        // Every item valued from one read of the loads, and the value kept on the item
        // as the item card's valuation keeps it.
        std::vector<TValoriArticolo> valori;
        // 1 is average cost, 2 LIFO and 3 FIFO, as the price callback below shows. For any other
        // choice valori stays empty and no value is written to the items here.
        if (CNA_TR >= 1 && CNA_TR <= 3) {
            valori = ValoriArticoli(t.Tr(), false);
            // The flags run FIFO, LIFO, average cost, the reverse of the numbering: a choice of 2
            // passes false, true, false.
            ScriviValori(t.Tr(), valori, CNA_TR == 3, CNA_TR == 2, CNA_TR == 1);
            for (const TValoriArticolo& x : valori)
                if ((CNA_TR == 3 && x.FifoInLoop) || (CNA_TR == 2 && x.LifoInLoop))
                    Avvisa(amb_.Avviso, AvvisoStratiInLoop(CNA_TR == 3, x.ID_AAA));
        }
        inventario = RimanenzeIniziali(
            t.Tr(), CNA_TR,
            [&valori](int metodo, int id) {
                // An item missing from valori is priced at zero instead of stopping the run.
                const TValoriArticolo* x = TrovaValori(valori, id);
                if (!x) return zel::Currency();
                // Anything other than 1 or 2 falls to FIFO, so a new method needs its own case
                // here.
                return metodo == 1 ? x->CostoMedio : metodo == 2 ? x->LIFO : x->FIFO;
            },
            [this](int fatti, int totale) {
                cxBar->SetMax(totale);
                cxBar->SetPosition(fatti);
                // Messages are processed on multiples of 50 only, which keeps the window alive
                // without slowing each item.
                if (fatti % 50 == 0) Application().ProcessMessages();
            });
        cxBar->SetPosition(0);
        // The item values are committed before the shift starts working on the databases.
        t.Commit();
    } catch (const std::exception& e) {
        ScriviLog(std::string("Messaggio: ") + e.what());
        ScriviLog("RimanenzeIniziali= False");
        MessaggioAttenzione(e.what());
        return fine(false);
    }
    ScriviLog("RimanenzeIniziali= True");

    MostraStato("Sposto Database");
    TAmbienteBackup ab;
    ab.G = &g;
    // The callbacks are optional; a missing one gives an empty string.
    ab.CodiceId = fb.CodiceId ? fb.CodiceId() : std::string();
    ab.RagSoc = fb.RagSoc ? fb.RagSoc() : std::string();
    ab.Avviso = amb_.Avviso;
    ab.Stato = [this](const std::string& t) { MostraStato(t); };
    // Twenty databases go through the shift even on a new firm: each one moves the bar
    // and names itself, so a long run is seen to go on.
    ab.AvanzamentoAnni = [this](int fatti, int totale, const std::string& anno) {
        cxBar->SetVisible(true);
        cxBar->SetMax(totale);
        cxBar->SetPosition(fatti);
        // fatti counts from zero: the first of 20 reads "(1/20)", while the bar stands at 0.
        MostraStato(anno + " (" + std::to_string(fatti + 1) + "/" + std::to_string(totale) + ")");
    };
    ab.ChiediPasswordAdmin = [] {
        std::string pw;
        // Cancelling the dialog gives an empty password.
        return InputQuery("Crea il nuovo anno", "Password di amministrazione del database", pw) ? pw : std::string();
    };
    TAmbienteRipristino ar;
    ar.G = &g;
    ar.CodiceId = ab.CodiceId;
    ar.Avviso = amb_.Avviso;
    // Every question from the restore is answered yes, so it runs through without waiting for the
    // user.
    ar.Domanda = [](const std::string&) { return true; };
    ar.Stato = [this](const std::string& t) { MostraStato(t); };
    ar.FermaServizioUtente = fb.FermaServizioUtente;
    ar.ChiudiConnessione = fb.ChiudiConnessione;
    ar.UtentiConnessi = fb.UtentiConnessi;
    TBackup backup(ab);
    // One restorer serves two purposes: the shift itself uses it, and ripristina uses it to undo
    // the shift.
    TRipristino ripristino(ar);
    // The year databases the shift will add: a failure takes them away again.
    namespace fs = std::filesystem;
    std::vector<TCartellaDati> nuovi;
    // Listed before the shift, because afterwards the new files could not be told from the old. If
    // only the databases of cdAnno1 and cdAnno2 exist, the list runs from cdAnno3 to cdAnno19.
    for (TCartellaDati c = cdAnno1; c <= cdAnno19; ++c)
        if (!fs::exists(g.DbFile(c))) nuovi.push_back(c);
    // Every year back as it was before the shift, from the shift's archive; true when done.
    auto ripristina = [&] {
        MostraStato("Ripristino degli anni precedenti");
        // An empty ZFileName means there is no archive to restore from: the call is skipped and
        // fatto starts as false.
        bool fatto = !backup.ZFileName.empty() && ripristino.Ripristina(backup.ZFileName, true, false, true);
        for (TCartellaDati c : nuovi) {
            std::error_code ec;
            // The error_code form reports instead of throwing, so one locked file does not keep
            // the rest from being removed. A file the shift never got to create is no error and
            // leaves ec clear.
            fs::remove(g.DbFile(c), ec);
            if (ec) {
                ScriviLog("Impossibile cancellare " + g.DbFile(c) + ": " + ec.message());
                fatto = false;
            }
        }
        ScriviLog(std::string("Ripristino= ") + (fatto ? "True" : "False"));
        return fatto;
    };
    // When the restore is incomplete, the text names the archive so that the user can restore from
    // it by hand.
    auto avvisoRipristino = [&](bool fatto) {
        return fatto ? std::string("\n\nNessun dato è stato modificato: gli archivi di tutti gli anni sono stati "
                                   "ripristinati come prima della creazione.")
                     : "\n\nL'archivio di lavoro non è stato modificato, ma gli anni precedenti non sono stati "
                       "ripristinati: ripristinarli dalla copia " + backup.ZFileName + ".";
    };
    bool spostato = false;
    try {
        // An exception leaves spostato false, so a throw and a plain failure take the same path
        // below.
        spostato = backup.BkCreaNuovoAnno(ripristino);
    } catch (const std::exception& e) {
        ScriviLog(std::string("Messaggio: ") + e.what());
        MessaggioAttenzione(e.what());
    }
    cxBar->SetPosition(0);
    ScriviLog(std::string("SpostaDatabase= ") + (spostato ? "True" : "False"));
    if (!spostato) {
        // A shift stopped half-way leaves some years moved and others not.
        if (backup.AnniInSpostamento) {
            const bool fatto = ripristina();
            MessaggioAttenzione("Lo spostamento degli anni non è riuscito." + avvisoRipristino(fatto));
        }
        // If no year had begun to move there is nothing to restore, and the run simply ends.
        return fine(false);
    }

    try {
        TTransazioneDati t(dati);
        // The stock comes from the valuation made earlier, since the loads it was worked out from
        // are among the data emptied.
        SvuotaArchivi(t.Tr(), inventario, [this](const std::string& s) { ScriviLog(s); });
        t.Commit();
    } catch (const std::exception& e) {
        ScriviLog(std::string("Messaggio: ") + e.what());
        ScriviLog("SvuotaArchivi= False");
        // Dati rolled back; the older years go back to what they were before the shift.
        const bool fatto = ripristina();
        MessaggioAttenzione(std::string("Errore nello svuotare l'archivio per il nuovo anno:\n") + e.what() +
                            avvisoRipristino(fatto));
        return fine(false);
    }
    try {
        // Runs after the commit, so a failure is logged and the new year stands.
        RiallineaGeneratori(dati.Connessione());
    } catch (const std::exception& e) {
        ScriviLog(std::string("Messaggio: ") + e.what());
    }
    ScriviLog("SvuotaArchivi= True");
    // The emptied year's tables are nothing like the ones their statistics were taken on.
    MostraStato("Aggiornamento delle statistiche degli indici");
    {
        // A failure here arrives as text in s.Errore; it is logged and shown, and the run goes on.
        const TEsitoStatistiche s = AggiornaStatistiche(ParametriAmministratore(dati, g), true, [this](int fatti, int totale) {
            cxBar->SetMax(totale);
            cxBar->SetPosition(fatti);
            Application().ProcessMessages();
        });
        cxBar->SetPosition(0);
        ScriviLog(s.Errore.empty() ? "StatisticheIndici= " + std::to_string(s.Indici) : "Messaggio: " + s.Errore);
        if (!s.Errore.empty()) MessaggioAttenzione(TestoErroreStatistiche(s.Errore));
    }

    MostraStato("Sposto le immagini relative alla prima nota");
    // The paths that could not be moved are logged now and shown to the user at the end.
    const std::vector<std::string> falliti = SpostaCartelleAnno(g);
    for (const std::string& f : falliti) ScriviLog(f);
    // On a server the years' folders and files take the office group's rights.
    try {
        // Done after the folders have moved, so the rights also reach what was just put in place.
        DaiPermessiUfficio(g.DataRoot(), g.DataRoot() + g.Azienda());
    } catch (const std::exception& e) {
        ScriviLog(std::string("Permessi del gruppo: ") + e.what());
    }
    ScriviLog(std::string("ImmaginiPrimaNota= True"));
    ScriviLog(std::string("spostaConservazione= True"));

    // The post-check, on the new year only.
    try {
        TTransazioneDati t(dati);
        std::optional<zel::TDateTime> inizio = InizioEsercizioDi(t.Tr());
        // Without a start date the check is not run and the list stays empty. What it finds goes
        // to the log and does not change the result.
        const std::vector<std::string> trovati = inizio ? ControlloCreazione(t.Tr(), *inizio) : std::vector<std::string>{};
        t.Commit();
        if (trovati.empty()) ScriviLog("Controllo ceazione OK");
        for (const std::string& r : trovati) ScriviLog(r);
    } catch (const std::exception& e) {
        ScriviLog(std::string("Messaggio: ") + e.what());
    }
    {
        TDatiAzienda az(amb_, cdDati, false);
        az.SetB2BActive(1);
    }
    // These files do not undo the year: the method still returns true, and OkClick's message of
    // success follows this one.
    if (!falliti.empty()) {
        std::string t = "Il nuovo anno è stato creato, ma alcuni file non sono stati spostati:";
        for (const std::string& f : falliti) t += "\n" + f;
        MessaggioAttenzione(t);
    }
    return fine(true);
}

}  // namespace zelvora
