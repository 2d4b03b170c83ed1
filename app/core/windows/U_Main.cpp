/*
 * Runs the main window: it builds the shared settings, lays out the glyph buttons, opens the other
 * windows by name and switches commands off according to the user's rights. FormCreate creates
 * varIni_, varGlob_ and zelBmp_, which the later handlers use; FormClose frees them, and several
 * handlers return early once varGlob_ is gone. A click on an action or a button becomes an "F"
 * name that ApriFinestraNew looks up in kDispatcher. Rights travel as a 64-character mask whose
 * positions follow kAzioni, so the order of that table is shared with the form file and the rights
 * editor.
 */
#include "app/core/windows/U_Main.h"

#include "app/core/U_ZelFunctionDB.h"
#include "app/core/U_GlobaliAziendaRoutine.h"
#include "platform/os/Process.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cmath>
#include <filesystem>

#include "app/core/windows/S_UserPw.h"
#include "app/core/U_GlobaliAziendaRoutine.h"
#include "app/core/windows/U_Messaggi.h"
#include "app/core/windows/U_RegistroFinestre.h"
#include "app/core/windows/U_Terminali.h"
#include "platform/core/Errors.h"
#include "platform/db/Services.h"
#include "platform/ini/IniFile.h"

namespace fs = std::filesystem;

ZEL_FORM(U_Main)

namespace zelvora {

using namespace zel::ui;

TFormMain* FormMain = nullptr;

namespace {

// The place in this table is the bit number in the rights mask: PrimaNota is at 6, Clienti at 30.
// Inserting or removing an entry in the middle would shift the rights already granted for
// everything after it. The entry with empty texts holds place 44, so that Lezioni stays at 45.
constexpr std::array<TDescrizioneAzione, NumeroAzioni> kAzioni{{
    {"Backup", "Servizi", "Backup archivi"},
    {"Ripristino", "Servizi", "Ripristino archivi"},
    {"Manutenzione", "Servizi", "Manutenzione ed impostazioni"},
    {"TuttiReport", "Servizi", "Configurazione report"},
    {"ImpostazioniMail", "Servizi", "Impostazioni email"},
    {"Aggiornamenti", "Servizi", "Aggiornamenti"},
    {"PrimaNota", "Contabilità", "Prima Nota"},
    {"Fine", "Servizi", "Fine"},
    {"SchedeContabili", "Contabilità", "Schede contabili"},
    {"Scadenzario", "Contabilità", "Scadenzario"},
    {"RegistriIva", "Contabilità", "Iva periodica"},
    {"RegistriIvaAnnuale", "Contabilità", "Iva annuale"},
    {"Cespiti", "Contabilità", "Cespiti"},
    {"Ratei", "Contabilità", "Ratei"},
    {"Chiusura", "Contabilità", "Chiusura"},
    {"Apertura", "Contabilità", "Apertura"},
    {"Bilanci", "Contabilità", "Bilanci"},
    {"DocumentiAccompagnatori", "Vendite", "Documenti accompagnatori"},
    {"FattureDifferite", "Vendite", "Fatture differite"},
    {"RegistratoreCassa", "Vendite", "Registratore Cassa"},
    {"RiepilogoScontrini", "Vendite", "Riepilogo scontrini"},
    {"StampaDocumentoDaA", "Vendite", "StampaDocumentoDaA"},
    {"GestioneEffetti", "Vendite", "Gestione effetti"},
    {"Articoli", "Magazzino", "Articoli"},
    {"Listini", "Magazzino", "Listini"},
    {"Etichette", "Magazzino", "Etichette"},
    {"Inventario", "Magazzino", "Inventario"},
    {"OrdiniFornitori", "Magazzino", "Ordini fornitori"},
    {"CaricoMerci", "Magazzino", "Carico / Scarico merci"},
    {"Statistiche", "Magazzino", "Statistiche"},
    {"Clienti", "Archivi", "Clienti"},
    {"Fornitori", "Archivi", "Fornitori"},
    {"Banche", "Archivi", "Banche"},
    {"Agenti", "Archivi", "Agenti"},
    {"Pagamenti", "Archivi", "Pagamenti"},
    {"AliquoteIva", "Archivi", "Aliquote Iva"},
    {"Spedizioni", "Archivi", "Spedizioni"},
    {"AspettoMerci", "Archivi", "Aspetto merci"},
    {"Valute", "Archivi", "Valute"},
    {"Causali", "Archivi", "Causali contabili"},
    {"PianoDeiConti", "Archivi", "Piano dei Conti"},
    {"Categorie", "Archivi", "Categorie merceologiche"},
    {"Rubrica", "Archivi", "Rubrica telefonica"},
    {"Introduzione", "Help", "Guida in linea"},
    {"", "", ""},
    {"Lezioni", "Help", "Lezioni"},
    {"Assistenza", "Help", "Assistenza"},
    {"Informazioni", "Help", "Informazioni su Zelvora"},
    {"ECAgg", "eCommerce", "Invio/Ricezione dati"},
    {"CreaAnno", "Contabilità", "Crea il nuovo anno"},
    {"SelezioneAnno", "Contabilità", "Selezione anno"},
    {"ECOrdini", "eCommerce", "Stato ordini"},
    {"Produzione", "Magazzino", "Produzione"},
    {"RiepilogoCarico", "Magazzino", "Riepilogo movimenti"},
    {"opAnnuali", "", "Elenco clienti e fornitori"},
    {"TrasferimentoDaMagazzino", "Magazzino", "Trasferimento Da Magazzino"},
    {"CatalogoElettronico", "eCommerce", "CatalogoElettronico"},
    {"PickOrder", "Plugin", "Pick Order"},
    {"ZelDroid", "Plugin", "ZelDroid"},
    {"ZelIntelligence", "Plugin", "ZelIntelligence"},
    {"GestioneOrdini", "", "Gestione ordini clienti"},
}};

// What the dispatcher does with a window name.
enum class Tipo { Classe, Fine, Guida, Lezioni, Assistenza, CreaAnno, RegCassa, StampaDoc, Produzione, OrdiniEC };
// The class is filled in where a window class belongs to the name; it stays empty where the kind
// alone decides what opens.
struct Voce {
    std::string_view nome;
    Tipo tipo;
    std::string_view classe;
};
// The class has its own column because it cannot always be derived from the name:
// FRegistriIvaAnnuale opens TFIvaAnnuale. The names are "F" plus the name of an action or button,
// so renaming either one breaks the lookup.
constexpr Voce kDispatcher[] = {
    {"FBackup", Tipo::Classe, "TFBackup"},
    {"FRipristino", Tipo::Classe, "TFRipristino"},
    {"FManutenzione", Tipo::Classe, "TFManutenzione"},
    {"FTuttiReport", Tipo::Classe, "TFTuttiReport"},
    {"FAggiornamenti", Tipo::Classe, "TFAggiornamenti"},
    {"FFine", Tipo::Fine, ""},
    {"FPrimaNota", Tipo::Classe, "TFPrimaNota"},
    {"FSchedeContabili", Tipo::Classe, "TFSchedeContabili"},
    {"FScadenzario", Tipo::Classe, "TFScadenzario"},
    {"FRegistriIva", Tipo::Classe, "TFRegistriIva"},
    {"FRegistriIvaAnnuale", Tipo::Classe, "TFIvaAnnuale"},
    {"FCespiti", Tipo::Classe, "TFCespiti"},
    {"FRatei", Tipo::Classe, "TFRatei"},
    {"FChiusura", Tipo::Classe, "TFChiusura"},
    {"FApertura", Tipo::Classe, "TFApertura"},
    {"FBilanci", Tipo::Classe, "TFBilanci"},
    {"FSelezioneAnno", Tipo::Classe, "TFSelezioneAnno"},
    {"FCreaAnno", Tipo::CreaAnno, "TFCreaAnno"},
    {"FDocumentiAccompagnatori", Tipo::Classe, "TFDocumentiAccompagnatori"},
    {"FFattureDifferite", Tipo::Classe, "TFFattureDifferite"},
    {"FRiepilogoScontrini", Tipo::Classe, "TFRiepilogoScontrini"},
    {"FGestioneEffetti", Tipo::Classe, "TFGestioneEffetti"},
    {"FArticoli", Tipo::Classe, "TFArticoli"},
    {"FListini", Tipo::Classe, "TFListini"},
    {"FEtichette", Tipo::Classe, "TFEtichette"},
    {"FInventario", Tipo::Classe, "TFInventario"},
    {"FOrdiniFornitori", Tipo::Classe, "TFOrdiniFornitori"},
    {"FCaricoMerci", Tipo::Classe, "TFCaricoMerci"},
    {"FStatistiche", Tipo::Classe, "TFStatistiche"},
    {"FClienti", Tipo::Classe, "TFClienti"},
    {"FFornitori", Tipo::Classe, "TFFornitori"},
    {"FBanche", Tipo::Classe, "TFBanche"},
    {"FAgenti", Tipo::Classe, "TFAgenti"},
    {"FPagamenti", Tipo::Classe, "TFPagamenti"},
    {"FAliquoteIva", Tipo::Classe, "TFAliquoteIva"},
    {"FSpedizioni", Tipo::Classe, "TFSpedizioni"},
    {"FAspettoMerci", Tipo::Classe, "TFAspettoMerci"},
    {"FValute", Tipo::Classe, "TFValute"},
    {"FCausali", Tipo::Classe, "TFCausali"},
    {"FPianoDeiConti", Tipo::Classe, "TFPianoDeiConti"},
    {"FCategorie", Tipo::Classe, "TFCategorie"},
    {"FRubrica", Tipo::Classe, "TFRubrica"},
    // The order window registers a factory that boots the worker host first.
    {"FECOrdini", Tipo::OrdiniEC, "TFECOrdini"},
    {"FECAgg", Tipo::Classe, "TFECAgg"},
    {"FIntroduzione", Tipo::Guida, ""},
    {"FManuale", Tipo::Guida, ""},
    {"FLezioni", Tipo::Lezioni, ""},
    {"FAssistenza", Tipo::Assistenza, ""},
    {"FInformazioni", Tipo::Classe, "TFInformazioni"},
    {"FRegistratoreCassa", Tipo::RegCassa, ""},
    {"FRiepilogoCarico", Tipo::Classe, "TFRiepilogoCarico"},
    {"FProduzione", Tipo::Produzione, ""},
    {"FImpostazioniMail", Tipo::Classe, "TFImpostazioniMail"},
    {"FStampaDocumentoDaA", Tipo::StampaDoc, ""},
    {"FPickOrder", Tipo::Classe, "TFPickOrder"},
    {"FZelIntelligence", Tipo::Classe, "TFZelIntelligence"},
    {"FGestioneOrdini", Tipo::Classe, "TFGestioneOrdini"},
};

// The glyph buttons (their hints and places: U_Main.zfm): bar, name, picture, shown by default.
struct Bottone {
    int barra;
    std::string_view nome, glifo;
    bool predefinito;
};
// The order counts: the constructor fills Pulsanti from this table entry by entry,
// CaricaGlifiPulsanti pairs the two by index, and FormResize reveals hidden buttons in this order.
constexpr Bottone kBottoni[] = {
    {0, "Backup", "Backup", true},
    {0, "Ripristino", "Ripristino", true},
    {0, "Manutenzione", "Manutenzione", false},
    {0, "TuttiReport", "Installazione", false},
    {1, "PrimaNota", "Prima Nota", true},
    {1, "SchedeContabili", "Schede Contabili", true},
    {1, "Scadenzario", "Scadenzario", true},
    {2, "DocumentiAccompagnatori", "Documenti acc", true},
    {2, "GestioneEffetti", "Gestione effetti", false},
    {3, "Articoli", "Articoli", true},
    {3, "Listini", "Listini", false},
    {3, "Etichette", "Etichette", false},
    {3, "OrdiniFornitori", "Ordini", false},
    {3, "CaricoMerci", "Carico", true},
    {3, "Statistiche", "Statistica", true},
    {4, "Clienti", "Clienti", true},
    {4, "Fornitori", "Fornitori", true},
    {4, "Banche", "Banche", false},
    {4, "Agenti", "Agenti", false},
    {4, "Spedizioni", "Spedizioni", false},
    {4, "Rubrica", "Rubrica telefonica", true},
    {5, "Manuale", "Manuale", false},
    {5, "Lezioni", "Lezioni", false},
};

// The order here is the order of Barre, and so the left-to-right order in which DisponiPulsanti
// places the bars.
constexpr std::string_view kBarre[] = {"ToolBarServizi", "ToolBarContabilita", "ToolBarVendite",
                                       "ToolBarMagazzino", "ToolBarArchivi", "ToolBarHelp"};
// substr clips at the end of the text, so a text shorter than the prefix compares unequal instead
// of throwing.
bool IniziaCon(std::string_view s, std::string_view p) { return s.substr(0, p.size()) == p; }

}  // namespace

const std::array<TDescrizioneAzione, NumeroAzioni>& DescrizioneAzioni() { return kAzioni; }

const std::vector<std::string_view>& NomiFinestreDispatcher() {
    // Built once at the first call. The views point at string literals in kDispatcher, so they
    // stay valid for the whole run.
    static const std::vector<std::string_view> v = [] {
        std::vector<std::string_view> r;
        for (const Voce& x : kDispatcher) r.push_back(x.nome);
        return r;
    }();
    return v;
}

// Character k of the result is bit k of the number, lowest bit first, the reverse of the usual way
// of writing binary. A mask value of 64 has only bit 6 set, so only character 6 becomes '1', which
// is PrimaNota in kAzioni. Text that is not a number throws ConvertError, which CaricaPermessi
// catches and turns into no rights.
std::string PermessiDaNumero(std::string_view numero) {
    const std::optional<std::uint64_t> x = MascheraDaTesto(numero);
    if (!x) throw zel::ConvertError("'" + std::string(numero) + "' non è un numero di permessi valido");
    std::string r(64, '0');
    for (int k = 0; k < 64; ++k)
        if (*x & (std::uint64_t{1} << k)) r[static_cast<std::size_t>(k)] = '1';
    return r;
}

// ---------------------------------------------------------------- creation

const TWindowClass& TFormMain::Classe() {
    using T = TFormMain;
    static const TWindowClassOf<T> c = [] {
        TWindowClassOf<T> c("TFormMain", zel::forms::U_Main, "TShapedForm");
        // The form file refers to handlers and components by these strings, so a rename has to be
        // made on both sides.
        c.On("FormCreate", &T::FormCreate).On("FormShow", &T::FormShow).On("FormCloseQuery", &T::FormCloseQuery)
            .On("FormClose", &T::FormClose).On("ActionExecute", &T::ActionExecute)
            .On("ZelBitBtnClick", &T::ZelBitBtnClick).On("MenuConfigClick", &T::MenuConfigClick)
            .On("Pulsantipredefiniti1Click", &T::Pulsantipredefiniti1Click);
        c.Component("ActionList1", &T::ActionList1).Component("ToolBarMenu", &T::ToolBarMenu)
            .Component("ConfigMenu", &T::ConfigMenu).Component("ImageList1", &T::ImageList1);
        return c;
    }();
    return c;
}

namespace {
// The comma expression exists for its side effect: the class is registered while the program's
// static objects are initialised, before a window is asked for by name.
const bool registrata = (RegisterWindowClass(&TFormMain::Classe), true);
}  // namespace

TFormMain::TFormMain(TComponent* AOwner, TAmbienteMain ambiente) : TShapedForm(AOwner), amb_(std::move(ambiente)) {
    (void)registrata;
    LoadForm(*this, Classe());
    // The commands by their place in the rights mask, the bars and their buttons in order.
    // The rights editor reads the same list (DescrizioneAzioni): the two must agree.
    if (ActionList1->ActionCount() != NumeroAzioni) throw std::logic_error("U_Main.zfm: the actions differ from the rights");
    // Each action is compared by name, caption and category, not just by number. Two actions
    // swapped in the form file would otherwise let a right for one command open another. This
    // check also lets later code use Azione("CreaAnno") and similar calls without testing for
    // null.
    for (int i = 0; i < NumeroAzioni; ++i) {
        TAction* a = ActionList1->Actions(i);
        const TDescrizioneAzione& d = kAzioni[static_cast<std::size_t>(i)];
        if (a->Name() != d.Nome || a->Caption() != d.Caption || a->Category() != d.Categoria)
            throw std::logic_error("U_Main.zfm: action " + std::to_string(i) + " is not " + std::string(d.Nome));
        Azioni[static_cast<std::size_t>(i)] = a;
    }
    for (std::size_t i = 0; i < Barre.size(); ++i) Barre[i] = Find<TToolBar>(kBarre[i]);
    for (const Bottone& d : kBottoni) Pulsanti.push_back(Find<ZelBitBtn>("ZelBitBtn" + std::string(d.nome)));
    // Set last, so a failed check above leaves the global pointer as it was.
    FormMain = this;
}

TFormMain::~TFormMain() {
    // A later main window may already have taken the global pointer; only the window that owns it
    // clears it.
    if (FormMain == this) FormMain = nullptr;
    // The message functions were given a raw pointer to varIni_, which is destroyed with this
    // object. FormClose does the same, but a window can be destroyed without passing through it.
    ImpostaVariabiliINIMessaggi(nullptr);
}

// Returns null for an unknown name. The null test inside the loop covers a call made before the
// constructor has filled Azioni.
TAction* TFormMain::Azione(std::string_view nome) const {
    for (TAction* a : Azioni)
        if (a && a->Name() == nome) return a;
    return nullptr;
}

ZelBitBtn* TFormMain::Pulsante(std::string_view nome) const {
    for (ZelBitBtn* b : Pulsanti)
        if (b->Name() == nome) return b;
    return nullptr;
}

// The order matters: varIni_ comes first and is handed to the message functions, so that warnings
// raised while varGlob_ is being built can already use it. varGlob_ must exist before the update
// check, which asks it for the package.
void TFormMain::CreaOggettiGlobali() {
    const std::string zelDir = CartellaProgramma();
    varIni_ = std::make_unique<TVariabiliINI>(zelDir);
    ImpostaVariabiliINIMessaggi(varIni_.get());
    TAmbienteVarGlob amb;
    amb.MessaggioAttenzione = [](const std::string& t) { MessaggioAttenzione(t); };
    amb.ChiudiConnessione = [this] {
        // amb_ is read when the callback runs, not when it is stored, and a host that supplies no
        // ChiudiDati makes this a no-op.
        if (amb_.ChiudiDati) amb_.ChiudiDati();
    };
    amb.VerificaFirma = amb_.VerificaFirma;
    amb.AttivaRuolo = [this](TTipoLan nuovo, TTipoLan vecchio) { return AttivaRuolo(nuovo, vecchio); };
    // Set only when the host can do it, so varGlob_ receives an empty function otherwise and can
    // tell the two cases apart.
    if (amb_.RicollegaCondivisioni)
        amb.RicollegaCondivisioni = [this, zelDir](const std::string& radice) { amb_.RicollegaCondivisioni(zelDir, radice); };
    varGlob_ = std::make_unique<TVarGlob>(zelDir, std::move(amb));
    if (varGlob_->Debug()) SetCaption("DEBUG-ZELVORA");
    CercaAggiornamentoAvvio();
    zelBmp_ = std::make_unique<TZelBmp>(CartellaRisorse(), [](const std::string& t) { MessaggioAttenzione(t); });
}

// A start without an update package changes nothing. A damaged package is deleted and reported,
// and a package ready to install ends the program once the installer has been started.
void TFormMain::CercaAggiornamentoAvvio() {
    const TAggiornamento agg = varGlob_->CercaAggiornamento();
    switch (agg.Esito) {
        case TAggiornamento::TEsito::Nessuno:
            return;
        case TAggiornamento::TEsito::Danneggiato: {
            // Told once: the damaged package and its signature go, so the next
            // start does not find them again.
            std::error_code ec;
            // The error code version of remove does not throw: a file that cannot be deleted must
            // not keep the user from reading the message.
            std::filesystem::remove(agg.File, ec);
            std::filesystem::remove(agg.File + ".sig", ec);
            MessaggioAttenzione(agg.Messaggio);
            if (ConnessoAInternet()) Apri(amb_.UrlDownload);
            return;
        }
        case TAggiornamento::TEsito::DaInstallare:
            // Only a package whose signature verified gets here.
            if (amb_.AvviaInstallatore && amb_.AvviaInstallatore(agg.File)) Application().Terminate();
            return;
    }
}

// Returns false in two cases, both for the client roles: the connection window is not registered,
// or it closes without mrOk. Every other role is accepted, even when opening the ports has failed.
bool TFormMain::AttivaRuolo(TTipoLan nuovo, TTipoLan vecchio) {
    // Leaving pcServer makes the opposite call to the one made when the server role is taken
    // below, and it comes before the new role is set up.
    if (vecchio == pcServer && nuovo != pcServer && amb_.AzioniAdmin) amb_.AzioniAdmin(false, true);
    switch (nuovo) {
        case pcSingolo:
        case PcSingoloPW:
            AbilitaTuttiMenu();
            return true;
        case pcServerWan:
            // Remote workstations reach the server only once its ports are open.
            try {
                ApriPorteFB(amb_.ServerFirebird, [](const std::string& t) { MessaggioAttenzione(t); });
            } catch (const std::exception& e) {
                MessaggioAttenzione(e.what());
            }
            [[fallthrough]];
        case pcServer:
            // The setup tool moves the companies: nothing of them may stay open.
            if (amb_.ChiudiDati) amb_.ChiudiDati();
            if (amb_.AzioniAdmin) amb_.AzioniAdmin(true, false);
            MostraUtenti();
            AbilitaTuttiMenu();
            return true;
        case pcClient:
        case pcClientAdmin: {
            // The client connection window reports whether the server answered.
            TForm* f = CreaFinestraUnaVolta("TFPassaClient");
            if (!f) {
                MessaggioAttenzione("FPassaClient non registrata");
                return false;
            }
            // The tag tells the connection window which of the two client roles is wanted: 1 for
            // pcClientAdmin, 0 for pcClient.
            f->SetTag(nuovo == pcClientAdmin ? 1 : 0);
            // One window per role change: the next one starts from nothing.
            const bool connesso = f->ShowModal() == mrOk;
            f->Release();
            if (!connesso) return false;
            // An administrator client gets every action, while a plain client gets what the rights
            // mask leaves.
            if (nuovo == pcClientAdmin) AbilitaTuttiMenu();
            else CaricaPermessi();
            return true;
        }
        default:
            return true;
    }
}

void TFormMain::MostraUtenti() {
    // The administrator password read at each use: a change made here holds at once.
    CServizioUtenti servizio = [this] {
        zel::db::ServiceParams p;
        p.server = varGlob_->FBServerName();
        p.user = "SYSDBA";
        p.password = varGlob_->PwSYSDBA();
        return ServizioUtentiFirebird(p)();
    };
    Owned<TFUserPw> f(CreateForm<TFUserPw>(&Application(), servizio, zelBmp_.get()));
    // The users window has no access to the settings; these two callbacks carry a changed
    // administrator password and the last login back into varGlob_ and varIni_.
    f->ImpostaPwSYSDBA = [this](const std::string& pw) { varGlob_->ImpostaPwSYSDBA(pw); };
    f->RegistraAccesso = [this](const std::string& utente, const std::string& pw) {
        varIni_->Setlast_user(utente);
        varIni_->Setlast_password(pw);
    };
    f->ShowModal();
}

void TFormMain::CaricaGlifiPulsanti() {
    for (std::size_t i = 0; i < Pulsanti.size(); ++i) {
        // The try sits inside the loop, so one missing picture costs a warning and the remaining
        // buttons still get theirs.
        try {
            CaricaGlifoBottone(*Pulsanti[i], std::string(kBottoni[i].glifo));
        } catch (const std::exception&) {
            MessaggioAttenzione("Manca la risorsa: " + CartellaRisorse() + std::string(kBottoni[i].glifo) + ".zel");
        }
    }
}

// Everything after CreaOggettiGlobali dereferences varIni_ or varGlob_ without a test, so that
// call must stay ahead of it.
void TFormMain::FormCreate() {
    Fconnesso = false;
    GestioneCartellaOn = false;
    SetBounds(Screen().WorkAreaLeft(), Screen().WorkAreaTop(), Width(), Height());
    // The library search path never holds the current folder on this platform.
    CreaOggettiGlobali();
    Maxim = varIni_->Maximized();
    // The handheld terminals' folders are watched from now on.
    new TTerminaliFinestra(this, *varIni_);
    CaricaGlifiPulsanti();
    try {
        CaricaStripImmagini(CartellaRisorse() + "MinMenu.zel", *ImageList1);
    } catch (const std::exception&) {
        // Menus work without their small pictures.
    }
    Application().SetHelpFile(FileInstallato("Manuale.chm"));
    if (auto* it = FindComponent("CatalogoElettronico1"); auto* mi = dynamic_cast<TMenuItem*>(it)) {
        // The action is unlinked first, so that the caption and the two flags set next no longer
        // follow it.
        mi->SetAction(nullptr);
        mi->SetCaption("Catalogo elettronico");
        mi->SetVisible(false);
        mi->SetEnabled(false);
    }
    // Both events share one handler because the task is the same: the active shaped window has to
    // be redrawn when the application gains or loses the focus.
    Application().OnActivate = [this](TObject*) { ApplicationEvents1Deactivate(); };
    Application().OnDeactivate = [this](TObject*) { ApplicationEvents1Deactivate(); };
    if (varGlob_->MultiAziendale()) {
        // The company is chosen before the database path is taken from varGlob_ below; the other
        // way round, the path would be that of the company set before the choice.
        if (amb_.ScegliAzienda) amb_.ScegliAzienda(*varGlob_);
        const int n = NumeroAzienda(varGlob_->Azienda());
        SetTag(n);
        AzCaption = n;
        Paint();
    }
    if (amb_.ImpostaDatabase) amb_.ImpostaDatabase(varGlob_->dbPath(varGlob_->CartellaDati()));
    // A client gets its rights first and then loses these commands whatever the mask says.
    // CaricaPermessi already disables the Backup and Ripristino actions, but their glyph buttons
    // are separate controls and need their own calls.
    if (varGlob_->TipoLan() == TTipoLan::pcClient) {
        CaricaPermessi();
        Azione("CreaAnno")->SetEnabled(false);
        Azione("Aggiornamenti")->SetEnabled(false);
        Pulsante("ZelBitBtnBackup")->SetEnabled(false);
        Pulsante("ZelBitBtnRipristino")->SetEnabled(false);
    }
    // Every company's database folders exist before anything looks for them.
    CreaCartelleDB(*varGlob_);
    Application().SetHintColor(0xF0CAA6);
}

// The button's full name is the settings key, and the name without its first six characters is its
// menu item: ZelBitBtnBackup goes with BtnBackup. MenuConfigClick puts the name together again in
// the same way. A key not yet written counts as visible.
void TFormMain::LeggiVisibilita() {
    zel::ini::TIniFile ini(varGlob_ ? varGlob_->File_Zelvora_ini() : CartellaProgramma() + "Zelvora.ini");
    for (ZelBitBtn* b : Pulsanti) {
        const bool v = ini.ReadBool("ToolBar", b->Name(), true);
        b->SetVisible(v);
        if (auto* it = dynamic_cast<TMenuItem*>(FindComponent(b->Name().substr(6)))) it->SetChecked(v);
    }
}

// Runs at every show, not just the first; Pulsantipredefiniti1Click relies on this to apply the
// defaults.
void TFormMain::FormShow() {
    if (!varGlob_) return;
    // A role still waiting to be configured is turned into its final one as soon as the window
    // shows.
    if (varGlob_->TipoLan() == TTipoLan::pcSrvDaConfigurare) varGlob_->SetTipoLan(TTipoLan::pcServer);
    else if (varGlob_->TipoLan() == TTipoLan::pcClientDaConfigurare) varGlob_->SetTipoLan(TTipoLan::pcClient);
    for (ZelBitBtn* b : Pulsanti) b->Disegna();
    LeggiVisibilita();
    // Maxim is the state saved at the last close. The test avoids a second click on the button,
    // which would toggle an already maximized window back.
    if (Maxim && WindowState() != wsMaximized) MaxBtnClick();
    DisponiPulsanti();
    if (varIni_->NewMain() && FinestraRegistrata("TFormMainNew")) {
        SetTop(-180);
        if (TForm* f = CreaFinestraUnaVolta("TFormMainNew")) f->Show();
    }
    // Just two values are stored: 96 for screens up to 96 pixels per inch and 120 for denser ones,
    // so 144 is saved as 120.
    varIni_->SetDPI(Screen().PixelsPerInch() <= 96 ? 96 : 120);
}

int TFormMain::PulsantiVisibiliSulleBarre() const {
    int n = 0;
    for (ZelBitBtn* b : Pulsanti)
        if (b->Visible() && b->Parent() && IniziaCon(b->Parent()->Name(), "ToolBar")) ++n;
    return n;
}

// Packs the visible buttons to the left of their bars, 42 pixels each, then sets the bars side by
// side from 11 and hides the empty ones. With the twelve default buttons the widths are 84, 126,
// 42, 126, 126 and 0: the help bar is hidden, left ends at 11 + 504 = 515 and the client width
// becomes 527.
void TFormMain::DisponiPulsanti() {
    if (inLayout_) return;
    // Setting the client size below comes back through Resized, which tests this flag; without it
    // the layout would start again from inside itself.
    inLayout_ = true;
    std::array<int, 6> larghezza{};
    for (ZelBitBtn* b : Pulsanti) {
        auto it = std::find(Barre.begin(), Barre.end(), b->Parent());
        // A button outside the six bars or hidden takes no space, so the ones after it close the
        // gap.
        if (it == Barre.end() || !b->Visible()) continue;
        int& w = larghezza[static_cast<std::size_t>(it - Barre.begin())];
        b->SetLeft(w);
        w += 42;
    }
    int left = 11;
    for (std::size_t i = 0; i < Barre.size(); ++i) {
        Barre[i]->SetAutoSize(false);
        if (larghezza[i] == 0) {
            Barre[i]->Hide();
        } else {
            Barre[i]->SetBounds(left, Barre[i]->Top(), larghezza[i], Barre[i]->Height());
            Barre[i]->Show();
            left += larghezza[i];
        }
    }
    // A maximized window keeps the size of the screen; otherwise the window shrinks or grows to
    // fit its bars.
    if (WindowState() != wsMaximized)
        SetClientSize(left + 12, ToolBarMenu->Height() + Barre[0]->Height() + 47);
    // Measured from the right edge after the resize, 18 pixels apart, so these lines must follow
    // SetClientSize. At a client width of 527 they land at 503, 485 and 467.
    if (TT1) TT1->SetLeft(ClientWidth() - 24);
    if (TT2) TT2->SetLeft(ClientWidth() - 42);
    if (TT3) TT3->SetLeft(ClientWidth() - 60);
    CutWindow();
    Paint();
    inLayout_ = false;
}

void TFormMain::Resized(int oldWidth, int oldHeight) {
    TShapedForm::Resized(oldWidth, oldHeight);
    // Changes made by the layout itself, resizes before the settings exist or after they are
    // freed, and calls with an unchanged size are left out.
    if (!inLayout_ && varGlob_ && Visible() && (oldWidth != Width() || oldHeight != Height())) FormResize();
}

void TFormMain::FormResize() {
    if (!Visible() || !varGlob_) return;
    if (WindowState() == wsMaximized || (MaxBtn && MaxBtn->Tag() == 1 && WindowState() == wsNormal)) {
        int n = 0;
        for (ZelBitBtn* b : Pulsanti)
            if (b->Visible()) ++n;
        // Counts how many more 42-pixel buttons fit across the screen. At 800 pixels, 779 / 42
        // gives 18, so with 12 visible six hidden ones are shown. Buttons revealed earlier are
        // part of n, so repeating the call does not add more than fit.
        int liberi = (Screen().Width() - 21) / 42 - n;
        for (ZelBitBtn* b : Pulsanti) {
            if (liberi <= 0) break;
            if (!b->Visible()) {
                b->Show();
                --liberi;
            }
        }
    } else {
        // Back at normal size, the stored choices replace whatever was revealed to fill the wide
        // window.
        LeggiVisibilita();
    }
    DisponiPulsanti();
}

// The item's check mark has already changed when this runs, but the button itself has not, so n is
// the count before the change. With 8 or fewer visible, hiding another is refused; with 17 or
// more, showing another is refused. A refusal puts the check mark back and writes nothing.
void TFormMain::MenuConfigClick(TObject* Sender) {
    auto* it = dynamic_cast<TMenuItem*>(Sender);
    if (!it || !varGlob_) return;
    const int n = PulsantiVisibiliSulleBarre();
    if (n <= 8 && !it->Checked()) {
        it->SetChecked(true);
        return;
    }
    if (n >= 17 && it->Checked()) {
        it->SetChecked(false);
        return;
    }
    {
        zel::ini::TIniFile ini(varGlob_->File_Zelvora_ini());
        ini.WriteBool("ToolBar", "ZelBit" + it->Name(), it->Checked());
    }
    if (Maxim) {
        // The window leaves the maximized state first, because FormResize reads the stored choices
        // only at normal size.
        if (WindowState() == wsMaximized) MaxBtnClick();
        Maxim = false;
    }
    FormResize();
}

void TFormMain::Pulsantipredefiniti1Click() {
    if (!varGlob_) return;
    {
        zel::ini::TIniFile ini(varGlob_->File_Zelvora_ini());
        for (const Bottone& d : kBottoni) ini.WriteBool("ToolBar", "ZelBitBtn" + std::string(d.nome), d.predefinito);
    }
    // Hiding and showing runs FormShow, which rereads the values just written, updates the menu
    // marks and lays the bars out again.
    Hide();
    Show();
}

void TFormMain::ApplicationEvents1Deactivate() {
    if (auto* f = dynamic_cast<TShapedForm*>(Screen().ActiveForm())) f->Paint();
}

void TFormMain::DatiAfterDisconnect() { Fconnesso = false; }

// The open data is closed before the database path changes, and the connection comes last. Returns
// false without settings or when the connection fails; a host that supplies no ConnettiDati counts
// as success.
bool TFormMain::ConnettiCartella(TCartellaDati cartella) {
    if (!varGlob_) return false;
    varGlob_->CambiaCartellaDati(cartella);
    if (amb_.ChiudiDati) amb_.ChiudiDati();
    if (amb_.ImpostaDatabase) amb_.ImpostaDatabase(varGlob_->dbPath(cartella));
    return !amb_.ConnettiDati || amb_.ConnettiDati();
}

void TFormMain::ImpostaAnno(bool corrente, const std::string& caption) {
    TAction* crea = Azione("CreaAnno");
    // A right taken away (a client's) stays away when the current year comes back.
    if (crea && !corrente && !AzP) creaAnnoPrima_ = crea->Enabled();
    if (crea) crea->SetEnabled(corrente && creaAnnoPrima_);
    if (ZelBitBtn* b = Pulsante("ZelBitBtnCreaAnno")) {
        b->SetEnabled(corrente && creaAnnoPrima_);
        b->Disegna();
    }
    AzP = !corrente;
    SetCaption(caption);
    Paint();
    Invalidate();
}

void TFormMain::FormCloseQuery(bool& CanClose) {
    CanClose = DialogoMessaggio("Attenzione !", "Esci da Zelvora ?", 0, "OK", "Annulla", 0) == 1;
}

// The backup comes first, while settings and data are still available, and the window state is
// saved before varIni_ goes. The message functions drop their pointer before the object behind it
// is freed.
void TFormMain::FormClose(TCloseAction&) {
    BackupAutomaticoChiusura();
    if (varIni_ && varIni_->ZelSvcStop() && amb_.FermaServizioUtente) amb_.FermaServizioUtente();
    if (amb_.ChiudiDati) amb_.ChiudiDati();
    if (varIni_) varIni_->SetMaximized(WindowState() == wsMaximized);
    ImpostaVariabiliINIMessaggi(nullptr);
    zelBmp_.reset();
    varGlob_.reset();
    varIni_.reset();
}

void TFormMain::BackupAutomaticoChiusura() {
    if (!varGlob_ || !varGlob_->InstLocale()) return;
    const fs::path dir = varGlob_->AutoBackupDir();
    // The starting values cover an empty or unreadable folder: minima stays 10, above the limit of
    // 6, so a backup is made. With massima at -1, even a copy of age 0 can become the oldest.
    double minima = 10, massima = -1;
    fs::path vecchio;
    int n = 0;
    const auto ora = fs::file_time_type::clock::now();
    std::error_code ec;
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        std::string nome = it->path().filename().string();
        std::string su = nome;
        std::transform(su.begin(), su.end(), su.begin(), [](unsigned char c) { return std::toupper(c); });
        if (!IniziaCon(su, "BACKUP")) continue;
        std::error_code e2;
        const auto t = fs::last_write_time(it->path(), e2);
        if (e2) continue;
        // The age in days with its fraction; the ratio makes one unit equal to 86400 seconds.
        const double eta = std::chrono::duration<double, std::ratio<86400>>(ora - t).count();
        ++n;
        minima = std::min(minima, eta);
        if (eta > massima) {
            massima = eta;
            vecchio = it->path();
        }
    }
    if (std::floor(minima) <= 6) return;
    // From eleven copies on, the oldest is removed before the new backup starts, one at each run
    // that gets this far. The link test comes first because is_directory follows a link, while
    // remove deletes just the link and not its target.
    if (n > 10 && !vecchio.empty()) {
        std::error_code e3;
        // A file or a link; a real folder is left alone.
        if (fs::is_symlink(vecchio, e3) || !fs::is_directory(vecchio, e3)) fs::remove(vecchio, e3);
    }
    ApriFinestraNew("FBackup");
    // The window is reached through its interface, so this unit needs no knowledge of its class.
    // If it is not there or lacks the interface, the cast gives null and nothing is started.
    if (auto* bk = dynamic_cast<IAutoBackup*>(IstanzaFinestra("TFBackup"))) bk->Autobackup();
}

// ---------------------------------------------------------------- dispatcher

void TFormMain::ActionExecute(TObject* Sender) {
    if (auto* a = dynamic_cast<TAction*>(Sender)) ApriFinestraNew("F" + a->Name());
}

void TFormMain::ZelBitBtnClick(TObject* Sender) {
    // Nine is the length of "ZelBitBtn": ZelBitBtnClienti becomes FClienti. The size test leaves
    // out a button with nothing after the prefix.
    if (auto* b = dynamic_cast<ZelBitBtn*>(Sender); b && b->Name().size() > 9)
        ApriFinestraNew("F" + b->Name().substr(9));
}

std::string TFormMain::LeggiUrl(std::string_view chiave, std::string_view predefinito) const {
    // Read at each use, so an address changed in the settings file holds without a restart.
    zel::ini::TIniFile ini(CartellaProgramma() + "Zelvora.ini");
    return ini.ReadString("General", chiave, predefinito);
}

void TFormMain::Apri(const std::string& url) {
    // The host's own way of opening addresses takes the place of the default one entirely,
    // including its messages.
    if (amb_.ApriUrl) {
        amb_.ApriUrl(url);
        return;
    }
    // A refusal (a missing help file) or no network shows in the warning box, not only on the console.
    TShell shell;
    shell.Messaggio = [](const std::string& titolo, const std::string& testo) {
        DialogoMessaggio(titolo, testo, 1, "OK", "");
    };
    zelvora::ApriUrl(url, shell);
}

void TFormMain::ApriClasse(std::string_view NuovaF, std::string_view classe) {
    if (TForm* f = CreaFinestraUnaVolta(classe)) f->Show();
    else MessaggioAttenzione(std::string(NuovaF) + " non registrata");
}

void TFormMain::ApriFinestraNew(std::string_view NuovaF) {
    Invalidate();
    // The destructor restores the cursor on every way out, including an early return or an
    // exception thrown while a window is being created.
    struct Cursore {
        ~Cursore() { Screen().SetCursor(crDefault); }
    } cursore;
    const Voce* v = nullptr;
    for (const Voce& x : kDispatcher)
        if (x.nome == NuovaF) {
            v = &x;
            break;
        }
    if (!v) {
        MessaggioAttenzione(std::string(NuovaF) + " non registrata");
        return;
    }
    switch (v->tipo) {
        case Tipo::Classe: ApriClasse(NuovaF, v->classe); break;
        case Tipo::OrdiniEC: {
            // Without a connection the order window does not open; a host that supplies no
            // ConnettiDati skips this test.
            if (amb_.ConnettiDati && !amb_.ConnettiDati()) break;
            // The window opens when the worker answers, maybe after this window is gone.
            auto apri = [nome = std::string(NuovaF), classe = std::string(v->classe)] {
                if (TForm* f = CreaFinestraUnaVolta(classe)) f->Show();
                else MessaggioAttenzione(nome + " non registrata");
            };
            if (amb_.PrimaDegliOrdini) amb_.PrimaDegliOrdini(std::move(apri));
            else apri();
            break;
        }
        // Close asks FormCloseQuery first, so the user can still refuse.
        case Tipo::Fine: Close(); break;
        case Tipo::Guida: Apri(Application().HelpFile()); break;
        case Tipo::Lezioni: Apri(LeggiUrl("UrlLezioni", "https://www.zelvora.it/lezioni")); break;
        case Tipo::Assistenza: Apri(LeggiUrl("UrlAssistenza", "https://www.zelvora.it/assistenza")); break;
        case Tipo::CreaAnno:
            Apri(LeggiUrl("UrlCreaAnno", "https://www.zelvora.it/guida-nuovo-anno"));
            ApriClasse(NuovaF, "TFCreaAnno");
            break;
        case Tipo::RegCassa:
            // The touch version is looked up before opening, so that a setting asking for an
            // absent window gets an explanation rather than the general "non registrata" warning.
            if (varIni_ && varIni_->RegCassaTouch() && !FinestraRegistrata("TFRegCassaNew"))
                MessaggioAttenzione("Il registratore di cassa touch screen non è disponibile in questa versione: "
                                    "disattivare \"RegCassaTouch\" per usare il registratore di cassa classico");
            else
                ApriClasse(NuovaF, varIni_ && varIni_->RegCassaTouch() ? "TFRegCassaNew" : "TFRegistratoreCassa");
            break;
        case Tipo::StampaDoc:
            ApriClasse(NuovaF, varGlob_ && varGlob_->B2B() ? "TFInviaRicevi" : "TFStampaDocumentoDaA");
            break;
        case Tipo::Produzione:
            ApriClasse(NuovaF, varIni_ && varIni_->nuovaProduzione() ? "TFProduzione_nuova" : "TFProduzione");
            break;
    }
}

// ---------------------------------------------------------------- rights

void TFormMain::AbilitaTuttiMenu() {
    for (TAction* a : Azioni) a->SetEnabled(true);
}

// Works by subtraction: a '0' disables the action and its button, a '1' leaves them as they are.
// The mask needs at least NumeroAzioni characters, which the 64-character strings from
// CaricaPermessi provide.
void TFormMain::ApplicaMaschera(const std::string& maschera, bool scriviPec) {
    for (int i = 0; i < NumeroAzioni; ++i) {
        if (maschera[static_cast<std::size_t>(i)] != '0') continue;
        TAction* a = Azioni[static_cast<std::size_t>(i)];
        a->SetEnabled(false);
        if (a->Name().empty()) continue;
        ZelBitBtn* b = Pulsante("ZelBitBtn" + a->Name());
        if (!b) continue;
        b->SetEnabled(false);
        b->Disegna();
    }
    // The company's certified-mail exchange follows the journal right both ways,
    // so a right granted again switches it back on.
    if (!scriviPec || !varGlob_) return;
    for (int i = 0; i < NumeroAzioni; ++i) {
        if (Azioni[static_cast<std::size_t>(i)]->Name() != "PrimaNota") continue;
        // A single-company installation uses number 1.
        const int n = varGlob_->MultiAziendale() ? NumeroAzienda(varGlob_->Azienda()) : 1;
        ScriviPecAzienda(varGlob_->ZelDir() + "ZelSvc/Conf/ZelSvc.ini", n,
                         maschera[static_cast<std::size_t>(i)] != '0');
        break;
    }
}

// Takes the rights from the host's reader if there is one, otherwise from the first-name field of
// the user's record on the server. An empty field or "Sql" stands for every right; other text must
// be a rights number. A user who is not found keeps the mask of zeros.
void TFormMain::CaricaPermessi() {
    std::optional<std::string> testo;
    bool errore = false;
    try {
        if (amb_.LeggiPermessi) {
            testo = amb_.LeggiPermessi(varGlob_ ? varGlob_->Usr() : std::string(), varGlob_ ? varGlob_->PwDb() : "");
        } else {
            if (!varGlob_) throw std::runtime_error("impostazioni non caricate");
            // The server's security service, as the logged-in user.
            zel::db::ServiceParams p;
            p.server = varGlob_->FBServerName();
            p.user = varGlob_->Usr();
            p.password = varGlob_->PwDb();
            zel::db::ServiceManager sicurezza(p);
            for (const zel::db::UserInfo& u : sicurezza.Users())
                if (u.name == p.user) testo = u.firstName;  // the last one wins
        }
    } catch (const std::exception& e) {
        MessaggioAttenzione("Errore in CaricaPermessi:");
        MessaggioDebug(std::string("Errore in CaricaPermessi:\n") + e.what());
        errore = true;
    }
    // Rights that cannot be established grant nothing.
    std::string maschera(64, '0');
    // Turns true only once a rights number has been decoded. After an error, for an unknown user
    // or with full rights, the certified-mail setting is left as it is.
    bool scriviPec = false;
    if (!errore && testo) {
        if (testo->empty() || *testo == "Sql") {
            maschera.assign(64, '1');
        } else {
            try {
                maschera = PermessiDaNumero(*testo);
                scriviPec = true;
            } catch (const std::exception& e) {
                MessaggioAttenzione("Errore in CaricaPermessi:");
                MessaggioDebug(std::string("Errore in CaricaPermessi:\n") + e.what());
            }
        }
    }
    ApplicaMaschera(maschera, scriviPec);
    // These two stay off after every call, even with a mask of all ones, so they must come after
    // ApplicaMaschera and not before.
    Azione("Backup")->SetEnabled(false);
    Azione("Ripristino")->SetEnabled(false);
}

}  // namespace zelvora
