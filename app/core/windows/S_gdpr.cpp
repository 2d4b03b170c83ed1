#include "app/core/windows/S_gdpr.h"

#include <filesystem>

#include "app/core/U_GlobaliAziendaRoutine.h"
#include "app/core/U_GlobaliINI.h"
#include "app/core/U_GlobaliZel.h"
#include "app/core/windows/U_Main.h"
#include "app/core/windows/U_Messaggi.h"
#include "app/core/windows/U_RegistroFinestre.h"
#include "platform/os/Process.h"
#include "platform/ui/Forms.h"

ZEL_FORM(S_gdpr)

namespace zelvora {

using namespace zel::ui;

namespace {

std::function<std::unique_ptr<ISistemaGdpr>()>& CreaSistema() {
    static std::function<std::unique_ptr<ISistemaGdpr>()> f;
    return f;
}

TShell& Shell() {
    static TShell s;
    return s;
}

std::function<void(const std::string&, const std::string&)>& Anteprima() {
    static std::function<void(const std::string&, const std::string&)> f;
    return f;
}

// The pages the wizard links to.
constexpr const char* PaginaGdpr = "https://www.zelvora.it/gdpr";
constexpr const char* PaginaEicar = "https://www.eicar.org/download-anti-malware-testfile/";
constexpr const char* PaginaFirewall = "https://www.zelvora.it/test-firewall";

// The result pictures, in the order of TFGdpr::immagini_.
constexpr const char* FileEsito[] = {"Ok.png", "Ko.png", "Attenzione.png"};

const char* TestoEsito(TVerdetto v) {
    switch (v) {
        case TVerdetto::Ok: return "OK";
        case TVerdetto::Ko: return "KO";
        case TVerdetto::Attenzione: return "Attenzione";
        default: return "";
    }
}

}  // namespace

void ImpostaSistemaGdpr(std::function<std::unique_ptr<ISistemaGdpr>()> crea) { CreaSistema() = std::move(crea); }
void ImpostaShellGdpr(TShell shell) { Shell() = std::move(shell); }
void ImpostaAnteprimaGdpr(std::function<void(const std::string&, const std::string&)> anteprima) {
    Anteprima() = std::move(anteprima);
}
std::string ReportRaccoltaIndirizzi(const std::string& chi) { return "99-Varie/GDPR raccolta indirizzi " + chi + ".zrp"; }

void RegistraFinestraGdpr() {
    if (!FinestraRegistrata("TFGdpr"))
        RegistraFinestra("TFGdpr", [](TComponent* o) -> TForm* { return CreateForm<TFGdpr>(o); });
}

const TWindowClass& TFGdpr::Classe() {
    static const TWindowClassOf<TFGdpr> c = [] {
        using T = TFGdpr;
        TWindowClassOf<T> c("TFGdpr", zel::forms::S_gdpr, "TShapedForm");
        c.On("PagineChange", &T::PagineChange).On("Timer1Timer", &T::Timer1Timer)
            .On("BtnSuccessivoClick", &T::BtnSuccessivoClick).On("BtnRipetiClick", &T::BtnRipetiClick)
            .On("BtnEsciClick", &T::BtnEsciClick).On("SchermataDiBloccoClick", &T::SchermataDiBloccoClick)
            .On("AntivirusButtonClick", &T::AntivirusButtonClick).On("AntivirusTestClick", &T::AntivirusTestClick)
            .On("TestFirewallClick", &T::TestFirewallClick).On("CheckBox1Click", &T::CheckBox1Click)
            .On("btnClientiClick", &T::btnClientiClick).On("btnFornitoriClick", &T::btnFornitoriClick)
            .On("btnAgentiClick", &T::btnAgentiClick).On("Label14Click", &T::Label14Click)
            .On("W7TaskItem3Click", &T::W7TaskItem3Click).On("CrittografaDBClick", &T::CrittografaDBClick);
        c.Component("Pagine", &T::Pagine).Component("Premessa", &T::Premessa)
            .Component("SistemaOperativo", &T::SistemaOperativo).Component("Antivirus", &T::Antivirus)
            .Component("Firewall", &T::Firewall).Component("Backup", &T::Backup)
            .Component("Crittografia", &T::Crittografia).Component("Informativa", &T::Informativa)
            .Component("EsitoSistemaOperativo", &T::EsitoSistemaOperativo).Component("NomeSistema", &T::NomeSistema)
            .Component("EsitoPassword", &T::EsitoPassword).Component("EsitoBlocco", &T::EsitoBlocco)
            .Component("TestoSistemaOperativo", &T::TestoSistemaOperativo)
            .Component("EsitoAntivirus", &T::EsitoAntivirus).Component("TestoAntivirus", &T::TestoAntivirus)
            .Component("EsitoFirewall", &T::EsitoFirewall).Component("TestoFirewall", &T::TestoFirewall)
            .Component("EsitoBackup", &T::EsitoBackup).Component("TestoBackup", &T::TestoBackup)
            .Component("EsitoCrittografia", &T::EsitoCrittografia).Component("TestoCrittografia", &T::TestoCrittografia)
            .Component("EsitoInformativa", &T::EsitoInformativa).Component("TestoInformativa", &T::TestoInformativa)
            .Component("TestoRegistro", &T::TestoRegistro).Component("Label14", &T::Label14)
            .Component("W7TaskItem3", &T::W7TaskItem3).Component("btnClienti", &T::btnClienti)
            .Component("btnFornitori", &T::btnFornitori).Component("btnAgenti", &T::btnAgenti)
            .Component("CrittografaDB", &T::CrittografaDB)
            .Component("BtnRipeti", &T::BtnRipeti).Component("BtnSuccessivo", &T::BtnSuccessivo)
            .Component("BtnEsci", &T::BtnEsci).Component("BtnFine", &T::BtnFine)
            .Component("SchermataDiBlocco", &T::SchermataDiBlocco).Component("AntivirusButton", &T::AntivirusButton)
            .Component("AntivirusTest", &T::AntivirusTest).Component("TestFirewall", &T::TestFirewall)
            .Component("CheckBox1", &T::CheckBox1).Component("Timer1", &T::Timer1).Component("Timer2", &T::Timer2)
            .Component("Timer3", &T::Timer3).Component("Timer4", &T::Timer4).Component("Timer5", &T::Timer5);
        return c;
    }();
    return c;
}

namespace {
const bool registrata = (RegisterWindowClass(&TFGdpr::Classe), true);
}

TFGdpr::TFGdpr(TComponent* AOwner) : TShapedForm(AOwner) {
    (void)registrata;
    LoadForm(*this, Classe());
    SaveDialog1 = new TSaveDialog(this);
    SaveDialog1->SetFilter("com|*.com");
    // A missing picture leaves the result in the picture's hint alone: the check itself still runs.
    const std::string res = TZelForm::Corrente() ? TZelForm::Corrente()->ResDir() : CartellaRisorse();
    for (int i = 0; i < 3; ++i) {
        try {
            immagini_[i] = zel::ui::ReadFileBytes(res + FileEsito[i]);
        } catch (const std::exception&) {
            immagini_[i].clear();
        }
    }
    sistema_ = CreaSistema() ? CreaSistema()() : SistemaGdprLocale();
    TAmbienteGdpr a;
    a.Sistema = sistema_.get();
    if (FormMain && FormMain->VarGlob()) {
        TVarGlob* g = FormMain->VarGlob();
        a.TipoLan = g->TipoLan();
        a.PianoBackup = g->Giornaliero().Val > 0 || g->Settimanale().Val > 0;
        a.DbFile = [g](int c) { return g->DbFile(c); };
    }
    a.AvviaTimer = [this](int t, unsigned ms) {
        TTimer* timers[] = {Timer1, Timer2, Timer3, Timer4, Timer5};
        TTimer* x = timers[t - 1];
        x->SetEnabled(false);
        x->SetInterval(ms);
        x->SetEnabled(true);
    };
    verifica_ = std::make_unique<TVerificaGdpr>(std::move(a));
    if (FormMain && FormMain->VariabiliINI()) CheckBox1->SetChecked(FormMain->VariabiliINI()->Gdpr());
    Pagine->SetActivePageIndex(0);
    Aggiorna();
}

void TFGdpr::PagineChange() {
    // The last page has no check of its own: what the encryption page still runs ends there.
    if (Pagine->ActivePageIndex() != Pagine->PageCount() - 1)
        for (TTimer* t : {Timer1, Timer2, Timer3, Timer4, Timer5}) t->SetEnabled(false);
    verifica_->EntraPagina(Pagine->ActivePageIndex());
    Aggiorna();
}

void TFGdpr::Timer1Timer(TObject* Sender) {
    if (auto* t = dynamic_cast<TTimer*>(Sender)) t->SetEnabled(false);
    verifica_->Esegui();
    Aggiorna();
}

void TFGdpr::Aggiorna() {
    const TStatoGdpr& s = verifica_->Stato();
    NomeSistema->SetCaption(s.NomeSistema);
    MostraEsito(*EsitoSistemaOperativo, s.Sistema);
    MostraEsito(*EsitoPassword, s.Password);
    MostraEsito(*EsitoBlocco, s.Blocco);
    std::string testo = s.TestoSistema;
    for (const std::string* t : {&s.TestoPassword, &s.TestoBlocco})
        if (!t->empty()) testo += (testo.empty() ? "" : "\n") + *t;
    TestoSistemaOperativo->SetCaption(testo);
    MostraEsito(*EsitoAntivirus, s.Antivirus);
    TestoAntivirus->SetCaption(s.TestoAntivirus);
    MostraEsito(*EsitoFirewall, s.Firewall);
    TestoFirewall->SetCaption(s.TestoFirewall);
    MostraEsito(*EsitoBackup, s.Backup);
    TestoBackup->SetCaption(s.TestoBackup);
    MostraEsito(*EsitoCrittografia, s.Crittografia);
    TestoCrittografia->SetCaption(s.TestoCrittografia);
    MostraEsito(*EsitoInformativa, s.Registro);
    TestoRegistro->SetCaption(s.TestoRegistro);
    TestoInformativa->SetCaption(s.TestoInformativa);
    const int p = Pagine->ActivePageIndex();
    SchermataDiBlocco->SetVisible(p == 1 && s.PulsanteBlocco);
    AntivirusButton->SetVisible(p == 2 && s.PulsanteAntivirus);
    AntivirusTest->SetVisible(p == 2 && s.PulsanteTest);
    TestFirewall->SetVisible(p == 3 && s.PulsanteFirewall);
    CrittografaDB->SetVisible(p == 5 && s.PulsanteCifratura);
    BtnSuccessivo->SetEnabled(p < Pagine->PageCount() - 1);
    // The setting is offered on the last page, where the pages' own buttons never stand.
    CheckBox1->SetVisible(p == Pagine->PageCount() - 1);
    // The collection forms are offered once the encryption page was reached.
    if (p >= 5)
        for (TButton* b : {btnClienti, btnFornitori, btnAgenti}) b->SetVisible(true);
}

void TFGdpr::MostraEsito(TImage& img, TVerdetto v) {
    const int i = v == TVerdetto::Ok ? 0 : v == TVerdetto::Ko ? 1 : v == TVerdetto::Attenzione ? 2 : -1;
    img.SetHint(TestoEsito(v));
    img.SetVisible(i >= 0);
    if (i < 0 || immagini_[i].empty()) img.Picture().Clear();
    else if (img.Picture().Encoded() != immagini_[i]) img.Picture().LoadFromBytes(immagini_[i]);
}

void TFGdpr::BtnSuccessivoClick() {
    if (Pagine->ActivePageIndex() + 1 >= Pagine->PageCount()) return;
    Pagine->SetActivePageIndex(Pagine->ActivePageIndex() + 1);
    PagineChange();
}

void TFGdpr::BtnRipetiClick() {
    Pagine->SetActivePageIndex(0);
    PagineChange();
}

void TFGdpr::BtnEsciClick() { Close(); }

void TFGdpr::SchermataDiBloccoClick() {
    if (DialogoMessaggio("Attenzione !", "Sei sicuro di voler attivare la schermata di blocco nel sistema?", 0, "OK",
                         "Annulla") != 1)
        return;
    if (!sistema_->AttivaBloccoSchermo()) {
        MessaggioAttenzione("Questa versione del sistema non permette la configurazione automatica, procedere manualmente "
                            "dalle impostazioni del desktop.");
        return;
    }
    verifica_->RipetiBloccoSchermo();
    Aggiorna();
}

void TFGdpr::CrittografaDBClick() {
    const std::vector<std::string> strumento = sistema_->StrumentoCifratura();
    if (strumento.empty()) return;
    if (DialogoMessaggio("Attenzione !",
                         "Aprire lo strumento dei dischi del sistema per cifrare l'unità degli archivi? La cifratura di "
                         "un'unità ne cancella il contenuto: prima fare un backup degli archivi.",
                         0, "OK", "Annulla") != 1)
        return;
    // A fixed program with no arguments: nothing of the operator's reaches the command.
    try {
        zel::os::ProcessOptions o;
        o.stdinMode = o.stdoutMode = o.stderrMode = zel::os::Stdio::Null;
        zel::os::Process::Start(strumento, o).Detach();
    } catch (const std::exception& e) {
        MessaggioAttenzione(e.what());
    }
}

void TFGdpr::AntivirusButtonClick() {
    verifica_->AntivirusVerificato();
    Aggiorna();
}

void TFGdpr::AntivirusTestClick() {
    SaveDialog1->SetInitialDir("/tmp");
    SaveDialog1->SetFileName("EicarTest.com");
    // The test file is written only where the operator confirmed.
    if (!SaveDialog1->Execute()) return;
    verifica_->TestAntivirus(SaveDialog1->FileName());
    Aggiorna();
}

void TFGdpr::TestFirewallClick() {
    const bool connesso = Shell().Connesso ? Shell().Connesso() : ConnessoAInternet();
    if (connesso) ApriUrl(PaginaFirewall, Shell());
    verifica_->TestFirewall();
    Aggiorna();
}

void TFGdpr::Label14Click() { ApriUrl(PaginaEicar, Shell()); }

void TFGdpr::W7TaskItem3Click() { ApriUrl(PaginaGdpr, Shell()); }

void TFGdpr::btnClientiClick() { RaccoltaIndirizzi("Clienti"); }
void TFGdpr::btnFornitoriClick() { RaccoltaIndirizzi("Fornitori"); }
void TFGdpr::btnAgentiClick() { RaccoltaIndirizzi("Agenti"); }

void AnteprimaRaccoltaIndirizzi(const std::string& cartella, const std::string& chi) {
    // A shared report folder that cannot be reached, a missing template or no report host: the same error.
    try {
        const std::string report = cartella + ReportRaccoltaIndirizzi(chi);
        if (!cartella.empty() && Anteprima() && std::filesystem::is_regular_file(report)) {
            Anteprima()(report, "GDPR raccolta indirizzi " + chi);
            return;
        }
    } catch (const std::exception&) {
    }
    MessaggioAttenzione("Errore durante l'apertura del report!");
}

void TFGdpr::RaccoltaIndirizzi(const std::string& chi) {
    std::string cartella;
    try {
        cartella = FormMain && FormMain->VarGlob() ? FormMain->VarGlob()->ReportDir() : std::string();
    } catch (const std::exception&) {
        // the shared report folder cannot be reached: the preview says so
    }
    AnteprimaRaccoltaIndirizzi(cartella, chi);
}

void TFGdpr::CheckBox1Click() {
    if (FormMain && FormMain->VariabiliINI()) FormMain->VariabiliINI()->SetGdpr(CheckBox1->Checked());
}

}  // namespace zelvora
