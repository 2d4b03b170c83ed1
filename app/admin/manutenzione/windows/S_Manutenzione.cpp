/*
 * Runs the maintenance window: program switches, network type, companies, cash-register tests and
 * the GDPR address previews, one page each. Settings are reached through the functions in amb_,
 * and most controls act at once, while OK adds the work of the active page. The register tests
 * share pagina_, comando_, risposta_ and two logical timers, tx_ and rx_, which drive the real
 * ones. Choosing a model fills pagina_ and prepares the driver; a test then queues a command, and
 * the timer handlers send it and read the answer. The flag apertura silences handlers while code,
 * not the user, changes the controls.
 */
#include "app/admin/manutenzione/windows/S_Manutenzione.h"

#include <algorithm>
#include <filesystem>

#include "app/admin/backup/windows/U_FAziendeAggMod.h"
#include "app/admin/backup/windows/U_FBackup.h"
#include "app/admin/backup/windows/U_FRipristino.h"
#include "app/admin/manutenzione/S_Manutenzione.h"
#include "app/admin/manutenzione/U_ProcedureFirebird.h"
#include "app/admin/manutenzione/windows/U_PasswordAdmin.h"
#include "app/admin/manutenzione/windows/U_ProcedureFirebird.h"
#include "app/core/windows/S_gdpr.h"
#include "app/core/windows/U_Messaggi.h"
#include "app/core/windows/U_RegistroFinestre.h"
#include "platform/core/Text.h"
#include "platform/ini/IniFile.h"
#include "platform/ui/FileDialogs.h"

ZEL_FORM(S_Manutenzione)

namespace zelvora {

namespace fs = std::filesystem;
using namespace zel::ui;
using zel::db::FieldType;
using zel::db::Value;

namespace {
// The value is of no interest: initialising it registers the window class when the program loads,
// so that the window can be created by name.
const bool registrata = (RegisterWindowClass(&TFManutenzione::Classe), true);
}  // namespace

// Builds the table that ties names to handlers and member pointers, once, on the first call. A new
// control or event needs its entry here, because the constructor loads the form through this table
// and then uses the pointers directly.
const TWindowClass& TFManutenzione::Classe() {
    using T = TFManutenzione;
    static const TWindowClassOf<T> c = [] {
        TWindowClassOf<T> c("TFManutenzione", zel::forms::S_Manutenzione, "TShapedForm");
        c.On("botManutenzioneclick", &T::botManutenzioneclick).On("botLinguaReteclick", &T::botLinguaReteclick)
            .On("botAziendeclick", &T::botAziendeclick).On("botRegCassaclick", &T::botRegCassaclick)
            .On("botGdprclick", &T::botGdprclick).On("cbBetaClick", &T::cbBetaClick)
            .On("cbGraficaRegCassaClick", &T::cbGraficaRegCassaClick)
            .On("cbNuovaProduzioneClick", &T::cbNuovaProduzioneClick).On("cbNewMainClick", &T::cbNewMainClick)
            .On("cbContrattiClick", &T::cbContrattiClick).On("cbRegCassaTouchClick", &T::cbRegCassaTouchClick)
            .On("botResetGriglieClick", &T::botResetGriglieClick).On("botTestClick", &T::botTestClick).On("botUtentiClick", &T::botUtentiClick)
            .On("botPuntiniClick", &T::botPuntiniClick).On("botCartellaCondivisioniClick", &T::botCartellaCondivisioniClick).On("botAvanzateClick", &T::botAvanzateClick)
            .On("botRiavvioSvcClick", &T::botRiavvioSvcClick).On("botModificaNomeClick", &T::botModificaNomeClick)
            .On("botAggiungiAziendaClick", &T::botAggiungiAziendaClick).On("cbGdprClick", &T::cbGdprClick)
            .On("botGdprClientiClick", &T::botGdprClientiClick).On("botGdprFornitoriClick", &T::botGdprFornitoriClick)
            .On("botGdprAgentiClick", &T::botGdprAgentiClick)
            .On("EcrListBoxClick", &T::EcrListBoxClick).On("testaperturaClick", &T::testaperturaClick)
            .On("test1Click", &T::test1Click).On("test2Click", &T::test2Click).On("test3Click", &T::test3Click)
            .On("testchiusuraClick", &T::testchiusuraClick).On("TxTimerTimer", &T::TxTimerTimer)
            .On("RxTimerTimer", &T::RxTimerTimer).On("Timer1Timer", &T::Timer1Timer)
            .On("cxMicrelecClick", &T::cxMicrelecClick)
            .On("BtnOkClick", &T::BtnOkClick).On("BtnAnnullaClick", &T::BtnAnnullaClick)
            .On("FormCloseQuery", &T::FormCloseQuery).On("FormClose", &T::FormClose);
        c.Component("botManutenzione", &T::botManutenzione).Component("botLinguaRete", &T::botLinguaRete)
            .Component("botAziende", &T::botAziende).Component("botRegCassa", &T::botRegCassa)
            .Component("botGdpr", &T::botGdpr).Component("Pagine", &T::Pagine)
            .Component("PagManutenzione", &T::PagManutenzione).Component("PagLinguaRete", &T::PagLinguaRete)
            .Component("PagAziende", &T::PagAziende).Component("PagRegCassa", &T::PagRegCassa)
            .Component("PagGdpr", &T::PagGdpr).Component("cxCompattazione", &T::cxCompattazione)
            .Component("cbBeta", &T::cbBeta).Component("cbGraficaRegCassa", &T::cbGraficaRegCassa)
            .Component("cbNuovaProduzione", &T::cbNuovaProduzione).Component("cbNewMain", &T::cbNewMain)
            .Component("cbContratti", &T::cbContratti).Component("cbRegCassaTouch", &T::cbRegCassaTouch)
            .Component("cbGdpr", &T::cbGdpr).Component("botResetGriglie", &T::botResetGriglie).Component("botTest", &T::botTest)
            .Component("cxTipoLan", &T::cxTipoLan).Component("botUtenti", &T::botUtenti)
            .Component("botPuntini", &T::botPuntini).Component("botRiavvioSvc", &T::botRiavvioSvc)
            .Component("botAvanzate", &T::botAvanzate)
            .Component("edCartellaCondivisioni", &T::edCartellaCondivisioni)
            .Component("botCartellaCondivisioni", &T::botCartellaCondivisioni).Component("labServerCap", &T::labServerCap)
            .Component("labServer", &T::labServer).Component("labClientCap", &T::labClientCap)
            .Component("labClient", &T::labClient).Component("dsAziende", &T::dsAziende)
            .Component("Griglia", &T::Griglia).Component("botModificaNome", &T::botModificaNome)
            .Component("botAggiungiAzienda", &T::botAggiungiAzienda).Component("BtnOk", &T::BtnOk)
            .Component("BtnAnnulla", &T::BtnAnnulla).Component("botGdprClienti", &T::botGdprClienti)
            .Component("botGdprFornitori", &T::botGdprFornitori).Component("botGdprAgenti", &T::botGdprAgenti)
            .Component("EcrListBox", &T::EcrListBox).Component("cxPorta", &T::cxPorta)
            .Component("cxVelocita", &T::cxVelocita).Component("gbTest", &T::gbTest)
            .Component("testapertura", &T::testapertura).Component("test1", &T::test1).Component("test2", &T::test2)
            .Component("test3", &T::test3).Component("testchiusura", &T::testchiusura)
            .Component("cxMicrelec", &T::cxMicrelec).Component("Memo1", &T::Memo1).Component("TxTimer", &T::TxTimer)
            .Component("RxTimer", &T::RxTimer).Component("Timer1", &T::Timer1);
        return c;
    }();
    return c;
}

// Fills the pages from the settings and connects the timers. The order counts: the form is loaded
// before any control is touched, and the globals are checked before G() is first used.
TFManutenzione::TFManutenzione(TComponent* AOwner, const TAmbienteManutenzione& amb)
    : TShapedForm(AOwner),
      Aziende(zel::db::Dataset::CreateInMemory({{"Numero", FieldType::Integer}, {"Azienda", FieldType::String, 120}})),
      amb_(amb) {
    (void)registrata;
    // Setting a check box can raise its click handler. While this is true, Interruttore and
    // cbNewMainClick return at once, so loading the values does not write them back or ask for a
    // restart.
    apertura = true;
    LoadForm(*this, Classe());
    // G() dereferences the pointer without looking, so a window without globals must not come into
    // being.
    if (!amb_.VarGlob || !amb_.VarGlob()) throw std::runtime_error("Manutenzione: impostazioni non disponibili");
    dsAziende->SetDataSet(&Aziende);
    botTest->SetVisible(G().Debug());
    if (TVariabiliINI* ini = Ini()) {
        cbBeta->SetChecked(ini->Beta());
        cbGraficaRegCassa->SetChecked(ini->graficaRegCassa());
        cbNuovaProduzione->SetChecked(ini->nuovaProduzione());
        cbNewMain->SetChecked(ini->NewMain());
        cbContratti->SetChecked(ini->Contratti());
        cbRegCassaTouch->SetChecked(ini->RegCassaTouch());
        cbGdpr->SetChecked(ini->Gdpr());
    }
    // The box has to keep the order of TipiInstallazione, because CambiaTipoLan uses the chosen
    // index to look up that same list.
    for (TTipoLan t : TipiInstallazione()) cxTipoLan->Items().Add(TipoLanToStr(t));
    cxTipoLan->SetItemIndex(IndiceTipoLan(G().TipoLan()));
    AggiornaRete(G().TipoLan());
    // Connected only after the first index is set: CambiaTipoLan does not look at apertura, and
    // filling the box would otherwise stop the user service and rewrite its settings.
    cxTipoLan->OnChange = [this](TObject*) { CambiaTipoLan(); };
    Pagine->SetActivePage(PagManutenzione);
    CaricaAziende();
    for (const std::string& m : ModelliRegCassa()) EcrListBox->Items().Add(m);
    for (const std::string& m : PorteRegCassa()) cxPorta->Items().Add(m);
    for (const std::string& m : VelocitaRegCassa()) cxVelocita->Items().Add(m);
    // The register functions work on tx_ and rx_ and know nothing of the window. Each change they
    // make is copied from here to the real timer, interval first, so that it starts with the right
    // delay.
    tx_.Cambiato = [this] {
        TxTimer->SetInterval(static_cast<unsigned>(tx_.Interval()));
        TxTimer->SetEnabled(tx_.Enabled());
    };
    rx_.Cambiato = [this] {
        RxTimer->SetInterval(static_cast<unsigned>(rx_.Interval()));
        RxTimer->SetEnabled(rx_.Enabled());
    };
    OnDropFiles = [this](TObject* s, const std::vector<std::string>& f) { FormDropFiles(s, f); };
    apertura = false;
}

TFManutenzione::~TFManutenzione() {
    // Both callbacks capture this window and reach its timers, so they are cut before anything is
    // torn down.
    tx_.Cambiato = nullptr;
    rx_.Cambiato = nullptr;
    // The driver library the register tests loaded goes with the window: the
    // driver path must not keep reaching it.
    if (sl_) ImpostaAmbienteEcr({});
    // Aziende is a member and is destroyed before the base form; the data source must let go of it
    // first.
    dsAziende->SetDataSet(nullptr);
}

// Asks for the globals afresh at every use instead of keeping a pointer. It relies on the check
// made in the constructor.
TVarGlob& TFManutenzione::G() const { return *amb_.VarGlob(); }
// May return null, when no supplier is set or when it has nothing to give, so callers test the
// result before using it.
TVariabiliINI* TFManutenzione::Ini() const { return amb_.Ini ? amb_.Ini() : nullptr; }

// ---------------------------------------------------------------- pages

void TFManutenzione::botManutenzioneclick() { Pagine->SetActivePage(PagManutenzione); }

void TFManutenzione::botLinguaReteclick() {
    // The diagnostics stay a developer's tool: read again at every showing.
    botAvanzate->SetVisible(zel::ini::TIniFile(G().File_Zelvora_ini()).ReadBool("General", "Debug", false));
    edCartellaCondivisioni->SetText(G().CartellaCondivisioni());
    Pagine->SetActivePage(PagLinguaRete);
}

void TFManutenzione::botAziendeclick() {
    // On a client the message is shown and the page that was open stays open.
    if (G().TipoLan() == pcClient || G().TipoLan() == pcClientAdmin) {
        MessaggioAttenzione("Le nuove ditte si possono aggiungere solo dal server !");
        return;
    }
    Pagine->SetActivePage(PagAziende);
}

void TFManutenzione::botRegCassaclick() {
    Pagine->SetActivePage(PagRegCassa);
    // Loads the saved model, port and speed again at every click, so choices not yet confirmed
    // with OK or stored by a test are dropped.
    tabRegCassaShow();
}
void TFManutenzione::botGdprclick() { Pagine->SetActivePage(PagGdpr); }

// ---------------------------------------------------------------- "Manutenzione"

void TFManutenzione::Interruttore(TCheckBox& box, void (TVariabiliINI::*setter)(const bool&)) {
    // The switch is handed to the settings at the click, not at OK, so Annulla does not take it
    // back. The setter arrives as a member pointer, which lets the six switches share this code.
    if (apertura) return;
    if (TVariabiliINI* ini = Ini()) (ini->*setter)(box.Checked());
}

void TFManutenzione::cbBetaClick() { Interruttore(*cbBeta, &TVariabiliINI::SetBeta); }
void TFManutenzione::cbGraficaRegCassaClick() { Interruttore(*cbGraficaRegCassa, &TVariabiliINI::SetgraficaRegCassa); }
void TFManutenzione::cbNuovaProduzioneClick() { Interruttore(*cbNuovaProduzione, &TVariabiliINI::SetnuovaProduzione); }
void TFManutenzione::cbContrattiClick() { Interruttore(*cbContratti, &TVariabiliINI::SetContratti); }
void TFManutenzione::cbRegCassaTouchClick() { Interruttore(*cbRegCassaTouch, &TVariabiliINI::SetRegCassaTouch); }
void TFManutenzione::cbGdprClick() { Interruttore(*cbGdpr, &TVariabiliINI::SetGdpr); }

namespace {
std::string CartellaReport(const TVarGlob& g) {
    try {
        return g.ReportDir();
    } catch (const std::exception&) {
        return {};  // the shared report folder cannot be reached: the preview says so
    }
}
}  // namespace

void TFManutenzione::botGdprClientiClick() { AnteprimaRaccoltaIndirizzi(CartellaReport(G()), "Clienti"); }
void TFManutenzione::botGdprFornitoriClick() { AnteprimaRaccoltaIndirizzi(CartellaReport(G()), "Fornitori"); }
void TFManutenzione::botGdprAgentiClick() { AnteprimaRaccoltaIndirizzi(CartellaReport(G()), "Agenti"); }

// Unlike the other switches, this one is stored only if the user agrees to close the program,
// since it takes effect at the next start.
void TFManutenzione::cbNewMainClick() {
    if (apertura) return;
    if (DialogoMessaggio("Attenzione !",
                         "Per applicare questa modifica è necessario riavviare il programma,chiudere Zelvora adesso? ",
                         0, "OK", "Annulla") == 1) {
        if (TVariabiliINI* ini = Ini()) ini->SetNewMain(cbNewMain->Checked());
        if (amb_.ChiudiProgramma) amb_.ChiudiProgramma();
        return;
    }
    // The refused change is undone by flipping the box back. That can raise this same handler, and
    // without the flag the question would appear a second time.
    apertura = true;
    cbNewMain->SetChecked(!cbNewMain->Checked());
    apertura = false;
}

void TFManutenzione::botResetGriglieClick() {
    TVariabiliINI* ini = Ini();
    // With no settings there is no grid file to reset, which counts as done. Otherwise a false
    // result leads to the request to close the other windows.
    if (!ini || ResetGriglie(ini->Griglia_Ini())) MessaggioAttenzione("Fatto !");
    else MessaggioAttenzione("Chiudere tutte le finestra, tranne questa, e riprovare il reset Griglia");
}

void TFManutenzione::botTestClick() {
    if (TForm* f = CreaFinestraUnaVolta("TFTest")) f->Show();
    else MessaggioAttenzione("FTest non registrata");
}

// Makes a fresh backup and restores the database from it. False means nothing was restored and
// tells BtnOkClick to keep this window open. True means the restore was attempted: if it fails,
// its own window stays on screen.
bool TFManutenzione::Compatta() {
    // Without a function to count them, the other users are taken to be none.
    const int altri = amb_.UtentiConnessi ? amb_.UtentiConnessi() : 0;
    if (!CompattazionePossibile(altri)) return false;
    // The restore window is obtained before the backup starts, so its absence is found before time
    // goes into a copy that could not be used.
    auto* ripristino = dynamic_cast<TFRipristino*>(CreaFinestraUnaVolta("TFRipristino"));
    if (!ripristino) {
        MessaggioAttenzione("FRipristino non registrata");
        return false;
    }
    ripristino->Show();
    auto* backup = dynamic_cast<TFBackup*>(CreaFinestraUnaVolta("TFBackup"));
    if (!backup) {
        ripristino->Close();
        MessaggioAttenzione("FBackup non registrata");
        return false;
    }
    backup->Show();
    const std::string archivio = backup->AutobackupArchivio();
    // Without the fresh copy there is nothing to rebuild the database from.
    if (archivio.empty()) {
        ripristino->Close();
        MessaggioAttenzione("La copia di sicurezza non è riuscita: la compattazione non è stata eseguita.");
        return false;
    }
    ripristino->cxDir->SetText(archivio);
    if (ripristino->Ripristina(true)) ripristino->Close();
    return true;
}

// ---------------------------------------------------------------- "Lingua - Rete"

void TFManutenzione::AggiornaRete(TTipoLan tipo) {
    // A type without rules of its own leaves the controls as they are. Puntini is optional in its
    // turn: when it is empty, only the visibility of that button is left alone.
    const auto c = ControlliRete(tipo);
    if (!c) return;
    botUtenti->SetEnabled(c->Utenti);
    if (c->Puntini) botPuntini->SetVisible(*c->Puntini);
    labServerCap->SetVisible(c->Server);
    labServer->SetVisible(c->Server);
    if (c->Server) labServer->SetCaption(G().Server_name());
    labClientCap->SetVisible(c->Client);
    labClient->SetVisible(c->Client);
    if (c->Client) labClient->SetCaption(G().Usr());
}

void TFManutenzione::CambiaTipoLan() {
    // Setting the index at the end of this block can raise OnChange again. The flag makes the
    // nested call skip the block, which would otherwise call itself over and over.
    if (!automatismo) {
        automatismo = true;
        // Lowers the flag on every way out, also when SetTipoLan throws; left up, it would make
        // later choices go unheard.
        struct Fine {
            bool& a;
            ~Fine() { a = false; }
        } fine{automatismo};
        const int i = cxTipoLan->ItemIndex();
        if (i >= 0 && i < static_cast<int>(TipiInstallazione().size()))
            G().SetTipoLan(TipiInstallazione()[static_cast<std::size_t>(i)]);
        AggiornaRete(G().TipoLan());
        // Shows the type the globals now hold, not the one clicked, so the box agrees with them
        // also when no valid entry was selected.
        cxTipoLan->SetItemIndex(IndiceTipoLan(G().TipoLan()));
    }
    // The service is stopped before its settings are rewritten. This part stands outside the guard
    // and so runs for a nested call too.
    if (amb_.FermaServizioUtente) amb_.FermaServizioUtente();
    if (amb_.ScriviIniServizio) amb_.ScriviIniServizio();
}

void TFManutenzione::botUtentiClick() {
    // The conditions run left to right: the password is asked only for installation types that
    // have one, and the users appear only after it is accepted. The service settings are written
    // afterwards whatever the outcome.
    if (UtentiConPasswordAdmin(G().TipoLan()) && ChiediPasswordAdmin(amb_) && amb_.MostraUtenti) amb_.MostraUtenti();
    if (amb_.ScriviIniServizio) amb_.ScriviIniServizio();
}

void TFManutenzione::botPuntiniClick() {
    TForm* f = CreaFinestraUnaVolta("TFPassaClient");
    if (!f) {
        MessaggioAttenzione("FPassaClient non registrata");
        return;
    }
    f->SetTag(0);
    f->ShowModal();
    f->Release();
}

void TFManutenzione::botCartellaCondivisioniClick() {
    const std::string cartella = zel::Trim(edCartellaCondivisioni->Text());
    // An empty text means the folder is acceptable. Otherwise the text is the message to show, and
    // the stored folder does not change.
    const std::string errore = ControllaCartellaCondivisioni(cartella);
    if (!errore.empty()) {
        MessaggioAttenzione(errore);
        return;
    }
    G().SetCartellaCondivisioni(cartella);
    MessaggioAttenzione("Le cartelle condivise del server saranno collegate in " + cartella + ".");
}

void TFManutenzione::botAvanzateClick() {
    if (TForm* f = CreaFinestraUnaVolta("TFParametriGlobali")) f->Show();
    else MessaggioAttenzione("FParametriGlobali non registrata");
}

void TFManutenzione::botRiavvioSvcClick() {
    try {
        // If stopping the user service throws, the restart is not attempted and the user sees the
        // reason.
        if (amb_.FermaServizioUtente) amb_.FermaServizioUtente();
        if (amb_.RiavviaServizio) amb_.RiavviaServizio();
    } catch (const std::exception& e) {
        MessaggioAttenzione(e.what());
    }
}

// ---------------------------------------------------------------- "Aziende"

void TFManutenzione::CaricaAziende() {
    // The grid is detached while the rows are replaced, so it does not follow the cursor through
    // each append.
    dsAziende->DisableControls();
    Aziende.EmptyDataSet();
    // A row without a number is stored with NULL, which botModificaNomeClick later refuses to
    // edit.
    for (const TRigaAziendaManutenzione& r : RigheAziende(G().ListaAz(), amb_.RagSoc ? amb_.RagSoc() : std::string()))
        Aziende.AppendRecord({r.Numero ? Value(static_cast<std::int64_t>(*r.Numero)) : Value(), Value(r.Nome)});
    Aziende.First();
    dsAziende->EnableControls();
}

// Zero asks for a new company, a positive number edits that one. A dialog supplied through amb_
// takes precedence over the registered window.
void TFManutenzione::DialogoAzienda(int numero) {
    if (amb_.DialogoAzienda) {
        amb_.DialogoAzienda(numero);
    } else if (auto* f = dynamic_cast<TFinestraAziendeAggMod*>(CreaFinestraNuova("TFAziendeAggMod"))) {
        if (numero > 0) {
            f->SetStato(TStato::stEdit);
            f->SetnAzienda(numero);
        }
        f->ShowModal();
        f->Release();
    } else {
        MessaggioAttenzione("FAziendeAggMod non registrata");
    }
    // The list is read again after every outcome, because the dialog may have added or renamed a
    // company.
    CaricaAziende();
}

void TFManutenzione::botModificaNomeClick() {
    // An empty list or a row without a number gives 0. It has to be stopped here, since
    // DialogoAzienda would take 0 as a request for a new company.
    const int n = Aziende.IsEmpty() || Aziende.FieldByName("Numero").IsNull()
                      ? 0
                      : static_cast<int>(Aziende.FieldByName("Numero").AsInteger());
    if (n == 0) {
        MessaggioAttenzione("non capisco in che riga sono? rifare click sul pulsante");
        return;
    }
    DialogoAzienda(n);
}

void TFManutenzione::botAggiungiAziendaClick() { DialogoAzienda(0); }

// ---------------------------------------------------------------- "Reg. Cassa"

std::array<TCheckBox*, 5> TFManutenzione::Test() const { return {testapertura, test1, test2, test3, testchiusura}; }

// The first list entry means no register, so it gives -1, and entry 5 gives type 4. Take care
// which number a function wants: PaginaModello takes the list index, the Ecr functions this type.
int TFManutenzione::TipoEcr() const { return EcrListBox->ItemIndex() - 1; }
// Ports count from 1 and the list from 0: the first entry is port 1.
int TFManutenzione::NPorta() const { return cxPorta->ItemIndex() + 1; }

std::string TFManutenzione::CartellaRegCassa() const {
    std::string d = CartellaReport(G());
    // An empty folder stays empty: a slash added to it would point to the root of the disk.
    if (!d.empty() && d.back() != '/') d += '/';
    return d;
}

// Loads the driver library the selected model needs, if any, and hands the register functions a
// new environment. It has to run at each change of model, because they keep no other link to this
// window's choice.
void TFManutenzione::PreparaEcr() {
    const int tipo = TipoEcr();
    // The environment set earlier holds a plain pointer to this library, so no register function
    // may run between this line and ImpostaAmbienteEcr below.
    sl_.reset();
    // Types 0 and 1, the second and third entries of the list, are the ones driven through this
    // library; for the others the pointer stays null.
    if (tipo == 0 || tipo == 1) sl_ = std::make_unique<TLibreriaSl>(FileInstallato("W32SLM1.DLL"));
    TAmbienteEcr ae;
    ae.Avviso = [](const std::string& t) { MessaggioAttenzione(t); };
    // Only lent: sl_ remains the owner, and the destructor clears the environment before the
    // library goes.
    ae.Libreria = sl_.get();
    ae.Cartella = CartellaRegCassa();
    if (TVariabiliINI* ini = Ini()) ae.FileComandiOli = ini->fileComandiOli();
    ae.TestRegistratore = true;
    ImpostaAmbienteEcr(std::move(ae));
}

void TFManutenzione::tabRegCassaShow() {
    TVariabiliINI* ini = Ini();
    // The earlier value is put back at the end instead of a plain false, so a call made while the
    // flag is already up does not lower it.
    const bool prima = apertura;
    apertura = true;
    // The stored type is one less than the index: -1 selects the first entry and 4 selects entry
    // 5. A value outside the list is brought to its nearest end, so with nine models a stored 20
    // selects entry 8.
    EcrListBox->SetItemIndex(ini ? std::clamp(ini->RegCassa_NEcr() + 1, 0, EcrListBox->Items().Count() - 1) : 0);
    cxPorta->SetItemIndex(ini ? std::clamp(ini->RegCassa_Nporta() - 1, 0, cxPorta->Items().Count() - 1) : 0);
    apertura = prima;
    // Called directly, so that the tests, captions and driver match the model just set, whether or
    // not setting the index raises a click.
    EcrListBoxClick();
    cxVelocita->SetItemIndex(ini ? std::clamp(ini->RegCassa_Velocita(), 0, cxVelocita->Items().Count() - 1) : 3);
}

void TFManutenzione::EcrListBoxClick() {
    // Kept in a member because test1Click and test3Click later choose their action from it.
    pagina_ = PaginaModello(EcrListBox->ItemIndex());
    cxMicrelec->SetVisible(!pagina_.Bottone.empty());
    if (!pagina_.Bottone.empty()) cxMicrelec->SetCaption(pagina_.Bottone);
    gbTest->SetCaption(pagina_.CaptionGruppo);
    gbTest->SetVisible(pagina_.GruppoVisibile);
    cxPorta->SetEnabled(pagina_.Porta);
    cxVelocita->SetEnabled(pagina_.Velocita);
    const auto boxes = Test();
    for (std::size_t i = 0; i < boxes.size(); ++i) {
        boxes[i]->SetChecked(false);  // unticking makes no test act
        // Restores the plain caption, removing a result such as \" - NO\" that an earlier test
        // appended.
        boxes[i]->SetCaption(CaptionTest()[i]);
        boxes[i]->SetVisible(pagina_.Visibili[i]);
        boxes[i]->SetEnabled(pagina_.Abilitati[i]);
    }
    // These two captions depend on the model and must come after the loop, which has just written
    // the general ones.
    test1->SetCaption(pagina_.CaptionTest2);
    test3->SetCaption(pagina_.CaptionTest4);
    PreparaEcr();
}

// Decides whether a click on a test box counts. The boxes work as push buttons: only ticking acts,
// and not while code is setting them. While a command is being sent or an answer awaited the tick
// is taken back, so two commands do not overlap; ancheInCorso lifts this for opening the port.
bool TFManutenzione::Agisce(TCheckBox& box, bool ancheInCorso) {
    if (!box.Checked() || apertura) return false;
    if (!ancheInCorso && (TxTimer->Enabled() || RxTimer->Enabled())) {
        box.SetChecked(false);
        return false;
    }
    return true;
}

void TFManutenzione::SalvaPorta(bool conTipo) {
    TVariabiliINI* ini = Ini();
    if (!ini) return;
    ini->SetRegCassa_Nporta(NPorta());
    // The entry for no register is not stored from a test. Only BtnOkClick writes it, as type -1.
    if (conTipo && EcrListBox->ItemIndex() > 0) ini->SetRegCassa_NEcr(TipoEcr());
}

void TFManutenzione::Fatto(TCheckBox& box, const std::string& esito) {
    // A disabled box keeps its result in view and cannot run twice; choosing a model or the reset
    // in Timer1Timer makes it ready again.
    box.SetCaption(box.Caption() + esito);
    box.SetEnabled(false);
}

// Only queues the command. EcrInviaComando receives the two logical timers, and the sending itself
// happens later in TxTimerTimer.
void TFManutenzione::Accoda(const std::string& comando) {
    // Kept in a member because the timer handlers need the text after this call has returned.
    comando_ = comando;
    try {
        EcrInviaComando(TipoEcr(), comando_, rx_, {}, tx_);
    } catch (const std::exception& e) {
        MessaggioAttenzione(e.what());
    }
}

void TFManutenzione::testaperturaClick() {
    if (!Agisce(*testapertura, true)) return;
    SalvaPorta();
    // With no register selected the port number is still saved, but nothing is opened.
    if (EcrListBox->ItemIndex() <= 0) return;
    const int codice = EcrApriComunicazione(porta_, NPorta(), TipoEcr());
    Memo1->Lines().Add("Apertura porta -> " + std::to_string(codice));
    // Only code 0 means the port is open. After any other, the box stays enabled for another
    // attempt and the remaining tests stay closed.
    if (codice != 0) {
        testapertura->SetCaption(testapertura->Caption() + " - NO");
        return;
    }
    Fatto(*testapertura);
    // Enables the four remaining boxes without regard to the model; those it does not use stay out
    // of sight, because visibility was set separately.
    for (TCheckBox* b : {test1, test2, test3, testchiusura}) b->SetEnabled(true);
}

void TFManutenzione::test1Click() {
    if (!Agisce(*test1)) return;
    switch (pagina_.Test2) {
        // The NCR exchange sets the boxes itself, according to its outcome, so Fatto is not
        // called.
        case TAzioneTest2::ImportaScarichiNcr: ImportaScarichiNcr(); return;
        // Here test1 and test3 take turns: each disables itself and enables the other, and no
        // command is queued.
        case TAzioneTest2::PrelievoMicrelec:
            SalvaPorta();
            test1->SetEnabled(false);
            test3->SetEnabled(true);
            return;
        default:
            SalvaPorta();
            if (EcrListBox->ItemIndex() > 0) Accoda(ComandoProvaDisplay);
            Fatto(*test1);
    }
}

void TFManutenzione::test2Click() {
    if (!Agisce(*test2)) return;
    const int indice = EcrListBox->ItemIndex();
    try {
        // These are positions in the list, not stored types. Entries 4 and 7 write the receipt to
        // a file and use no port; the others queue a command.
        if (indice == 4) {
            Memo1->Lines().Clear();
            for (const std::string& r : ScontrinoProvaDitron()) Memo1->Lines().Add(r);
            ScriviFileRegistratore(CartellaRegCassa() + "Scontrino.txt", ScontrinoProvaDitron());
            // The receipt stays in the memo only while the file is written; if writing fails, this
            // line is skipped and the text remains for the user to read.
            Memo1->Lines().Clear();
            test2->SetCaption(CaptionTest()[2]);
        } else if (indice == 7) {
            ScriviFileRegistratore(Ini() ? Ini()->fileComandiOli() : std::string(), ScontrinoProvaOlivetti());
            test2->SetCaption(CaptionTest()[2]);
        } else {
            SalvaPorta();
            if (indice > 0) Accoda(ComandoScontrinoProva(TipoEcr()));
        }
    } catch (const std::exception& e) {
        // Nothing reached the register: the test may be tried again.
        MessaggioAttenzione(e.what());
        test2->SetChecked(false);
        return;
    }
    Fatto(*test2);
}

// The counterpart of test1Click: NCR exports its items, Micrelec hands the turn back to test1, and
// the other models get the command that closes the receipt.
void TFManutenzione::test3Click() {
    if (!Agisce(*test3)) return;
    switch (pagina_.Test4) {
        case TAzioneTest4::EsportaArticoliNcr: EsportaArticoliNcr(); return;
        case TAzioneTest4::InvioMicrelec:
            SalvaPorta();
            test3->SetEnabled(false);
            test1->SetEnabled(true);
            return;
        default:
            SalvaPorta();
            if (EcrListBox->ItemIndex() > 0) Accoda(ComandoChiusuraScontrino);
            Fatto(*test3);
    }
}

void TFManutenzione::testchiusuraClick() {
    if (!Agisce(*testchiusura)) return;
    SalvaPorta();
    if (EcrListBox->ItemIndex() > 0) {
        const int codice = EcrChiudiComunicazione(porta_, NPorta(), TipoEcr());
        Memo1->Lines().Add("Chiusura porta -> " + std::to_string(codice));
        Fatto(*testchiusura, codice != 0 ? " - NO" : " - OK");
    }
    // Leaves the result readable for a moment before Timer1Timer resets the boxes. Until then OK,
    // Annulla and closing the window are refused.
    Timer1->SetEnabled(true);
}

void TFManutenzione::Timer1Timer() {
    // Stops itself first, so the reset happens once and the window can be closed again.
    Timer1->SetEnabled(false);
    const auto boxes = Test();
    for (std::size_t i = 0; i < boxes.size(); ++i) {
        boxes[i]->SetCaption(CaptionTest()[i]);
        boxes[i]->SetChecked(false);
        // Back to the starting state: only the first box, which opens the port, can be used.
        boxes[i]->SetEnabled(i == 0);
    }
}

void TFManutenzione::TxTimerTimer() {
    Memo1->Lines().Add("Tx-> " + comando_);
    // The timers are not stopped here: EcrTrasmetti receives both, and what it changes in them
    // reaches the real timers through the Cambiato callbacks.
    EcrTrasmetti(porta_, NPorta(), comando_, risposta_, tx_, rx_, TipoEcr());
}

void TFManutenzione::RxTimerTimer() {
    EcrRicevi(porta_, NPorta(), comando_, risposta_, tx_, rx_, TipoEcr());
    // Written after the call, because EcrRicevi is what fills risposta_; the sent command can be
    // logged before its call, being known already.
    Memo1->Lines().Add("Rx<- " + risposta_);
}

void TFManutenzione::cxMicrelecClick() {
    // One button serves two purposes and its caption tells them apart, so this text must stay
    // equal to the one PaginaModello gives for entry 2. With any other caption it asks for the
    // command file.
    if (cxMicrelec->Caption() == "Pannello di controllo") {
        if (TForm* f = CreaFinestraUnaVolta("TFMicrelec")) f->Show();
        else MessaggioAttenzione("FMicrelec non registrata");
        return;
    }
    TVariabiliINI* ini = Ini();
    TOpenDialog d(this);
    const std::string attuale = ini ? ini->fileComandiOli() : std::string();
    // The dialog starts in the folder of the current file; with no file set yet, no folder is
    // proposed.
    d.SetInitialDir(attuale.empty() ? std::string() : fs::path(attuale).parent_path().string());
    d.SetFileName(attuale);
    d.Execute();
    MessaggioAttenzione("File comandi: " + d.FileName());
    if (ini) ini->SetfileComandiOli(d.FileName());
}

namespace {
// Opens a connection for a single operation; it closes when the caller's try block ends. Missing
// parameters become an exception, which both callers show as a message.
std::unique_ptr<zel::db::Connection> ConnessioneDati(const TAmbienteManutenzione& amb) {
    if (!amb.ParametriDati) throw std::runtime_error("Il database dell'azienda non è disponibile.");
    return std::make_unique<zel::db::Connection>(amb.ParametriDati());
}
}  // namespace

void TFManutenzione::EsportaArticoliNcr() {
    try {
        auto dati = ConnessioneDati(amb_);
        Memo1->Lines().Clear();
        // The zelvora:: prefix is required: inside the class the plain name finds the method with
        // the same name, not the function that does the work.
        for (const std::string& r : zelvora::EsportaArticoliNcr(*dati, CartellaRegCassa())) Memo1->Lines().Add(r);
    } catch (const std::exception& e) {
        MessaggioAttenzione(e.what());
        // The box is unticked but stays enabled, so the export can be tried again.
        test3->SetChecked(false);
        return;
    }
    // The export ends the exchange: both boxes stay disabled until a model is chosen again.
    test1->SetEnabled(false);
    test3->SetEnabled(false);
}

void TFManutenzione::ImportaScarichiNcr() {
    Memo1->Lines().Clear();
    try {
        auto dati = ConnessioneDati(amb_);
        const TEsitoScarichiNcr e = zelvora::ImportaScarichiNcr(
            *dati, CartellaRegCassa(), Ini() ? Ini()->ID_DocCassa() : 39, zel::CurrentClock()->Now(),
            [this](const std::string& f) {
                // Lets the window handle its waiting events, such as repainting, before the
                // message stops it at each file.
                Application().ProcessMessages();
                MessaggioAttenzione("Sto importando il file " + f);
            },
            [](const std::string& avviso) { MessaggioAttenzione(avviso); });
        for (const std::string& r : e.Righe) Memo1->Lines().Add(r);
    } catch (const std::exception& e) {
        MessaggioAttenzione(e.what());
        test1->SetChecked(false);
        return;
    }
    // For NCR the export box starts disabled and opens only here, so the sales have to be read
    // before a new item file is written.
    test1->SetEnabled(false);
    test3->SetEnabled(true);
}

// ---------------------------------------------------------------- OK, Annulla, drop

void TFManutenzione::BtnOkClick() {
    if (!BtnOk->Enabled()) return;
    TTabSheet* p = Pagine->ActivePage();
    if (p == PagManutenzione) {
        // A compaction that could not be carried out leaves the window open, so the user can try
        // again or untick the box.
        if (cxCompattazione->Checked() && !Compatta()) return;
    } else if (p == PagAziende) {
        if (!Aziende.IsEmpty()) G().SetAzienda("Az" + std::to_string(Aziende.RecNo()));
    } else if (p == PagRegCassa) {
        // The reset after closing the port is still pending; OK does nothing until it is over.
        if (Timer1->Enabled()) return;
        if (TVariabiliINI* ini = Ini()) {
            ini->SetRegCassa_Nporta(NPorta());
            // With the first entry selected this stores -1, which tabRegCassaShow turns back into
            // index 0.
            ini->SetRegCassa_NEcr(TipoEcr());
            ini->SetRegCassa_Velocita(cxVelocita->ItemIndex());
        }
    }
    // The remaining pages have nothing left to save, because their controls pass on each change as
    // it is made.
    Close();
}

void TFManutenzione::BtnAnnullaClick() {
    if (Timer1->Enabled()) return;
    Close();
}

void TFManutenzione::FormDropFiles(TObject*, const std::vector<std::string>& files) {
    for (const std::string& f : files) {
        // Files that are not scripts are passed over in silence, so a mixed selection can be
        // dropped.
        if (!FileScript(f)) continue;
        auto* runner = dynamic_cast<TFProcedureFirebird*>(CreaFinestraUnaVolta("TFProcedureFirebird"));
        if (!runner) {
            MessaggioAttenzione("FProcedureFirebird non registrata");
            return;
        }
        try {
            // A script that cannot be loaded gives a message, but the window is still shown and
            // the next file is still tried.
            runner->SetScriptFile(f);
        } catch (const std::exception& e) {
            MessaggioAttenzione(e.what());
        }
        runner->Show();
    }
}

// The one gate for every way of closing, including the window's own close button, which does not
// pass through the OK and Annulla handlers.
void TFManutenzione::FormCloseQuery(bool& CanClose) { CanClose = BtnOk->Enabled() && !Timer1->Enabled(); }

// Closing destroys the window instead of hiding it, which runs the destructor and so releases the
// driver library.
void TFManutenzione::FormClose(TCloseAction& Action) { Action = caFree; }

}  // namespace zelvora
