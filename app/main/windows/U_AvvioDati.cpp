#include "app/main/windows/U_AvvioDati.h"

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <vector>

#include "app/admin/U_AggiornamentoDopoConnessione.h"
#include "app/admin/aggiornamenti/U_Aggiornamenti.h"
#include "app/admin/manutenzione/U_ParametriGlobali.h"
#include "app/admin/manutenzione/U_PassaClient.h"

#include "app/core/windows/S_PasswordFinestra.h"
#include "app/core/windows/S_gdpr.h"
#include "app/core/windows/S_ScegliAzFinestra.h"
#include "app/core/U_DopoConnessione.h"
#include "app/core/U_GlobaliAziendaRoutine.h"
#include "app/core/U_GlobaliINI.h"
#include "app/core/windows/U_ApriFinestre.h"
#include "app/core/windows/U_Messaggi.h"
#include "app/core/windows/U_RegistroFinestre.h"
#include "app/core/U_ZelFunctionDB.h"
#include "app/core/windows/U_ZelFunctionFinestre.h"
#include "app/core/windows/U_CAP.h"
#include "app/core/windows/U_PiccoleFinestre.h"
#include "app/core/windows/U_InizioEsercizio.h"
#include "platform/core/SysUtils.h"
#include "platform/db/Services.h"
#include "platform/os/Environment.h"
#include "platform/os/Process.h"
#include "platform/ui/Dialogs.h"

namespace zelvora {

using namespace zel::ui;

TAvvioDati::TAvvioDati(TOpzioniAvvioDati opzioni) : opz_(std::move(opzioni)) {
    // The privacy wizard DopoMostra opens.
    RegistraFinestraGdpr();
    // The postal-code lookup the address fields open.
    RegistraFinestraCap();
    // The business-intelligence settings, the wait, debug and order-import windows.
    RegistraPiccoleFinestre();
    if (!opz_.Avviso) opz_.Avviso = [](const std::string& t) { MessaggioAttenzione(t); };
    if (!opz_.Messaggio) opz_.Messaggio = [](const std::string& t) { ShowMessage(t); };
}

TAvvioDati::~TAvvioDati() {
    ImpostaAmbienteFinestre({});
    try {
        Dati.Close();
    } catch (const std::exception&) {
        // closing at exit: nothing left to tell
    }
}

TAmbienteMain TAvvioDati::Ambiente() {
    TAmbienteMain a;
    a.ScegliAzienda = [this](TVarGlob& g) { ScegliAzienda(g); };
    a.ImpostaDatabase = [this](const std::string& db) { ImpostaDatabase(db); };
    a.ChiudiDati = [this] { ChiudiDati(); };
    a.LeggiPermessi = [this](const std::string&, const std::string&) { return LeggiPermessi(); };
    a.ConnettiDati = [this] { return Dati.Connected() || ConnettiDB(Dati, opz_.Avviso); };
    a.VerificaFirma = [](const std::string& f) { return VerificaFirma(f); };
    a.AvviaInstallatore = [this](const std::string& f) { return InstallaAggiornamento(f); };
    a.RicollegaCondivisioni = [](const std::string& zelDir, const std::string& radice) {
        TCondivisioniRete rete;
        rete.Radice = radice;
        rete.Cartella = (std::filesystem::path(zelDir) / "rete").string();
        try {
            RicollegaCartelleRete(rete);
        } catch (const std::exception& e) {
            MessaggioAttenzione(std::string("Cartelle condivise del server non collegate: ") + e.what());
        }
    };
    return a;
}

namespace {
// This executable and its command line, read before an update replaces it.
std::vector<std::string> RigaDiComando() {
    std::vector<std::string> argv;
    std::ifstream in("/proc/self/cmdline", std::ios::binary);
    for (std::string a; std::getline(in, a, '\0');) argv.push_back(a);
    std::error_code ec;
    const auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (!ec) {
        if (argv.empty()) argv.push_back(exe.string());
        else argv[0] = exe.string();
    }
    return argv;
}
}  // namespace

bool TAvvioDati::InstallaAggiornamento(const std::string& pacchetto) {
    const std::vector<std::string> riga = RigaDiComando();
    try {
        const std::string cartella = opz_.CartellaAggiornamento.empty() ? zel::os::ProgramFolder().string()
                                                                        : opz_.CartellaAggiornamento;
        // Also a folder of the user's holding one file or folder of root's (left by a
        // program run as root) needs the setup tool.
        const bool scrivibile = opz_.CartellaScrivibile ? opz_.CartellaScrivibile(cartella)
                                                        : !PrimoNonScrivibile(pacchetto, cartella);
        if (scrivibile) {
            InstallaPacchetto(pacchetto, cartella);
        } else {
            // The installed program's folder belongs to root: the setup tool checks the
            // signature again itself and unpacks the package there.
            const TVarGlob& g = VarGlob();
            TRichiestaAdmin r;
            r.AggDir = g.AggDir();
            r.Fai_Aggiornamento = true;
            r.Pacchetto = pacchetto;
            r.CartellaProgramma = cartella;
            const CAvvioElevato avvio =
                opz_.AvvioElevato ? CAvvioElevato(opz_.AvvioElevato) : AvvioPkexec([] { Application().ProcessMessages(); });
            const TEsitoAzioniAdmin e =
                AzioniAdmin(r, g.ZelDir(), zel::os::InstalledFile("ZelAdmin", g.ZelDir()).string(), avvio);
            if (!e.Riuscito) throw std::runtime_error(e.Messaggio);
        }
    } catch (const std::exception& e) {
        opz_.Avviso(std::string("Aggiornamento non installato: ") + e.what());
        return false;
    }
    // Installed: the package is not installed a second time.
    std::error_code ec;
    std::filesystem::remove(pacchetto, ec);
    std::filesystem::remove(pacchetto + std::string(EstensioneFirma), ec);
    try {
        if (opz_.Riavvia) {
            opz_.Riavvia();
        } else if (!riga.empty()) {
            zel::os::Process p = zel::os::Process::Start(riga);
            p.Detach();
        }
    } catch (const std::exception& e) {
        opz_.Avviso(std::string("Aggiornamento installato: riavviare Zelvora (") + e.what() + ")");
    }
    return true;
}

TVarGlob& TAvvioDati::VarGlob() const {
    if (g_) return *g_;
    if (FormMain && FormMain->VarGlob()) return *FormMain->VarGlob();
    throw std::logic_error("TAvvioDati: impostazioni globali non ancora create");
}

void TAvvioDati::Termina() {
    terminato_ = true;
    if (opz_.Termina) opz_.Termina();
    else Application().Terminate();
}

TAmbienteDati TAvvioDati::AmbienteDati() {
    TAmbienteDati a;
    a.Dati = &Dati;
    a.VarGlob = &VarGlob();
    a.Avviso = opz_.Avviso;
    a.Messaggio = opz_.Messaggio;
    return a;
}

TAmbienteLogin TAvvioDati::AmbienteLogin() {
    TAmbienteLogin a;
    a.VarGlob = &VarGlob();
    a.Avviso = opz_.Avviso;
    a.Termina = [this] { Termina(); };
    a.CapsLock = opz_.CapsLock;
    a.TestConnessione = [this](const std::string& server, const std::string& utente, const std::string& pw) {
        return TestConnessione(server, utente, pw, AmbienteDati());
    };
    return a;
}

void TAvvioDati::ScegliAzienda(TVarGlob& g) {
    g_ = &g;
    TAmbienteScegliAz a;
    a.VarGlob = &g;
    a.Bmp = FormMain ? FormMain->ZelBmp() : nullptr;
    a.Messaggio = opz_.Messaggio;
    a.Termina = [this] { Termina(); };
    a.Caption = [](const std::string& c) {
        if (FormMain) FormMain->SetCaption(c);
    };
    ScegliAziendaModale(std::move(a));
}

void TAvvioDati::ImpostaVarGlob(TVarGlob& g) {
    if (g_ == &g && varDB_) return;
    g_ = &g;
    ConfiguraDati(Dati, g);
    varDB_ = std::make_unique<TVariabiliDB>(AmbienteDati());
    // A company without a fiscal-year start (a new one) is asked for it when its settings load.
    varDB_->ChiediInizioEsercizio = [] { return ChiediInizioEsercizio(FormMain ? FormMain->ZelBmp() : nullptr); };
    // The shared windows' openers work on this connection and these settings.
    ImpostaAmbienteFinestre({&Dati, &g, varDB_.get()});
    Dati.BeforeConnect = [this](TSQLConnection& c) { PrimaDiConnettere(c); };
    Dati.AfterConnect = [this](TSQLConnection&) {
        if (opz_.DopoConnessione) DopoConnessione();
    };
}

void TAvvioDati::ImpostaDatabase(const std::string& database) {
    ImpostaVarGlob(VarGlob());
    Dati.SetDatabase(database);
}

void TAvvioDati::ChiudiDati() {
    const bool aperta = Dati.Connected();
    Dati.Close();
    if (aperta && FormMain) FormMain->DatiAfterDisconnect();
    if (aperta && opz_.DopoDisconnessione) opz_.DopoDisconnessione();
}

void TAvvioDati::PrimaDiConnettere(TSQLConnection& c) {
    // The program is ending: no more logins, no connection.
    if (terminato_) throw zel::SysUtils::EAbort();
    TAmbienteLogin login = AmbienteLogin();
    const TAmbienteDati dati = AmbienteDati();
    // The login window lives for one login only.
    std::unique_ptr<TPromptPassword> finestra;
    if (!opz_.Prompt) finestra = std::make_unique<TPromptPassword>(FormMain ? FormMain->ZelBmp() : nullptr);
    IPasswordPrompt& prompt = opz_.Prompt ? *opz_.Prompt : *finestra;
    DatiBeforeConnect(c, login, prompt, [this, dati] { ControllaFirebird(dati, [this] { Termina(); }); });
}

bool TAvvioDati::Accedi() {
    TVarGlob& g = VarGlob();
    if (g.TipoLan() == pcSingolo || g.Connesso()) return true;
    ImpostaVarGlob(g);
    try {
        PrimaDiConnettere(Dati);
    } catch (const zel::SysUtils::EAbort&) {
        return false;
    }
    return g.Connesso();
}

std::optional<std::string> TAvvioDati::LeggiPermessi() {
    // The rights are read as the logged-in user: on a client the login comes first.
    if (!Accedi()) return std::nullopt;
    TVarGlob& g = VarGlob();
    zel::db::ServiceParams p;
    p.server = g.FBServerName();
    p.user = g.Usr();
    p.password = g.PwDb();
    zel::db::ServiceManager sicurezza(p);
    std::optional<std::string> testo;
    for (const zel::db::UserInfo& u : sicurezza.Users())
        if (u.name == p.user) testo = u.firstName;  // the last one wins
    return testo;
}

// The post-connect steps the program fills here and through the shared modules
// (search pop-ups, e-invoice tables, number editors, shared data). The one step
// still a hook: the stock and supplier-order triggers (AttivaTriggerMagazzino,
// AttivaTriggerOrdiniFornitori), which belong to the stock functions not yet in
// the program; until then the step has nothing to switch on.
void TAvvioDati::DopoConnessione() {
    TAmbienteDopoConnessione a;
    a.Dati = &Dati;
    a.VarGlob = &VarGlob();
    a.Ini = FormMain ? FormMain->VariabiliINI() : nullptr;
    a.VarDB = varDB_.get();
    a.Servizio = opz_.Servizio;
    a.Aggiornamento = std::make_shared<TAggiornamentoSchema>(dialoghiAgg_);
    a.Worker = opz_.Worker;
    a.Avviso = opz_.Avviso;
    a.AvvisoColore = [](const std::string& t, int colore) { MessaggioAttenzione(t, static_cast<TColor>(colore)); };
    a.Dialogo = [](const std::string& titolo, const std::string& testo) {
        DialogoMessaggio(titolo, testo, 1, "OK", "");
    };
    a.AbilitaFinestra = [](bool v) {
        if (FormMain) FormMain->SetEnabled(v);
    };
    a.ImpostaConnesso = [](bool v) {
        if (FormMain) FormMain->Fconnesso = v;
    };
    // The wait window while index statistics are recomputed: on a large company the
    // first start after an upgrade takes a while.
    a.AvanzamentoStatistiche = [](int fatti, int totale) {
        if (fatti >= totale) {
            if (TForm* f = IstanzaFinestra("TFAttesa")) f->Close();
            return;
        }
        if (TForm* f = CreaFinestraUnaVolta("TFAttesa"); f && !f->Visible()) f->Show();
        Application().ProcessMessages();
    };
    a.ApriUrl = [](const std::string& url) { zelvora::ApriUrl(url); };
    // Step 19: the discount procedure runs; its check window opens when rows are left.
    // Not modal: the user opens its invoices in the document editor beside it.
    a.ControlloSconti = [this] {
        ControlloSconti(Dati.Connessione(), [] {
            if (TForm* f = CreaFinestraUnaVolta("TFControlloSconti")) f->Show();
            else MessaggioAttenzione("FControlloSconti non registrata");
        });
    };
    // Step 20, after the service warning: the main window comes up.
    a.MostraFinestra = [] {
        if (FormMain && !FormMain->Visible()) FormMain->Show();
    };
    if (opz_.PassiCondivisi) opz_.PassiCondivisi(a);
    esito_ = TDopoConnessione(std::move(a)).Esegui();
}

bool TAvvioDati::DopoMostra(TFormMain& main) {
    if (terminato_ || !main.VariabiliINI() || !main.VariabiliINI()->Gdpr()) return Dati.Connected();
    if (!ConnettiDB(Dati, opz_.Avviso)) return false;
    // Created for this one showing and freed once closed: its checks' timers go with it.
    if (TForm* f = CreaFinestraUnaVolta("TFGdpr")) {
        f->ShowModal();
        f->Release();
    }
    return Dati.Connected();
}

}  // namespace zelvora
