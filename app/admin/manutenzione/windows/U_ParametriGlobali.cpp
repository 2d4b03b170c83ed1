/*
 * Shows the program's global settings in a window and tries out the Firebird server behind them.
 * The constructor pairs each setting with an edit field, and MostraParametri refills those fields
 * by position. The buttons work independently of each other, building their connection data afresh
 * and answering in Memo or in a message box. User management, backup and version query log in with
 * the administrator data of the settings, while the user, ping and port tests take what is typed
 * in the window. EseguiAzioniAdmin offers the elevated actions to callers that have no such
 * window.
 */
#include "app/admin/manutenzione/windows/U_ParametriGlobali.h"

#include <chrono>
#include <filesystem>
#include <fstream>

#include "app/admin/backup/U_ObjBackup.h"
#include "app/admin/manutenzione/U_ParametriGlobali.h"
#include "app/core/windows/U_Messaggi.h"
#include "app/core/windows/U_RegistroFinestre.h"
#include "app/core/windows/U_TastiNavigatore.h"
#include "platform/core/Format.h"
#include "platform/core/Text.h"
#include "platform/db/Services.h"
#include "platform/os/Environment.h"
#include "platform/os/ShellOpen.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/Forms.h"

ZEL_FORM(U_ParametriGlobali)

namespace zelvora {

using namespace zel::ui;

namespace {
// The comma expression exists for its side effect: it registers the window class during static
// initialization and then yields true.
const bool registrata = (RegisterWindowClass(&TFParametriGlobali::Classe), true);

// Turns a setting's label into the name of its edit field by dropping the blanks and keeping the
// case: "Directory corrente" becomes "edDirectorycorrente". Changing a label therefore means
// renaming the field in the layout too.
std::string NomeCampo(const std::string& etichetta) {
    std::string n = "ed";
    for (char c : etichetta)
        if (c != ' ') n += c;
    return n;
}
}  // namespace

const TWindowClass& TFParametriGlobali::Classe() {
    using T = TFParametriGlobali;
    // Built once, on the first call, and shared by every instance. The strings are the handler and
    // component names the layout uses, so renaming one there needs the same change here.
    static const TWindowClassOf<T> c = [] {
        TWindowClassOf<T> c("TFParametriGlobali", zel::forms::U_ParametriGlobali, "TShapedForm");
        c.On("cxCaricaDatiClick", &T::cxCaricaDatiClick).On("cxTestConnessioneClick", &T::cxTestConnessioneClick)
            .On("cxMostraClick", &T::cxMostraClick).On("cxAggiungiClick", &T::cxAggiungiClick)
            .On("cxModificaClick", &T::cxModificaClick).On("cxCancellaClick", &T::cxCancellaClick)
            .On("cxTestUtenteClick", &T::cxTestUtenteClick).On("cxBackupClick", &T::cxBackupClick)
            .On("cxTestConnessioniClick", &T::cxTestConnessioniClick).On("cxTestBackupClick", &T::cxTestBackupClick)
            .On("cxInfoClick", &T::cxInfoClick).On("cxPingClick", &T::cxPingClick)
            .On("cxTestPortaClick", &T::cxTestPortaClick).On("cxApriAliasesClick", &T::cxApriAliasesClick)
            .On("cxApriConfigClick", &T::cxApriConfigClick)
            .On("cxTestFirebirdInstallatoClick", &T::cxTestFirebirdInstallatoClick)
            .On("cxStartClick", &T::cxStartClick).On("cxStopClick", &T::cxStopClick)
            .On("cxAzioniAdminClick", &T::cxAzioniAdminClick).On("cxButton1Click", &T::cxButton1Click)
            .On("FormShow", &T::FormShow).On("FormKeyDown", &T::FormKeyDown).On("FormClose", &T::FormClose);
        // Ties layout components to the members that the handlers use directly. The fields of the
        // settings list are instead found by name in the constructor.
        c.Component("edDirectorycorrente", &T::edDirectorycorrente).Component("edServer", &T::edServer)
            .Component("edProtocollo", &T::edProtocollo).Component("edUtente", &T::edUtente)
            .Component("edPassword", &T::edPassword).Component("edUtenteGestione", &T::edUtenteGestione)
            .Component("edPasswordGestione", &T::edPasswordGestione).Component("cxDebug", &T::cxDebug)
            .Component("cxAdmin", &T::cxAdmin).Component("cxCreaAlias", &T::cxCreaAlias)
            .Component("cxCondividi", &T::cxCondividi).Component("cxScondividi", &T::cxScondividi)
            .Component("Memo", &T::Memo).Component("cxCaricaDati", &T::cxCaricaDati)
            .Component("cxTestConnessione", &T::cxTestConnessione).Component("cxMostra", &T::cxMostra)
            .Component("cxAggiungi", &T::cxAggiungi).Component("cxModifica", &T::cxModifica)
            .Component("cxCancella", &T::cxCancella).Component("cxTestUtente", &T::cxTestUtente)
            .Component("cxBackup", &T::cxBackup).Component("cxInfo", &T::cxInfo).Component("cxPing", &T::cxPing)
            .Component("cxTestPorta", &T::cxTestPorta).Component("cxApriAliases", &T::cxApriAliases)
            .Component("cxApriConfig", &T::cxApriConfig)
            .Component("cxTestFirebirdInstallato", &T::cxTestFirebirdInstallato).Component("cxStart", &T::cxStart)
            .Component("cxStop", &T::cxStop).Component("cxAzioniAdmin", &T::cxAzioniAdmin)
            .Component("cxGet", &T::cxGet).Component("cxTestConnessioni", &T::cxTestConnessioni)
            .Component("cxTestBackup", &T::cxTestBackup);
        return c;
    }();
    return c;
}

TFParametriGlobali::TFParametriGlobali(TComponent* AOwner, const TAmbienteManutenzione& amb)
    : TShapedForm(AOwner), amb_(amb) {
    (void)registrata;
    // Loading must come first: FindComponent and the bound members used below depend on the
    // components it creates.
    LoadForm(*this, Classe());
    // G() dereferences the callback's result without a test, so a missing callback or a null
    // result has to stop the window here.
    if (!amb_.VarGlob || !amb_.VarGlob()) throw std::runtime_error("Parametri globali: impostazioni non disponibili");
    for (const TVoceParametro& v : ParametriGlobali(G(), Server())) {
        // A label without a matching TEdit is a mismatch between the settings list and the layout,
        // and it stops the window from opening instead of leaving a gap that would shift the later
        // values.
        auto* e = dynamic_cast<TEdit*>(FindComponent(NomeCampo(v.Etichetta)));
        if (!e) throw std::logic_error("U_ParametriGlobali.zfm: manca " + NomeCampo(v.Etichetta));
        // Valori keeps the order of ParametriGlobali, which MostraParametri relies on to pair
        // values with fields by index.
        Valori.push_back(e);
    }
    edServer->SetText(G().Server_name());
    edPassword->SetText(G().PwServerPredefinita());
    MostraParametri();
}

// The callback is asked on every use, so it has to keep returning a valid pointer for as long as
// the window is open.
TVarGlob& TFParametriGlobali::G() const { return *amb_.VarGlob(); }
TServerFirebird TFParametriGlobali::Server() const { return amb_.ServerFirebird ? amb_.ServerFirebird() : TServerFirebird{}; }

// Rebuilt from the current settings at each call and independent of the user and password typed in
// the window, which serve cxTestUtenteClick alone.
zel::db::ServiceParams TFParametriGlobali::Amministratore() const {
    return ParametriServizio(G().TipoLan(), G().Server_name(), G().PwSYSDBA());
}

void TFParametriGlobali::MostraParametri() {
    const auto voci = ParametriGlobali(G(), Server());
    // The values are computed again and paired with the fields by index. The double bound keeps
    // the loop inside both vectors should the list differ in length from the one the constructor
    // saw.
    for (std::size_t i = 0; i < voci.size() && i < Valori.size(); ++i) Valori[i]->SetText(voci[i].Valore);
    cxDebug->SetChecked(G().Debug());
    cxAdmin->SetChecked(isZelAdmin());
}

TForm* TFParametriGlobali::ApriTestConnessione() {
    // The name, with its three Ns, must equal the key used in RegistraFinestreManutenzione. An
    // unknown name ends in the message, and the caller gets null.
    TForm* f = CreaFinestraUnaVolta("TFTEST_CONNNESSIONE");
    if (f) f->Show();
    else MessaggioAttenzione("FTEST_CONNNESSIONE non registrata");
    return f;
}

void TFParametriGlobali::cxCaricaDatiClick() { MostraParametri(); }
void TFParametriGlobali::cxTestConnessioneClick() { ApriTestConnessione(); }
void TFParametriGlobali::cxButton1Click() {
    std::error_code ec;
    // With the error_code overload a failure does not throw: it returns an empty path, and the
    // field is blanked.
    edDirectorycorrente->SetText(std::filesystem::current_path(ec).string());
}

// ---------------------------------------------------------------- users

void TFParametriGlobali::cxMostraClick() {
    try {
        zel::db::ServiceManager s(Amministratore());
        // The list is read before Memo is cleared, so a failed login leaves the previous text in
        // place.
        const auto utenti = s.Users();
        Memo->Lines().Clear();
        for (const auto& u : utenti) Memo->Lines().Add(u.name + " " + u.firstName);
    } catch (const std::exception& e) {
        MessaggioAttenzione(e.what());
    }
}

void TFParametriGlobali::cxAggiungiClick() {
    try {
        zel::db::UserInfo u;
        // Only the name is trimmed. The password goes through as typed, because a blank may be
        // part of it.
        u.name = zel::Trim(edUtenteGestione->Text());
        u.password = edPasswordGestione->Text();
        zel::db::ServiceManager(Amministratore()).AddUser(u);
    } catch (const std::exception& e) {
        MessaggioAttenzione(e.what());
    }
}

void TFParametriGlobali::cxModificaClick() {
    try {
        // Only the name and the password are filled in here; the other members of the change keep
        // their defaults.
        zel::db::UserChange u;
        u.name = zel::Trim(edUtenteGestione->Text());
        u.password = edPasswordGestione->Text();
        zel::db::ServiceManager(Amministratore()).ModifyUser(u);
    } catch (const std::exception& e) {
        MessaggioAttenzione(e.what());
    }
}

void TFParametriGlobali::cxCancellaClick() {
    try {
        zel::db::ServiceManager(Amministratore()).DeleteUser(zel::Trim(edUtenteGestione->Text()));
    } catch (const std::exception& e) {
        MessaggioAttenzione(e.what());
    }
}

void TFParametriGlobali::cxTestUtenteClick() {
    zel::db::ServiceParams p;
    p.server = zel::Trim(edServer->Text());
    p.user = zel::Trim(edUtente->Text());
    p.password = edPassword->Text();
    try {
        // The version itself is discarded: the query serves to prove that the server accepts the
        // typed credentials, and an exception is the negative answer.
        zel::db::ServiceManager(p).ServerVersion();
        MessaggioAttenzione("Collegato");
    } catch (const std::exception& e) {
        // The password stays out of the message.
        MessaggioDebug("Errore su cxTestUtenteClick\nuser name: " + p.user + "\n" + e.what());
    }
}

// ---------------------------------------------------------------- server

void TFParametriGlobali::cxBackupClick() {
    // Cleared before the attempt, unlike in cxMostraClick: the parameters are written one by one
    // ahead of the backup, so after a failure Memo still shows what it was started with.
    Memo->Lines().Clear();
    try {
        const zel::db::ServiceParams p = Amministratore();
        const std::string file = G().bkPath(cdDati);
        const std::string db = DatabaseServizio(p, G().DataRoot(), G().Azienda(), cdDati);
        Memo->Lines().Add("DatabaseName: " + db);
        Memo->Lines().Add("BackupFile: " + file);
        Memo->Lines().Add("LibraryName: " + G().FBVendorLib());
        Memo->Lines().Add("ServerName: " + p.server);
        Memo->Lines().Add("user_name: " + p.user);
        // Memo is readable on screen, so the password passes through Mascherata first.
        Memo->Lines().Add("password: " + Mascherata(p.password));
        zel::db::BackupOptions o;
        // Tells Firebird not to clean up old record versions while it reads, which spares the
        // backup that extra work.
        o.noGarbageCollect = true;
        zel::db::ServiceManager(p).Backup(db, file, o);
        // Reached only if Backup returned without throwing.
        Memo->Lines().Add("Backup Eseguito");
    } catch (const std::exception& e) {
        ShowMessage(e.what());
    }
}

void TFParametriGlobali::cxTestConnessioniClick() {
    // The attachments the company database reports, the probe's own left out.
    try {
        const zel::db::ConnectionParams p = amb_.ParametriDati ? amb_.ParametriDati() : zel::db::ConnectionParams{};
        zel::db::Connection c(p);
        // With 3 attachments reported, the line reads "Utenti: 2". Memo is cleared after the
        // count, so an error keeps the old text.
        const int utenti = c.AttachmentCount() - 1;
        Memo->Lines().Clear();
        Memo->Lines().Add("Utenti: " + std::to_string(utenti));
        Memo->Lines().Add("DB: 1");
        Memo->Lines().Add("DB 1: " + p.database);
    } catch (const std::exception& e) {
        MessaggioAttenzione(std::string("Errore nel leggere gli utenti connessi\n") + e.what());
    }
}

void TFParametriGlobali::cxTestBackupClick() {
    const auto inizio = std::chrono::steady_clock::now();
    TZelBackup bk(G().ZelDir());
    const bool ok = bk.FaiBackup(bkManuale, "Az1");
    // steady_clock is unaffected by changes to the system time. The elapsed seconds become a
    // fraction of a day: 43.2 seconds / 86400 = 0.0005, which the format below prints with up to
    // ten decimals and no trailing zeros.
    const double giorni = std::chrono::duration<double>(std::chrono::steady_clock::now() - inizio).count() / 86400.0;
    if (!ok) {
        // A backup that saved nothing is not reported as done.
        std::string testo = "Backup non riuscito:";
        for (const std::string& e : bk.Errori()) testo += "\n" + e;
        MessaggioAttenzione(testo);
        return;
    }
    MessaggioAttenzione("Fatto: " + zel::FormatFloat("0.##########", giorni));
}

void TFParametriGlobali::cxInfoClick() {
    try {
        const std::string v = zel::db::ServiceManager(Amministratore()).ServerVersion();
        // Appended without clearing, so the version can be read beneath an earlier result.
        Memo->Lines().Add("ServerVersion: " + v);
    } catch (const std::exception& e) {
        MessaggioAttenzione(std::string("Errore nel leggere la versione di firebird\n") + e.what());
    }
}

void TFParametriGlobali::cxPingClick() {
    const bool ok = Ping(zel::Trim(edServer->Text()), [](const std::string& t) { ShowMessage(t); });
    MessaggioAttenzione(ok ? "Ping riuscito" : "Ping non riuscito !");
}

void TFParametriGlobali::cxTestPortaClick() {
    // Starts as false so that an exception also counts as closed: the user then sees the error
    // text first and the closed-port message after it.
    bool aperta = false;
    try {
        aperta = TestPorta3050(zel::Trim(edServer->Text()));
    } catch (const std::exception& e) {
        ShowMessage(e.what());
    }
    MessaggioAttenzione(aperta ? "Porta 3050 aperta" : "Porta 3050 CHIUSA !");
}

void TFParametriGlobali::MostraFile(const std::string& nome) {
    // Shown here rather than handed to another program: a configuration file is
    // not among the documents the system opens.
    const std::string file = firebirdDir(Server()) + nome;
    std::ifstream in(file);
    // Tested before Memo is cleared, so a file that cannot be opened leaves the current text on
    // screen.
    if (!in) {
        MessaggioAttenzione("Non riesco ad aprire: " + file);
        return;
    }
    Memo->Lines().Clear();
    for (std::string riga; std::getline(in, riga);) Memo->Lines().Add(riga);
}

void TFParametriGlobali::cxApriAliasesClick() { MostraFile("databases.conf"); }
void TFParametriGlobali::cxApriConfigClick() { MostraFile("firebird.conf"); }

void TFParametriGlobali::cxTestFirebirdInstallatoClick() {
    const TServerFirebird fb = Server();
    const std::uint32_t stato = ServiceGetStatus(fb, fb.Servizio);
    MessaggioAttenzione(StatoServizioToStr(stato));
    MessaggioAttenzione(stato != SERVICE_RUNNING ? "True" : "False");
}

// Nothing is returned to this window: whatever the start has to report arrives through the
// callback.
void TFParametriGlobali::cxStartClick() { FirebirdStart(Server(), [](const std::string& t) { MessaggioAttenzione(t); }); }
void TFParametriGlobali::cxStopClick() { FirebirdStop(Server(), [](const std::string& t) { MessaggioAttenzione(t); }); }

// ---------------------------------------------------------------- hand-off

void TFParametriGlobali::cxAzioniAdminClick() {
    // The request starts from the settings, and then the three check boxes overwrite their own
    // flags, so an unticked box switches its action off whatever RichiestaAdmin proposed.
    TRichiestaAdmin r = RichiestaAdmin(G(), Server());
    r.Fai_Alias = cxCreaAlias->Checked();
    r.Fai_CondividiCartelle = cxCondividi->Checked();
    r.Fai_TogliCondivisione = cxScondividi->Checked();
    // The callback given to AvvioPkexec processes pending messages, so that the window can repaint
    // while the elevated tool runs.
    const CAvvioElevato avvio = amb_.AvvioElevato ? amb_.AvvioElevato : AvvioPkexec([] { Application().ProcessMessages(); });
    const TEsitoAzioniAdmin e = AzioniAdmin(r, G().ZelDir(), zel::os::InstalledFile("ZelAdmin", G().ZelDir()).string(), avvio);
    Memo->Lines().Clear();
    Memo->Lines().Add(e.Riuscito ? "Operazioni di amministratore eseguite." : e.Messaggio);
    if (!e.Log.empty()) {
        Memo->Lines().Add("");
        std::size_t i = 0;
        // Splits the log at line feeds. For "a\nb" it adds "a" and moves i to 2; no further line
        // feed is found, and the check below adds the remaining "b". For "a\n" i ends up equal to
        // the size, so no empty last line appears.
        for (std::size_t j; (j = e.Log.find('\n', i)) != std::string::npos; i = j + 1) Memo->Lines().Add(e.Log.substr(i, j - i));
        if (i < e.Log.size()) Memo->Lines().Add(e.Log.substr(i));
    }
    if (!e.Riuscito) MessaggioAttenzione(e.Messaggio);
}

// Runs the elevated actions on behalf of the program and reports to the user itself; the caller
// only needs the returned flag. An empty avvio falls back to pkexec, as in cxAzioniAdminClick.
bool EseguiAzioniAdmin(TVarGlob& g, const TServerFirebird& fb, TAzioniAdmin azioni, const CAvvioElevato& avvio) {
    const CAvvioElevato a = avvio ? avvio : AvvioPkexec([] { Application().ProcessMessages(); });
    const std::optional<TEsitoAzioniAdmin> esito = AzioniAdminDelProgramma(g, fb, azioni, a);
    // No outcome at all counts as success, and no message is shown.
    if (!esito) return true;
    const TEsitoAzioniAdmin& e = *esito;
    // Independent of Riuscito: the shared-folder text is shown even when the actions as a whole
    // failed.
    if (!e.Output.CartellaUfficio.empty()) MessaggioAttenzione(TestoCartellaUfficio(e.Output));
    if (!e.Riuscito) MessaggioAttenzione(e.Messaggio);
    // The question is asked only in debug mode, and only answer 1 opens the log. Failing to open
    // it produces a message but does not alter the result returned below.
    if (g.Debug() && DialogoMessaggio("Attenzione !", "Visualizzare log operazioni effettuate?", 0, "OK", "Annulla") == 1) {
        const std::string log = (std::filesystem::path(g.ZelDir()) / "AdminLog.txt").string();
        try {
            zel::os::OpenWithSystem(log);
        } catch (const std::exception&) {
            MessaggioAttenzione("Non riesco ad aprire:" + log);
        }
    }
    return e.Riuscito;
}

// ---------------------------------------------------------------- form

void TFParametriGlobali::FormShow() { PosizionaFinestra(*this); }

void TFParametriGlobali::FormKeyDown(Word& key, TShiftState shift) {
    TastiFinestra(*this, nullptr, key, shift);
}

// The factory creates the window with new; caFree has it destroyed on closing instead of merely
// hidden, so pointers to it must not be used afterwards.
void TFParametriGlobali::FormClose(TCloseAction& Action) { Action = caFree; }

}  // namespace zelvora
