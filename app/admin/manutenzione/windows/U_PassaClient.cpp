/*
 * Drives the client setup window through two timers. Showing it sets the role and arms
 * ecoScandaglio, which fills the server list once; a change of server restarts Timer1, whose tick
 * probes the chosen host. VerificaServer leaves its findings in EsitoDir, EsitoPing and
 * EsitoPorta, and AggiornaPulsanti turns the folder and port results into enabled buttons.
 * BtnOkClick does not rely on those flags: it tests the login itself and looks for Data.ini before
 * the server and password reach the shared settings.
 */
#include "app/admin/manutenzione/windows/U_PassaClient.h"

#include <filesystem>

#include "app/admin/manutenzione/U_PassaClient.h"
#include "app/admin/manutenzione/windows/U_PasswordAdmin.h"
#include "app/core/U_ZelFunctionDB.h"
#include "app/core/windows/S_UserPw.h"
#include "app/core/windows/U_Messaggi.h"
#include "platform/core/Text.h"
#include "platform/graphics/Graphics.h"
#include "platform/ui/Dialogs.h"

ZEL_FORM(U_PassaClient)

namespace zelvora {

using namespace zel::ui;

namespace {
// Registers the class during static initialization; the comma expression only gives the constant a
// value, and the constructor mentions it so that it counts as used.
const bool registrata = (RegisterWindowClass(&TFPassaClient::Classe), true);
}  // namespace

const TWindowClass& TFPassaClient::Classe() {
    using T = TFPassaClient;
    // Built on the first call and shared by later ones. The strings are the names used by the
    // layout, so a handler or component renamed there must be renamed here too.
    static const TWindowClassOf<T> c = [] {
        TWindowClassOf<T> c("TFPassaClient", zel::forms::U_PassaClient, "TShapedForm");
        c.On("FormShow", &T::FormShow).On("FormKeyDown", &T::FormKeyDown)
            .On("ecoScandaglioTimer", &T::ecoScandaglioTimer)
            .On("cxServerPropertiesEditValueChanged", &T::cxServerPropertiesEditValueChanged)
            .On("Timer1Timer", &T::Timer1Timer).On("SpeedButton1Click", &T::SpeedButton1Click)
            .On("SpeedButton2Click", &T::SpeedButton2Click).On("SpeedButton3Click", &T::SpeedButton3Click)
            .On("cxWinUserPropertiesEditValueChanged", &T::cxWinUserPropertiesEditValueChanged)
            .On("cxWinPwPropertiesEditValueChanged", &T::cxWinPwPropertiesEditValueChanged)
            .On("BtnOkClick", &T::BtnOkClick)
            .On("BtnAnnullaClick", &T::BtnAnnullaClick);
        c.Component("cxServer", &T::cxServer).Component("cxIP_Server", &T::cxIP_Server)
            .Component("cxPassword", &T::cxPassword).Component("cxWinUser", &T::cxWinUser)
            .Component("cxWinPw", &T::cxWinPw).Component("SpeedButton3", &T::SpeedButton3).Component("labIP", &T::labIP)
            .Component("labUserName", &T::labUserName).Component("labDir", &T::labDir)
            .Component("labPing", &T::labPing).Component("labPorta", &T::labPorta).Component("ricorda", &T::ricorda)
            .Component("imgDir", &T::imgDir).Component("imgPing", &T::imgPing).Component("imgPorta", &T::imgPorta)
            .Component("SpeedButton1", &T::SpeedButton1).Component("SpeedButton2", &T::SpeedButton2)
            .Component("BtnOk", &T::BtnOk).Component("BtnAnnulla", &T::BtnAnnulla)
            .Component("ecoScandaglio", &T::ecoScandaglio).Component("Timer1", &T::Timer1);
        return c;
    }();
    return c;
}

TFPassaClient::TFPassaClient(TComponent* AOwner, const TAmbienteManutenzione& amb)
    : TShapedForm(AOwner), amb_(amb) {
    (void)registrata;
    LoadForm(*this, Classe());
    // G() dereferences amb_.VarGlob() without a check, so a window without settings is refused
    // here.
    if (!amb_.VarGlob || !amb_.VarGlob()) throw std::runtime_error("Impostazioni client: impostazioni non disponibili");
    cxIP_Server->SetText("");
    cxIP_Server->SetEnabled(false);
    labIP->SetEnabled(false);
    FConnesso = false;
    if (TVariabiliINI* ini = Ini()) {
        cxWinUser->SetText(ini->win_user());
        cxWinPw->SetText(ini->win_password());
    }
    cxWinUser->SetEnabled(false);
    cxWinPw->SetEnabled(false);
    SpeedButton3->SetEnabled(false);
    SpeedButton1->SetEnabled(false);
    ricorda->SetEnabled(false);
    // The folder must end with its separator, since the file name is simply appended.
    const std::string res = TZelForm::Corrente() ? TZelForm::Corrente()->ResDir() : CartellaRisorse();
    // The order matters: MostraEsito uses its result as the index, 0 for Ko.png and 1 for Ok.png.
    const char* file[] = {"Ko.png", "Ok.png"};
    for (int i = 0; i < 2; ++i) {
        try {
            immagini_[i] = zel::ui::ReadFileBytes(res + file[i]);
        } catch (const std::exception&) {
            immagini_[i].clear();  // the line's text still tells
        }
    }
}

TVarGlob& TFPassaClient::G() const { return *amb_.VarGlob(); }

// Utente, set here, is the login that BtnOkClick tests and the user that SpeedButton1Click opens.
// A role other than the two client ones changes nothing.
void TFPassaClient::SetTipoLan(TTipoLan tipo) {
    if (tipo == pcClient) {
        SetCaption("Connessione Client");
        Utente = Nome_utente_pc();
    } else if (tipo == pcClientAdmin) {
        SetCaption("Connessione Client amministrativo");
        Utente = "SYSDBA";
    } else {
        return;
    }
    FTipoLan = tipo;
    labUserName->SetCaption(Utente);
}

void TFPassaClient::FormShow() {
    // The callers tell the role by the window's tag.
    SetTipoLan(Tag() == 1 ? pcClientAdmin : pcClient);
    // The search is left to the timer, so FormShow returns without waiting for the network.
    ecoScandaglio->SetEnabled(true);
}

void TFPassaClient::FormKeyDown(Word& key, TShiftState shift) {
    if (key == VK_ESCAPE) {
        key = 0;
        BtnAnnullaClick();
    } else if (key == VK_RETURN) {
        // Enter moves to the next control, Shift+Enter to the previous one.
        if (TWinControl* n = FindNextControl(ActiveControl(), !shift.Contains(ssShift))) SetActiveControl(n);
        key = 0;
    }
}

void TFPassaClient::ecoScandaglioTimer() {
    // Stopped before the search, so the list is filled once per showing and a slow search is not
    // started again by another tick.
    ecoScandaglio->SetEnabled(false);
    ElencaServer();
}

// The servers offered: those announced on the network, the one configured, and
// the entry for typing another.
void TFPassaClient::ElencaServer() {
    cxServer->Items().Clear();
    cxServer->SetItemIndex(-1);
    {
        // The destructor puts the cursor back however the block is left.
        struct Attesa {
            Attesa() { Screen().SetCursor(crHourGlass); }
            ~Attesa() { Screen().SetCursor(crDefault); }
        } attesa;
        try {
            // A failed search is only reported: the configured server and the manual entry are
            // still added below.
            for (const std::string& s : ServerAnnunciati()) cxServer->Items().Add(s);
        } catch (const std::exception& e) {
            MessaggioAttenzione(std::string("Errore nella ricerca dei pc della rete\n") + e.what());
        }
    }
    const std::string configurato = G().Server_name();
    // Added only if the search did not find it: with PC1 and PC2 announced and PC2 configured, the
    // list is PC1, PC2 and the manual entry.
    if (!configurato.empty() && cxServer->Items().IndexOf(configurato) < 0) cxServer->Items().Add(configurato);
    cxServer->Items().Add(VoceServerManuale);
    cxServer->SetText(configurato);
    // Called directly, so the check is armed whether or not SetText raises the change event; a
    // second call merely restarts the wait.
    cxServerPropertiesEditValueChanged();
}

void TFPassaClient::cxServerPropertiesEditValueChanged() {
    // Off and on again restarts the interval, so while a name is being typed the probe waits for a
    // pause instead of running at each letter.
    Timer1->SetEnabled(false);
    Timer1->SetEnabled(true);
}

std::string TFPassaClient::Valore() const {
    const std::string t = zel::Trim(cxServer->Text());
    // Turns the visible text of the manual entry into its internal value; other text is returned
    // trimmed.
    return t == VoceServerManuale ? std::string(ValoreServerManuale) : t;
}

void TFPassaClient::Timer1Timer() {
    Timer1->SetEnabled(false);
    const bool manuale = Valore() == ValoreServerManuale;
    cxIP_Server->SetEnabled(manuale);
    labIP->SetEnabled(manuale);
    SpeedButton2->SetEnabled(manuale);
    // The manual entry gives an empty host, so nothing is probed: the address typed in cxIP_Server
    // is first used by BtnOkClick.
    const std::string host = manuale ? std::string() : Valore();
    if (!host.empty()) {
        VerificaServer(host);
    } else {
        SpeedButton1->SetEnabled(false);
        ricorda->SetEnabled(false);
    }
}

// Runs the three checks in sequence, each writing its own label and picture. A failed check does
// not stop the next, so the user sees the whole state of the server.
void TFPassaClient::VerificaServer(const std::string& host) {
    EsitoDir = EsitoPing = EsitoPorta = false;
    // Hides the pictures of the previous server until the new results are in.
    for (TImage* i : {imgDir, imgPing, imgPorta}) MostraEsito(*i, -1);
    labDir->SetCaption("controllo se la porta 3050 è aperta");
    std::string cartella;
    try {
        cartella = CartellaAz1Res(G().CartellaCondivisioni(), host);
        std::error_code ec;
        // The folder counts as reachable only if Data.ini is found in it. With the error code, a
        // file system error gives false instead of an exception.
        EsitoDir = std::filesystem::exists(cartella + "Data.ini", ec);
        labDir->SetCaption("La cartella " + cartella + (EsitoDir ? " è raggiungibile" : " NON è raggiungibile"));
    } catch (const std::exception&) {
        EsitoDir = false;
        // If the path itself could not be built, cartella is still empty and the host is named
        // instead.
        labDir->SetCaption("ERRORE: La cartella " + (cartella.empty() ? host : cartella) + " non è raggiungibile");
    }
    MostraEsito(*imgDir, EsitoDir);
    SpeedButton3->SetEnabled(true);
    // The Windows credentials can be typed only while the share is not readable.
    cxWinUser->SetEnabled(!EsitoDir);
    cxWinPw->SetEnabled(!EsitoDir);
    if (!EsitoDir) {
        // To be completed as SERVER\utente; a user already named for this server stays.
        const std::string prefisso = zel::UpperCase(host + "\\");
        // rfind from position 0 is a "starts with" test, made in upper case: for host PC1,
        // "pc1\mario" stays, while "mario" or "PC2\mario" becomes "PC1\".
        if (zel::UpperCase(cxWinUser->Text()).rfind(prefisso, 0) != 0) cxWinUser->SetText(host + "\\");
    }
    std::string perche;
    // Informative only: AggiornaPulsanti does not look at EsitoPing, so a server that ignores
    // pings can still be used.
    EsitoPing = Ping(host, [&perche](const std::string& t) { perche = t; });
    labPing->SetCaption(EsitoPing ? "Ping: OK"
                                  : "Ping: Errore:" + perche + " non è indispensabile per il funzionamento di Zelvora.");
    MostraEsito(*imgPing, EsitoPing);
    try {
        EsitoPorta = TestPorta3050(host, PortaServer);
    } catch (const std::exception& e) {
        // An error during the test counts as a closed port; its text goes to the debug messages
        // only.
        EsitoPorta = false;
        MessaggioDebug(e.what());
    }
    MessaggioDebug(EsitoPorta ? "La pora 3050 è aperta" : "La porta 3050 è chiusa!");
    labPorta->SetCaption(EsitoPorta ? "porta OK" : "errore su apertura porta");
    MostraEsito(*imgPorta, EsitoPorta);
    AggiornaPulsanti();
}

void TFPassaClient::AggiornaPulsanti() {
    const bool ok = UtentiRaggiungibili(EsitoDir, EsitoPorta);
    SpeedButton1->SetEnabled(ok);
    ricorda->SetEnabled(ok);
    // The password field is only ever enabled here; a later failed check leaves it as it is.
    if (ok) cxPassword->SetEnabled(true);
}

// Callers pass a bool as 0 or 1, or -1 to hide the picture.
void TFPassaClient::MostraEsito(TImage& img, int esito) {
    img.SetHint(esito < 0 ? "" : esito ? "OK" : "KO");
    img.SetVisible(esito >= 0);
    // The test for a negative value must come first, as it keeps -1 from being used as an index.
    // An image that could not be read leaves the picture empty, with the hint still set.
    if (esito < 0 || immagini_[esito].empty()) img.Picture().Clear();
    else if (img.Picture().Encoded() != immagini_[esito]) img.Picture().LoadFromBytes(immagini_[esito]);
}

void TFPassaClient::SpeedButton2Click() {
    // A manual server is not probed, so the password is opened without waiting for
    // AggiornaPulsanti; the login is proved on OK.
    cxPassword->SetEnabled(true);
    ricorda->SetEnabled(true);
}

void TFPassaClient::cxWinUserPropertiesEditValueChanged() {
    // Stored at each change, because SpeedButton3Click prefers the ini's values to the fields.
    if (TVariabiliINI* ini = Ini()) ini->Setwin_user(cxWinUser->Text());
}

void TFPassaClient::cxWinPwPropertiesEditValueChanged() {
    if (TVariabiliINI* ini = Ini()) ini->Setwin_password(cxWinPw->Text());
}

// The share of the server with this user's credentials, remembered for the next
// sessions; then the server is checked again.
void TFPassaClient::SpeedButton3Click() {
    const std::string host = zel::Trim(cxServer->Text());
    TVariabiliINI* ini = Ini();
    // The fields are read only when there is no ini.
    const std::string utente = zel::Trim(ini ? ini->win_user() : cxWinUser->Text());
    const std::string pw = zel::Trim(ini ? ini->win_password() : cxWinPw->Text());
    TCondivisioniRete rete;
    rete.Radice = G().CartellaCondivisioni();
    rete.Cartella = (std::filesystem::path(G().ZelDir()) / "rete").string();
    bool ok = false;
    {
        struct Attesa {
            Attesa() { Screen().SetCursor(crHourGlass); }
            ~Attesa() { Screen().SetCursor(crDefault); }
        } attesa;
        try {
            ok = ConnettiCartellaRete(rete, host, "Az1Res", utente, pw);
        } catch (const std::exception& e) {
            MessaggioAttenzione(std::string("Connessione della cartella condivisa non riuscita:\n") + e.what());
            return;
        }
    }
    // On success the whole check is repeated, which refreshes the flags and the buttons that
    // depend on them.
    if (ok) VerificaServer(host);
    else MessaggioAttenzione("Le credenziali fornite non sono esatte!");
}

void TFPassaClient::SpeedButton1Click() {
    if (!UtentiRaggiungibili(EsitoDir, EsitoPorta)) return;
    const std::string host = zel::Trim(cxServer->Text());
    // Works on a copy, so that the password is proved on the chosen host while amb_ keeps its own
    // administrator service.
    TAmbienteManutenzione admin = amb_;
    admin.ServizioAdmin = [host] {
        zel::db::ServiceParams p;
        p.server = host;
        return p;
    };
    const auto pwAdmin = PasswordAdminProvata(admin);
    // Cancelled or wrong password: leaves before the configured server is changed.
    if (!pwAdmin) return;
    G().SetServer_name(host);
    // The server's users as its administrator, with the password just proved there.
    zel::db::ServiceParams p;
    p.server = host;
    p.user = "SYSDBA";
    p.password = *pwAdmin;
    Owned<TFUserPw> utenti(CreateForm<TFUserPw>(&Application(), ServizioUtentiFirebird(p)));
    if (TVariabiliINI* ini = amb_.Ini ? amb_.Ini() : nullptr) {
        // Keeps the ini pointer by value, so the ini must outlive the users window.
        utenti->RegistraAccesso = [ini](const std::string& u, const std::string& pw) {
            ini->Setlast_user(u);
            ini->Setlast_password(pw);
        };
    }
    utenti->MostraUtente(Utente);
    // Read after MostraUtente returns, so an access registered through the callback above lands in
    // the password field.
    if (TVariabiliINI* ini = amb_.Ini ? amb_.Ini() : nullptr) cxPassword->SetText(ini->last_password());
}

void TFPassaClient::BtnOkClick() {
    const std::string server = NomeServer(cxServer->Text(), cxIP_Server->Text());
    if (server.empty()) {
        MessaggioAttenzione("Scegliere o inserire il server");
        return;
    }
    const std::string pw = cxPassword->Text();
    TAmbienteDati dati;
    dati.VarGlob = &G();
    dati.Avviso = [](const std::string& t) { MessaggioAttenzione(t); };
    dati.Messaggio = [](const std::string& t) { ShowMessage(t); };
    const bool ok = TestConnessione(server, Utente, pw, dati);
    // Records a failed attempt too, before the early return.
    G().SetConnesso(ok);
    if (!ok) return;
    std::string dataIni;
    try {
        dataIni = CartellaAz1Res(G().CartellaCondivisioni(), server) + "Data.ini";
    } catch (const std::exception&) {
        // Fallback when the shares folder cannot give a path for this server.
        dataIni = server + "/Az1Res/Data.ini";
    }
    std::error_code ec;
    // A good login is not enough: without the shared Data.ini the window stays open and neither
    // server nor password is stored.
    if (!std::filesystem::exists(dataIni, ec)) {
        MessaggioAttenzione("Non riesco a leggere il file condiviso: " + dataIni);
        return;
    }
    G().SetServer_name(server);
    G().SetPwDb(pw);
    // Left unticked, the box does not clear a value remembered earlier.
    if (ricorda->Checked()) G().SetRem("T" + pw);
    FConnesso = true;
    MessaggioAttenzione("Connessione al server riuscita!");
    // Set last, so a caller that sees mrOk finds the settings already updated.
    SetModalResult(mrOk);
}

void TFPassaClient::BtnAnnullaClick() { SetModalResult(mrCancel); }

}  // namespace zelvora
