/*
 * Runs the touch till: it registers the window factories and joins the receipt model,
 * TRegCassaModello, to the item grid, payment buttons, keypad and code reader. Input handlers
 * change the model and then call Mostra, which rebuilds the rows and captions from DOCMAST and
 * DOCDET, so edits belong in the model and not in the grid. The model answers through callbacks,
 * and its register driver's timers are mirrored by timers of the window. Paying moves the receipt
 * from ssOpen to ssInStampa, a state in which payment presses and closing are refused. Callbacks
 * and helper windows point back to this window or its model, so they are detached or closed before
 * it goes.
 */
#include "app/pos/windows/U_RegCassaNew.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>

#include "app/core/U_FunzioniGlobali.h"
#include "app/core/U_GlobaliINI.h"
#include "app/core/U_GlobaliZel.h"
#include "app/core/U_ZelFunctionIva.h"
#include "app/core/U_GlobaliDB.h"
#include "app/core/windows/U_Main.h"
#include "app/core/windows/U_Messaggi.h"
#include "app/documents/windows/U_DocumentiAccompagnatori.h"
#include "app/records/U_ModuliCondivisi.h"
#include "app/records/windows/U_Clienti.h"
#include "app/reports/U_ModuloReport.h"
#include "app/pos/windows/U_PremiPuntiFinestre.h"
#include "app/pos/windows/U_RegCassaArticoli.h"
#include "app/pos/windows/U_RegCassaNewGrafica.h"
#include "app/core/windows/U_RegistroFinestre.h"
#include "app/core/windows/U_ZelFunctionGriglie.h"
#include "app/pos/U_ArticoliCassa.h"
#include "app/pos/U_SafeMoney.h"
#include "app/pos/U_ShoppingPlus.h"
#include "app/pos/windows/S_MsgSafeMoney.h"
#include "app/pos/windows/U_OperatoreCassaFinestre.h"
#include "app/pos/windows/U_RegCassaIncassoMultiplo.h"
#include "app/records/windows/U_Ricerca.h"
#include "platform/core/Format.h"
#include "platform/core/Text.h"

ZEL_FORM(U_RegCassaNew)

namespace zelvora {

using namespace zel::ui;

namespace {
// Registers the window class during static initialisation; the constructor mentions the constant
// so that it counts as used.
const bool registrata = (RegisterWindowClass(&TFRegCassaNew::Classe), true);

// Stands in the lottery field when no code is typed. Code compares the text with it, so it must
// stay equal to what the field shows at rest. Its length is not 8, so Lotteria reads it as no
// code.
const char* const Segnaposto = "inserisci qui il codice lotteria";

// Mostra fills these fields by position with LoadRow, so a field added or moved here needs the
// same change there. SCONTO is text because the discount is kept as it was typed.
zel::db::FieldDefs CampiRighe() {
    using FT = zel::db::FieldType;
    return {{"X", FT::String},          {"DES", FT::String},          {"PREZZOIVATO", FT::Numeric, 0, 4},
            {"SCONTO", FT::String},     {"QUANTITA", FT::Numeric, 0, 4}, {"IMPORTO", FT::Numeric, 0, 4},
            {"TOT_PUNTI", FT::Numeric, 0, 4}, {"CODA", FT::String},   {"CODN", FT::String}};
}

std::string Importo(zel::Currency c) { return zel::FormatFloat("#,##0.00", c.ToDouble()); }
}  // namespace

namespace {

// Gives null when the shared modules or their company settings aren't there, so callers test the
// result before using it.
TVariabiliDB* VarDB() {
    if (TModuliCondivisi* m = ModuliCondivisi(); m && m->Comuni().Ambiente().VarDB) return m->Comuni().Ambiente().VarDB();
    return nullptr;
}

TVariabiliINI* VarINI() { return FormMain ? FormMain->VariabiliINI() : nullptr; }

// The look and the sizes the touch till reads from the workstation and the company.
TImpostazioniTouch LeggiImpostazioniTouch() {
    // Each source is optional: without workstation settings, main window or company settings, the
    // matching fields keep the defaults of TImpostazioniTouch. It is called again by
    // RicaricaAspetto to pick up changed settings.
    TImpostazioniTouch t;
    if (const TVariabiliINI* ini = VarINI()) {
        const TVariabiliINI& v = *ini;
        t.CassaScontrinoWidth = v.CassaScontrinoWidth();
        t.CassaGrigliasizeFont = v.CassaGrigliasizeFont();
        t.CassaGrigliaAltezzaRighe = v.CassaGrigliaAltezzaRighe();
        t.CassaNumeriAltezza = v.CassaNumeriAltezza();
        t.CassaNumeriLarghezza = v.CassaNumeriLarghezza();
        t.CassaDefaultSize = v.CassaDefaultSize();
        t.CassaPagamentoMultiplo = v.CassaPagamentoMultiplo();
        t.cassa_PanelSfondo = v.cassa_PanelSfondo();
        t.cassa_ShapeColor = v.cassa_ShapeColor();
        t.cassa_ShapeBordo = v.cassa_ShapeBordo();
        t.cassa_FontColor = v.cassa_FontColor();
        t.cassa_FontSize = v.cassa_FontSize();
        t.cassa_FontName = v.cassa_FontName();
        t.cassa_ImmagineTrasparente = v.cassa_ImmagineTrasparente();
        t.Debug = v.Debug();
        t.CartellaSafeMoney = v.CartellaSafeMoney();
    }
    if (FormMain && FormMain->VarGlob()) t.CartellaImmagini = FormMain->VarGlob()->BmpDir();
    t.CartellaProgramma = CartellaProgramma();
    if (TVariabiliDB* vdb = VarDB()) {
        t.CASSA_RIGHE = vdb->CASSA_RIGHE();
        t.CASSA_COLONNE = vdb->CASSA_COLONNE();
        t.CampagnaAttiva = vdb->CampagnaAttiva();
        if (t.CampagnaAttiva) t.CampagnaNome = vdb->CampagnaNome();
    }
    return t;
}

}  // namespace

// Only stores the factories. Their bodies run when a window is created, so the open company and
// the settings are read at that moment and not at start-up. The factories that need a company
// throw when none is open; the graphics window doesn't need one.
void RegistraFinestreRegCassaNew() {
    RegistraFinestra("TFRegCassaNew", [](TComponent* owner) -> TForm* {
        TAmbienteCassa amb;
        amb.Documento = AmbienteDocumenti().Documento;
        if (!amb.Documento.Rec.Dati) throw std::runtime_error("Nessuna azienda aperta");
        // A receipt takes its number from its series in its own save.
        amb.Documento.NumeraScontrino = true;
        TImpostazioniCassa& c = amb.Impostazioni;
        TVariabiliINI* ini = VarINI();
        if (ini) {
            const TVariabiliINI& v = *ini;
            c.ID_DocCassa = v.ID_DocCassa();
            c.CassaCumulativo = v.CassaCumulativo();
            c.NcaretteriRicerca = v.NcaretteriRicerca();
            c.RegCassa_NEcr = v.RegCassa_NEcr();
            c.RegCassa_Nporta = v.RegCassa_Nporta();
            c.EcrDir = v.EcrDir();
            c.fileComandiOli = v.fileComandiOli();
            c.id_utente = v.id_utente();
            // The lambda keeps the raw settings pointer, so the settings object has to outlive the
            // till that saves its operator through it.
            amb.SalvaOperatore = [ini](int id) { ini->Setid_utente(id); };
            if (v.Beta()) c.CartellaLogPorta = CartellaProgramma();
            c.Debug = v.Debug();
            c.FraseShoppingPlus = v.Chiavi().Azienda;
            c.IndirizziShoppingPlus = LeggiIndirizziShoppingPlus(v.Zelvora_ini());
        } else {
            c.FraseShoppingPlus = TChiaviCifratura{}.Azienda;
        }
        // The receipt file goes to the company's report folder when no folder is set.
        if (c.EcrDir.empty() && FormMain && FormMain->VarGlob()) c.EcrDir = FormMain->VarGlob()->ReportDir();
        if (TModuloReport* m = ModuloReport(); m && m->RepView) {
            c.ReportDir = m->RepView->ReportDir();
            c.ModelliDir = m->RepView->ModelliDir();
        }
        // The report host is looked up at print time and not captured, so a host that has gone
        // gives an error message instead of a stale pointer. With modifica the report is opened
        // for editing and not printed.
        amb.StampaReport = [](const std::string& report, const std::vector<std::string>& variabili, bool modifica) {
            TRepView* host = ModuloReport() ? ModuloReport()->RepView.get() : nullptr;
            if (!host) throw std::runtime_error("Stampa non disponibile");
            TRichiestaReport r{report};
            r.Variabili = variabili;
            if (modifica) host->ReportModifica(r);
            else host->ReportStampa(r, 1, "");
        };
        c.LibreriaSl = FileInstallato("W32SLM1.DLL");
        if (TVariabiliDB* vdb = VarDB()) {
            c.ShoppingPlus = vdb->ShoppingPlus() == 1;
            c.CampagnaAttiva = vdb->CampagnaAttiva();
        }
        // Has to come after the phrase and the ShoppingPlus flag are set, since LeggiShoppingPlus
        // takes the phrase. With loyalty off the database isn't read and both values keep their
        // defaults.
        if (c.ShoppingPlus) {
            // Points per euro and the partner-card item come from the loyalty settings.
            Lettura(*amb.Documento.Rec.Dati, [&](zel::db::Transaction& tr) {
                const rShoppingPlus sp = LeggiShoppingPlus(tr, c.FraseShoppingPlus);
                c.FPeso = sp.FPeso;
                c.Fid_aaa = sp.Fid_aaa;
            });
        }
        auto* f = new TFRegCassaNew(owner, std::move(amb), LeggiImpostazioniTouch(), ini);
        // Must follow construction, because the constructor hides this menu entry.
        f->MostraShoppingPlus(c.ShoppingPlus);
        return f;
    });
    RegistraFinestra("TFRegCassaArticoli", [](TComponent* owner) -> TForm* {
        TSQLConnection* d = AmbienteDocumenti().Documento.Rec.Dati;
        if (!d) throw std::runtime_error("Nessuna azienda aperta");
        std::string res;
        if (FormMain && FormMain->VarGlob()) res = FormMain->VarGlob()->ResDir();
        return new TFRegCassaArticoli(owner, *d, VarINI(), VarDB(), res);
    });
    RegistraFinestra("TFPremiPunti", [](TComponent* owner) -> TForm* {
        TSQLConnection* d = AmbienteDocumenti().Documento.Rec.Dati;
        if (!d) throw std::runtime_error("Nessuna azienda aperta");
        TVariabiliDB* vdb = VarDB();
        return new TFPremiPunti(owner, *d, vdb ? static_cast<int>(vdb->Decimali()) : 2);
    });
    RegistraFinestra("TFSaldoPunti", [](TComponent* owner) -> TForm* {
        TSQLConnection* d = AmbienteDocumenti().Documento.Rec.Dati;
        if (!d) throw std::runtime_error("Nessuna azienda aperta");
        return new TFSaldoPunti(owner, *d, VarINI() ? VarINI()->CassaDefaultSize() : 16);
    });
    RegistraFinestra("TFregCassaNewGrafica",
                     [](TComponent* owner) -> TForm* { return new TFregCassaNewGrafica(owner, VarINI()); });
}

void TFRegCassaNew::RicaricaAspetto() {
    // The receipt panel may have another width on screen than in the settings. The current one is
    // put back over the value just read, so reloading the look doesn't resize the panel at the
    // next layout.
    const int larghezza = panScontrino->Width();
    imp_ = LeggiImpostazioniTouch();
    imp_.CassaScontrinoWidth = larghezza;
    CaricaArticoli();
}

// ---------------------------------------------------------------- item button

TMyButton::TMyButton(TWinControl* griglia, const std::string& DES, int ID_AAA) : FID_AAA(ID_AAA) {
    // The button is a panel holding a picture and a coloured strip, and the strip holds the label.
    // A press goes to whichever control lies under the finger, so the four of them forward to
    // Click. The lambdas capture this, so the object must keep its address; CaricaArticoli holds
    // it by unique_ptr. The sizes set here are provisional and CaricaArticoli replaces them.
    MyPanel = new TPanel(griglia);
    MyPanel->SetParent(griglia);
    MyPanel->SetBounds(0, 0, 120, 75);
    MyPanel->SetParentBackground(false);
    MyPanel->SetColor(0xFFFFFF);
    MyPanel->SetTag(ID_AAA);
    MyPanel->OnClick = [this](TObject*) {
        Click();
        MyPanel->SetColor(0x0000FF);
    };
    MyImage = new TImage(MyPanel);
    MyImage->SetParent(MyPanel);
    MyImage->SetBounds(4, 4, 112, 36);
    MyImage->SetProportional(true);
    MyImage->SetCenter(true);
    MyImage->SetTag(ID_AAA);
    MyImage->OnClick = [this](TObject*) { Click(); };
    MyShape = new TPanel(MyPanel);
    MyShape->SetParent(MyPanel);
    MyShape->SetBounds(4, 40, 112, 31);
    MyShape->SetParentBackground(false);
    MyShape->SetColor(0xC0DCC0);
    MyShape->OnClick = [this](TObject*) { Click(); };
    MyText = new TLabel(MyShape);
    MyText->SetParent(MyShape);
    MyText->SetAutoSize(false);
    MyText->SetBounds(3, 1, 106, 29);
    MyText->SetAlignment(taCenter);
    MyText->SetWordWrap(true);
    MyText->SetCaption(DES);
    MyText->OnClick = [this](TObject*) { Click(); };
}

// The picture and the strip are owned by the panel and the label by the strip, so deleting the
// panel frees the whole button.
TMyButton::~TMyButton() { delete MyPanel; }

void TMyButton::Click() {
    if (OnClick) OnClick(*this);
}

// ---------------------------------------------------------------- window

const TWindowClass& TFRegCassaNew::Classe() {
    using T = TFRegCassaNew;
    // Built once, on the first call. The strings are the names that the form layout uses for its
    // handlers and components, so renaming one means changing the layout as well. Inside the
    // lambda T is the class alias, while the component called "T" is a member of the window.
    static const TWindowClassOf<T> c = [] {
        TWindowClassOf<T> c("TFRegCassaNew", zel::forms::U_RegCassaNew, "TShapedForm");
        c.On("FormShow", &T::FormShow).On("FormClose", &T::FormClose).On("FormCloseQuery", &T::FormCloseQuery)
            .On("FormKeyPress", &T::FormKeyPress).On("FormKeyDown", &T::FormKeyDown).On("TTimer", &T::TTimer)
            .On("TxTimerTimer", &T::TxTimerTimer).On("TimerPremioTimer", &T::TimerPremioTimer).On("RxTimerTimer", &T::RxTimerTimer)
            .On("btnMenuClick", &T::btnMenuClick).On("btnRicercaClick", &T::btnRicercaClick)
            .On("btnCopiaClick", &T::btnCopiaClick).On("LabLettoreClick", &T::LabLettoreClick)
            .On("LabOperatoreClick", &T::LabOperatoreClick).On("cbListinoChange", &T::cbListinoChange)
            .On("ClienteClick", &T::ClienteClick).On("btnCercaClienteClick", &T::btnCercaClienteClick)
            .On("btnAggiungiClienteClick", &T::btnAggiungiClienteClick).On("IncassoClick", &T::IncassoClick)
            .On("btnNumClick", &T::btnNumClick).On("btnPiuMenoClick", &T::btnPiuMenoClick)
            .On("btnCancelClick", &T::btnCancelClick).On("btnEnterClick", &T::btnEnterClick)
            .On("CodLotteriaEnter", &T::CodLotteriaEnter).On("CodLotteriaExit", &T::CodLotteriaExit)
            .On("CodLotteriaChange", &T::CodLotteriaChange).On("mnuArticoliClick", &T::mnuArticoliClick)
            .On("mnuImpostazioniClick", &T::mnuImpostazioniClick).On("mnuTabellaPuntiClick", &T::mnuTabellaPuntiClick)
            .On("mnuShoppingPlusClick", &T::mnuShoppingPlusClick).On("mnuGraficaClick", &T::mnuGraficaClick)
            .On("mnuCaricaArticoliClick", &T::mnuCaricaArticoliClick)
            .On("mnuAzzeramentoClick", &T::mnuAzzeramentoClick).On("mnuOperatoreClick", &T::mnuOperatoreClick)
            .On("mnuShoppingPlusClientiClick", &T::mnuShoppingPlusClientiClick);
        c.Component("DsRighe", &T::DsRighe).Component("T", &T::T).Component("TxTimer", &T::TxTimer)
            .Component("RxTimer", &T::RxTimer).Component("TimerPremio", &T::TimerPremio).Component("MenuCassa", &T::MenuCassa)
            .Component("mnuArticoli", &T::mnuArticoli).Component("mnuImpostazioni", &T::mnuImpostazioni)
            .Component("mnuTabellaPunti", &T::mnuTabellaPunti).Component("mnuShoppingPlus", &T::mnuShoppingPlus)
            .Component("mnuGrafica", &T::mnuGrafica).Component("mnuCaricaArticoli", &T::mnuCaricaArticoli)
            .Component("mnuAzzeramento", &T::mnuAzzeramento).Component("mnuOperatore", &T::mnuOperatore)
            .Component("mnuShoppingPlusClienti", &T::mnuShoppingPlusClienti).Component("btnMenu", &T::btnMenu)
            .Component("btnRicerca", &T::btnRicerca).Component("btnCopia", &T::btnCopia)
            .Component("btnCercaCliente", &T::btnCercaCliente).Component("btnAggiungiCliente", &T::btnAggiungiCliente)
            .Component("btnPiuMeno", &T::btnPiuMeno).Component("btnEnter", &T::btnEnter)
            .Component("btnCancel", &T::btnCancel).Component("LabLettore", &T::LabLettore)
            .Component("LabOperatore", &T::LabOperatore).Component("LabCodiceOperatore", &T::LabCodiceOperatore)
            .Component("LabCassa", &T::LabCassa).Component("LabCampagna", &T::LabCampagna)
            .Component("CLIENTE", &T::CLIENTE).Component("LabPremio", &T::LabPremio)
            .Component("SCONTO_CLI", &T::SCONTO_CLI).Component("PUNTI_TOTALI", &T::PUNTI_TOTALI)
            .Component("DOCUMENTO_PUNTI", &T::DOCUMENTO_PUNTI).Component("CLIENTE_SALDO_PUNTI", &T::CLIENTE_SALDO_PUNTI)
            .Component("TOTALEFATTURA", &T::TOTALEFATTURA).Component("DenaroDato", &T::DenaroDato)
            .Component("Resto", &T::Resto).Component("Display", &T::Display).Component("Messaggi", &T::Messaggi)
            .Component("grd", &T::grd).Component("panScontrino", &T::panScontrino).Component("panNumeri", &T::panNumeri)
            .Component("grdNum", &T::grdNum).Component("StatoScontrino", &T::StatoScontrino)
            .Component("panPagamenti", &T::panPagamenti).Component("cbListino", &T::cbListino)
            .Component("GrigliaScontrino", &T::GrigliaScontrino).Component("btnPrezzo", &T::btnPrezzo)
            .Component("btnQuantita", &T::btnQuantita).Component("btnSconto", &T::btnSconto)
            .Component("btnIncasso", &T::btnIncasso).Component("Foto", &T::Foto).Component("Logo", &T::Logo)
            .Component("CodLotteria", &T::CodLotteria);
        return c;
    }();
    return c;
}

// Apertura stays true during construction, which keeps ImpostaGrafica from laying out controls
// before the window has its final size; FormShow does that. The order matters: LoadForm creates
// the controls, then the model is built, then its callbacks are set, and only then is the operator
// chosen.
TFRegCassaNew::TFRegCassaNew(TComponent* AOwner, TAmbienteCassa amb, TImpostazioniTouch imp, TVariabiliINI* ini)
    : TShapedForm(AOwner), imp_(std::move(imp)), ini_(ini), righe_(zel::db::Dataset::CreateInMemory(CampiRighe())) {
    (void)registrata;
    LoadForm(*this, Classe());
    FNumero = "0";
    Display->SetCaption(FNumero);
    hook_ = true;  // the reader's keys are read from opening to closing
    FonQuantita = false;
    Apertura = true;
    LabLettore->SetCaption("");
    // Copied out first, because amb is moved into the model on the next line.
    const int operatore = amb.Impostazioni.id_utente;
    dati_ = std::make_unique<TRegCassaModello>(std::move(amb));
    dati_->OnStatoScontrino = [this] { MostraStatoScontrino(); };
    dati_->OnCaricaCliente = [this] { CaricaFoto(); };
    dati_->OnCambiaOperatore = [this] { MostraOperatore(); };
    // Notes pile up one under the other, in order of arrival, until MostraStatoScontrino clears
    // them for a closed receipt.
    dati_->OnNotaCliente = [this](const std::string& nota) {
        Messaggi->SetCaption(Messaggi->Caption().empty() ? nota : Messaggi->Caption() + "\n" + nota);
    };
    // Offered once the customer is shown, by the timer.
    dati_->OnOffriPremio = [this](int cli) {
        // The callback only stores the customer and arms the timer. TimerPremioTimer opens the
        // modal prize window later, after the model's call has returned.
        premioCliente_ = cli;
        TimerPremio->SetEnabled(true);
    };
    // The driver arms and stops its timers; the window's timers follow them.
    if (TEcr* e = dati_->Ecr()) {
        // Cambiato copies the driver timer's interval and state to the window's timer, with the
        // interval held at 1 or more. The matching tick handler then passes the tick back to the
        // driver through Scatta. Without a register driver neither link is made.
        e->TxTimer.Cambiato = [this, e] {
            TxTimer->SetInterval(static_cast<unsigned>(std::max(1, e->TxTimer.Interval())));
            TxTimer->SetEnabled(e->TxTimer.Enabled());
        };
        e->RxTimer.Cambiato = [this, e] {
            RxTimer->SetInterval(static_cast<unsigned>(std::max(1, e->RxTimer.Interval())));
            RxTimer->SetEnabled(e->RxTimer.Enabled());
        };
    }
    // Comes after OnCambiaOperatore is set, so that choosing the operator also fills the operator
    // labels.
    dati_->ImpostaOperatore(operatore);
    DsRighe->SetDataSet(&righe_);
    TColumn& x = GrigliaScontrino->AddColumn("X", "x", 30);
    // Gives the column a fixed "x" whatever the field holds; a click on it reaches RigaCliccata,
    // which offers to delete the row.
    x.OnGetText = [](const zel::db::Field&) { return std::string("x"); };
    GrigliaScontrino->AddColumn("DES", "Articolo", 250);
    GrigliaScontrino->AddColumn("PREZZOIVATO", "Prezzo", 80).DisplayFormat = "#,##0.00";
    GrigliaScontrino->AddColumn("SCONTO", "Sconto", 60);
    GrigliaScontrino->AddColumn("QUANTITA", "Quant.", 60).DisplayFormat = "#,##0.###";
    TColumn& tot = GrigliaScontrino->AddColumn("IMPORTO", "Totale", 90);
    tot.DisplayFormat = "#,##0.00";
    tot.Summary = skSum;
    tot.SummaryFormat = "#,##.00";
    GrigliaScontrino->AddColumn("TOT_PUNTI", "Punti", 60).DisplayFormat = "#,##0";
    GrigliaScontrino->AddColumn("CODA", "Cod. alfa", 90).Visible = false;
    GrigliaScontrino->AddColumn("CODN", "Con. num", 90).Visible = false;
    GrigliaScontrino->SetColumnSorting(false);
    GrigliaScontrino->SetFooterVisible(true);
    GrigliaScontrino->OnCellClick = [this](TColumn& c) { RigaCliccata(c.FieldName); };
    // The saved layout is applied once the columns exist. A layout that can't be read is reported
    // and the till still opens.
    if (ini_ && !ini_->Griglia_Ini().empty()) {
        try {
            ApriGriglia(*GrigliaScontrino, "GrigliaScontrino", ini_->Griglia_Ini());
        } catch (const std::exception& e) {
            MessaggioAttenzione(e.what());
        }
    }
    if (imp_.CassaScontrinoWidth >= 1) panScontrino->SetWidth(imp_.CassaScontrinoWidth);
    CaricaBottoni();
    CaricaListini();
    // Without a receipt it passes 0, which getCassa replaces with the workstation's own cash
    // document.
    getCassa(dati_->DOCMAST() ? dati_->DOCMAST()->ID_NOMEDOC : 0);
    if (imp_.CampagnaAttiva) LabCampagna->SetCaption("Campagna: " + imp_.CampagnaNome);
    mnuShoppingPlus->SetVisible(false);
    ImpostaGrafica(imp_.CassaGrigliaAltezzaRighe, imp_.CassaGrigliasizeFont, imp_.CassaNumeriLarghezza,
                   imp_.CassaNumeriAltezza);
    Apertura = false;
    Messaggi->SetCaption("");
    MostraStatoScontrino();
    Mostra();
}

// The callbacks capture this, so they are cleared before the members and controls they use are
// torn down. The item buttons go first, while the grid that holds their panels still exists. The
// search window's insert callback is dropped too, as it would call AggiungiArticolo on a dead
// till.
TFRegCassaNew::~TFRegCassaNew() {
    bottoni_.clear();
    if (dati_ && dati_->Ecr()) {
        dati_->Ecr()->TxTimer.Cambiato = nullptr;
        dati_->Ecr()->RxTimer.Cambiato = nullptr;
    }
    if (dati_) {
        dati_->OnStatoScontrino = dati_->OnCaricaCliente = dati_->OnCambiaOperatore = nullptr;
        dati_->OnOffriPremio = nullptr;
        dati_->OnNotaCliente = nullptr;
    }
    if (DsRighe) DsRighe->SetDataSet(nullptr);
    if (myRicerca_) myRicerca_->ImpostaInserisci(nullptr);
}

void TFRegCassaNew::Notification(TComponent* c, TOperation op) {
    TShapedForm::Notification(c, op);
    // RicercaManuale asked for this notice with FreeNotification. Clearing the pointer lets it
    // create a new search after the old one was freed, and keeps the destructor from touching a
    // freed window.
    if (op == TOperation::opRemove && c == myRicerca_) myRicerca_ = nullptr;
}

void TFRegCassaNew::MostraShoppingPlus(bool visibile) { mnuShoppingPlus->SetVisible(visibile); }

void TFRegCassaNew::ImpostaGrafica(int altezzaRighe, int fontScontrino, int larghezzaTastiera, int altezzaTastiera) {
    imp_.CassaGrigliaAltezzaRighe = altezzaRighe;
    imp_.CassaGrigliasizeFont = fontScontrino;
    imp_.CassaNumeriLarghezza = larghezzaTastiera;
    imp_.CassaNumeriAltezza = altezzaTastiera;
    TFont f = GrigliaScontrino->Font();
    f.Size = fontScontrino;
    GrigliaScontrino->SetFont(f);
    // A keypad size of zero or less means not set and leaves the size from the layout. While the
    // constructor runs, Apertura puts off the layout to FormShow.
    if (larghezzaTastiera > 0) grdNum->SetWidth(larghezzaTastiera);
    if (altezzaTastiera > 0) grdNum->SetHeight(altezzaTastiera);
    if (!Apertura) Disponi();
}

void TFRegCassaNew::FormShow() {
    const TScreen& sc = Screen();
    if (sc.WorkAreaWidth() > 0 && sc.WorkAreaHeight() > 0)
        SetBounds(sc.WorkAreaLeft(), sc.WorkAreaTop(), sc.WorkAreaWidth(), sc.WorkAreaHeight());
    // The layout comes first, because CaricaArticoli works out its cells from the width and height
    // that Disponi gives the grid.
    Disponi();
    CaricaArticoli();
}

void TFRegCassaNew::Disponi() {
    // The receipt panel on the right, the item grid filling the rest, the payment row at the bottom.
    const int W = ClientWidth(), H = ClientHeight();
    // A window lower than 500 is laid out as if it were 500 high, so sotto doesn't drop below 406
    // and the panels keep a usable height.
    const int sotto = std::max(500, H) - 94;
    const int pw = imp_.CassaScontrinoWidth >= 1 ? imp_.CassaScontrinoWidth : std::max(W / 3, 720);
    panScontrino->SetBounds(std::max(0, W - pw - 4), 40, pw, std::max(100, sotto - 46));
    grd->SetBounds(4, 40, std::max(100, W - pw - 12), std::max(100, sotto - 46));
    Logo->SetTop(sotto);
    CodLotteria->SetTop(sotto + 6);
    Messaggi->SetTop(sotto + 42);
    panPagamenti->SetBounds(580, sotto, std::max(200, W - 584), 90);
    // The keypad at the bottom of the receipt panel, the receipt's rows above it.
    const int ph = panScontrino->Height(), nh = std::max(330, grdNum->Height() + grdNum->Top() + 4);
    // With a panel 940 high and nh at its minimum of 330, the keypad starts at 610 and the receipt
    // grid takes 504 from 102, ending 4 above it. In a low panel the keypad stops at 150 and the
    // grid keeps at least 60.
    panNumeri->SetBounds(4, std::max(150, ph - nh), pw - 8, nh);
    GrigliaScontrino->SetBounds(4, 102, pw - 8, std::max(60, panNumeri->Top() - 106));
    // Payment buttons are placed from the right edge of their panel, so a new panel width means
    // building them again. When there are none, nothing is rebuilt.
    if (!pagamenti_.empty()) CaricaBottoni();
}

void TFRegCassaNew::getCassa(int ID) {
    // An ID of zero or less falls back to the workstation's cash document. If no row is found or
    // the read fails, nome stays empty and the label is still written.
    if (ID <= 0 && ini_) ID = ini_->ID_DocCassa();
    std::string nome;
    if (TSQLConnection* d = AmbienteDati()) {
        try {
            Lettura(*d, [&](zel::db::Transaction& tr) {
                zel::db::Statement s(tr, "SELECT NOMEDOC FROM NOMEDOC WHERE ID_NOMEDOC = :I");
                s.Set("I", ID);
                if (s.Next() && !s.IsNull(0)) nome = s.GetString(0);
            });
        } catch (const std::exception& e) {
            MessaggioAttenzione(e.what());
        }
    }
    LabCassa->SetCaption("CASSA: " + EtichettaCassa(nome, !dati_ || dati_->ConRegistratore()));
}

TSQLConnection* TFRegCassaNew::AmbienteDati() const { return dati_ ? dati_->Connessione() : nullptr; }

void TFRegCassaNew::CaricaListini() {
    cbListino->Items().Clear();
    listini_.clear();
    TSQLConnection* d = AmbienteDati();
    if (!d) return;
    try {
        Lettura(*d, [&](zel::db::Transaction& tr) {
            zel::db::Statement s(tr, "SELECT ID_LISTINO, LISTINO FROM NOME_LISTINI ORDER BY ID_LISTINO");
            while (s.Next()) {
                // The id goes into listini_ and the name into the combo together, so one index
                // serves both. cbListinoChange relies on this to turn the chosen item back into a
                // price list id.
                listini_.push_back(s.GetInt(0));
                cbListino->Items().Add(s.IsNull(1) ? "" : s.GetString(1));
            }
        });
    } catch (const std::exception& e) {
        MessaggioAttenzione(e.what());
    }
    // Selects the price list the model uses now. If it isn't in the list, nothing is selected and
    // the plain caption below is shown instead.
    for (std::size_t i = 0; i < listini_.size(); ++i)
        if (listini_[i] == dati_->ListinoCassa()) cbListino->SetItemIndex(static_cast<int>(i));
    if (cbListino->ItemIndex() < 0) cbListino->SetText("LISTINO USATO");
}

void TFRegCassaNew::cbListinoChange() {
    const int i = cbListino->ItemIndex();
    // Covers an index of -1, when no item is selected, as well as one beyond the loaded lists.
    if (i < 0 || i >= static_cast<int>(listini_.size())) return;
    dati_->CambiaListino(listini_[static_cast<std::size_t>(i)], cbListino->Items()[static_cast<std::size_t>(i)]);
    Mostra();
}

void TFRegCassaNew::CaricaArticoli() {
    // Frees the old buttons with their panels before new ones are placed in the same grid.
    bottoni_.clear();
    const int righe = std::max(0, imp_.CASSA_RIGHE), colonne = std::max(0, imp_.CASSA_COLONNE);
    grd->SetColor(imp_.cassa_PanelSfondo);
    std::vector<TArticoloCassa> voci;
    if (TSQLConnection* d = AmbienteDati()) {
        try {
            Lettura(*d, [&](zel::db::Transaction& tr) { voci = CaricaArticoliCassa(tr); });
        } catch (const std::exception& e) {
            MessaggioAttenzione(e.what());
        }
    }
    // Equal cells; buttons beyond them add rows of the same height.
    const int cols = colonne > 0 ? colonne : 1;
    const int rows = std::max(righe, static_cast<int>((voci.size() + static_cast<std::size_t>(cols) - 1) /
                                                      static_cast<std::size_t>(cols)));
    // Sizes are whole pixels. A grid of 1188 by 940 with 6 columns and 5 rows gives cells of 198
    // by 188, and the item at index 8 lands in column 2, row 1, at 396, 188. Without columns one
    // is used, which avoids a division by zero; without rows the height is 75.
    const int w = grd->Width() / cols, h = righe > 0 ? grd->Height() / righe : 75;
    (void)rows;
    for (std::size_t k = 0; k < voci.size(); ++k) {
        auto b = std::make_unique<TMyButton>(grd, voci[k].DES, voci[k].ID_AAA);
        const int c = static_cast<int>(k) % cols, r = static_cast<int>(k) / cols;
        b->MyPanel->SetBounds(c * w, r * h, w, h);
        b->MyPanel->SetColor(imp_.cassa_PanelSfondo);
        b->MyPanel->SetDoubleBuffered(true);
        // The strip sits at the foot of the cell with the picture above it. For h = 188 the strip
        // runs from 145 to 184, and the picture is 141 high from 4, ending where the strip starts.
        // The max calls keep tiny cells from giving negative sizes.
        b->MyShape->SetBounds(4, std::max(0, h - 43), std::max(0, w - 8), 39);
        b->MyShape->SetColor(imp_.cassa_ShapeColor);
        b->MyText->SetBounds(3, 3, std::max(0, w - 14), 33);
        TFont f = b->MyText->Font();
        f.Color = imp_.cassa_FontColor;
        f.Size = imp_.cassa_FontSize;
        f.Name = imp_.cassa_FontName;
        f.Style = fsBold;
        b->MyText->SetFont(f);
        b->MyImage->SetBounds(4, 4, std::max(0, w - 8), std::max(0, h - 47));
        b->MyImage->SetTransparent(imp_.cassa_ImmagineTrasparente);
        if (!imp_.CartellaImmagini.empty()) {
            // The base name is built from the item's id. The first extension found on disk
            // decides: the search stops there even if that file can't be loaded. The error_code
            // form of exists keeps a bad folder from throwing.
            const std::string base = ImmagineArticolo(imp_.CartellaImmagini, voci[k].ID_AAA, '1');
            for (const char* ext : {".jpg", ".gif", ".png"}) {
                std::error_code ec;
                if (!std::filesystem::exists(base + ext, ec)) continue;
                try {
                    b->MyImage->Picture().LoadFromFile(base + ext);
                } catch (const std::exception&) {
                    // An unreadable picture leaves the button with its text only.
                }
                break;
            }
        }
        const int id = voci[k].ID_AAA;
        // Captures the id by value, because voci is gone by the time the button is pressed.
        b->OnClick = [this, id](TMyButton&) { AggiungiArticolo(id); };
        bottoni_.push_back(std::move(b));
    }
}

void TFRegCassaNew::CaricaBottoni() {
    // The vector holds plain pointers, so the old buttons are deleted here before the new set is
    // made. For that reason this must not be called from a payment button's own click, which would
    // delete the button while its handler runs.
    for (TButton* b : pagamenti_) delete b;
    pagamenti_.clear();
    struct Tipo {
        int id;
        std::string nome;
    };
    std::vector<Tipo> tipi;
    if (TSQLConnection* d = AmbienteDati()) {
        try {
            Lettura(*d, [&](zel::db::Transaction& tr) {
                zel::db::Statement s(tr, "SELECT ID_TIPO_INCASSO, TIPO_INCASSO FROM TIPO_INCASSO ORDER BY ID_TIPO_INCASSO");
                while (s.Next()) tipi.push_back({s.GetInt(0), s.IsNull(1) ? "" : s.GetString(1)});
            });
        } catch (const std::exception& e) {
            MessaggioAttenzione(e.what());
        }
    }
    // Laid out right to left.
    auto aggiungi = [this](const std::string& nome, const std::string& testo, std::function<void()> click) {
        auto* b = new TButton(this);
        b->SetName(nome);
        b->SetParent(panPagamenti);
        const int n = static_cast<int>(pagamenti_.size());
        // Each button takes 77 pixels: 73 of width and a gap of 4. In a panel 1336 wide the first
        // starts at 1259 and the second at 1182, so the first payment kind is at the right edge
        // and "Annulla" ends up leftmost.
        b->SetBounds(panPagamenti->Width() - (n + 1) * 77, 4, 73, 76);
        b->SetCaption(testo);
        b->SetTabStop(false);
        b->OnClick = [click = std::move(click)](TObject*) { click(); };
        pagamenti_.push_back(b);
    };
    for (const Tipo& t : tipi) {
        const int id = t.id;
        // The name carries the payment kind's id, and AbilitaPagamenti finds its buttons by these
        // names, so the two have to agree.
        aggiungi("btn_" + std::to_string(id), t.nome, [this, id] { IncassaConTipo(id); });
        pagamenti_.back()->SetTag(id);
    }
    if (imp_.CassaPagamentoMultiplo == 1) aggiungi("btnMultiplo", "Multiplo", [this] { btnMultiploClick(); });
    aggiungi("btnAnnulla", "Annulla", [this] { AnnullaScontrino(); });
    // The new buttons start enabled, so a lottery code already typed must be applied to them
    // again.
    Lotteria();
}

TButton* TFRegCassaNew::Pagamento(const std::string& nome) const {
    // Gives null for a name that isn't on the panel, for example "btnMultiplo" when multiple
    // payment is switched off.
    for (TButton* b : pagamenti_)
        if (b->Name() == nome) return b;
    return nullptr;
}

void TFRegCassaNew::ImpostaCaratteri() {
    // Does nothing during construction. Afterwards it gives the receipt grid and the price list
    // combo the common default size, in place of the receipt size set by ImpostaGrafica.
    if (Apertura) return;
    TFont f = GrigliaScontrino->Font();
    f.Size = imp_.CassaDefaultSize;
    GrigliaScontrino->SetFont(f);
    TFont l = cbListino->Font();
    l.Size = imp_.CassaDefaultSize;
    cbListino->SetFont(l);
}

// ---------------------------------------------------------------- the receipt shown

std::size_t TFRegCassaNew::RigaCorrente() const {
    // Record numbers start at 1 and DOCDET at 0, so record 3 gives index 2. An empty receipt also
    // gives 0, so callers check that there are rows before using the result.
    const int r = righe_.RecNo();
    return r >= 1 ? static_cast<std::size_t>(r - 1) : 0;
}

// Rebuilds the display from the model while keeping the selected row. While carica_ is set,
// MostraStatoScontrino doesn't call back in here, so a state change during the load can't start a
// second one.
void TFRegCassaNew::Mostra() {
    const std::size_t corrente = RigaCorrente();
    carica_ = true;
    righe_.EmptyDataSet();
    // Values follow the field order of CampiRighe. A row with ID_AAA -1 has no item behind it and
    // shows its memo text.
    for (const TRigaScontrino& r : dati_->DOCDET())
        righe_.LoadRow({std::string("x"), r.ID_AAA == -1 ? r.MEMO : r.articolo, r.PREZZOIVATO, r.SCONTO, r.QUANTITA,
                        r.IMPORTO, r.TOT_PUNTI, r.CODA, r.CODN});
    carica_ = false;
    SuRiga(corrente);
    const std::optional<TTestaScontrino>& t = dati_->DOCMAST();
    // DOCMAST can still hold the last receipt after it has closed. Testing the state as well
    // blanks the customer, points and cash captions then, and shows the total as zero.
    const bool aperto = t && dati_->StatoScontrino() != TStatoScontrino::ssClose;
    TOTALEFATTURA->SetCaption(Importo(aperto ? t->TOTALEFATTURA : zel::Currency()));
    // The cash given and the change are shown only once an amount was entered, so a receipt
    // without it doesn't show a misleading zero change.
    DenaroDato->SetCaption(aperto && t->DenaroDato.Raw() != 0 ? Importo(t->DenaroDato) : "");
    Resto->SetCaption(aperto && t->DenaroDato.Raw() != 0 ? Importo(t->Resto) : "");
    CLIENTE->SetCaption(aperto && t->ID_CLI > 0 ? t->CLIENTE : "");
    // Trimming removes the joining space when one of the two parts is empty.
    LabPremio->SetCaption(aperto && t->ID_CLI > 0 ? zel::Trim(t->cccPREMIO_DES + " " + t->cccDOC) : "");
    SCONTO_CLI->SetCaption(aperto ? t->SCONTO_CLI : "");
    PUNTI_TOTALI->SetCaption(aperto ? std::to_string(t->PUNTI_TOTALI) : "");
    DOCUMENTO_PUNTI->SetCaption(aperto ? std::to_string(t->DOCUMENTO_PUNTI) : "");
    CLIENTE_SALDO_PUNTI->SetCaption(aperto ? std::to_string(t->CLIENTE_SALDO_PUNTI) : "");
}

void TFRegCassaNew::SuRiga(std::size_t i) {
    if (righe_.IsEmpty()) return;
    // The index is held to the last row: asking for 4 with 3 rows gives min(4, 2) + 1 = record 3.
    // Call it after Mostra, so that righe_ and DOCDET have the same rows.
    righe_.SetRecNo(static_cast<int>(std::min(i, dati_->DOCDET().size() - 1)) + 1);
}

void TFRegCassaNew::MostraStatoScontrino() {
    // Copying the last receipt is possible only while none is open or being printed. Closing also
    // wipes the notes gathered for the customer.
    switch (dati_->StatoScontrino()) {
        case TStatoScontrino::ssClose:
            StatoScontrino->SetCaption("Chiuso");
            StatoScontrino->SetColor(clRed);
            btnCopia->SetEnabled(true);
            Messaggi->SetCaption("");
            break;
        case TStatoScontrino::ssOpen:
            StatoScontrino->SetCaption("Aperto");
            StatoScontrino->SetColor(0x008000);
            btnCopia->SetEnabled(false);
            break;
        case TStatoScontrino::ssInStampa:
            StatoScontrino->SetCaption("In stampa");
            StatoScontrino->SetColor(0x00FFFF);
            btnCopia->SetEnabled(false);
            break;
    }
    // Skipped when the state changes during Mostra's own load, which goes on to refresh the
    // captions anyway.
    if (!carica_) Mostra();
}

void TFRegCassaNew::MostraOperatore() {
    const recOperatore& o = dati_->Operatore();
    LabOperatore->SetCaption("Operatore: " + o.OPERATORE);
    LabCodiceOperatore->SetCaption("Codice: " + std::to_string(o.CODICE));
}

void TFRegCassaNew::LabOperatoreClick() { dati_->ImpostaOperatore(2); }

void TFRegCassaNew::CaricaFoto() {
    // The old picture goes first, so that a customer without a photo, or a closed receipt, doesn't
    // show the previous one.
    Foto->Picture().Clear();
    const std::optional<TTestaScontrino>& t = dati_->DOCMAST();
    if (!t || t->cccFOTO.empty() || dati_->StatoScontrino() == TStatoScontrino::ssClose) return;
    if (t->cccFOTO == fotoMancante_) return;  // told once per customer
    std::error_code ec;
    if (!std::filesystem::exists(t->cccFOTO, ec)) {
        // Remembers the missing path, since this runs on each customer callback and would repeat
        // the message. A different missing path is reported again.
        fotoMancante_ = t->cccFOTO;
        MessaggioAttenzione("Immagine non presente: " + t->cccFOTO);
        return;
    }
    try {
        Foto->Picture().LoadFromFile(t->cccFOTO);
    } catch (const std::exception& e) {
        MessaggioAttenzione(e.what());
    }
}

// ---------------------------------------------------------------- items

void TFRegCassaNew::AggiungiArticolo(int ID_AAA) {
    FonQuantita = false;
    try {
        dati_->AggiungiArticolo(ID_AAA);
    } catch (const std::exception& e) {
        // A refused item is only reported. The display is still refreshed below, so it shows
        // whatever the model holds after the failure.
        MessaggioAttenzione(e.what());
    }
    Mostra();
    // The row the item went to: the cumulated one or the last.
    const std::vector<TRigaScontrino>& r = dati_->DOCDET();
    std::size_t i = r.empty() ? 0 : r.size() - 1;
    // Starts from the last row and lets a row of the same item with CS "S" override it. With
    // several matches the last one wins.
    for (std::size_t k = 0; k < r.size(); ++k)
        if (r[k].ID_AAA == ID_AAA && r[k].CS == "S") i = k;
    SuRiga(i);
    FonQuantita = true;
    // Presses the price key, so that a number typed next changes the price of the row just
    // selected.
    btnPrezzo->SetDown(true);
}

void TFRegCassaNew::RicercaManuale() {
    // Created at the first use and then shown again. The pointer is valid for as long as the
    // window lives, because Notification resets it on destruction.
    if (!myRicerca_) {
        // The till's own search: owned here, beside the shared one of the program.
        myRicerca_ = new TFRicerca(this);
        myRicerca_->FFrmChiamante = this;
        myRicerca_->ImpostaInserisci([this](int id) { AggiungiArticolo(id); });
        myRicerca_->FreeNotification(this);
        try {
            myRicerca_->SetTabella("AAA");
        } catch (const std::exception& e) {
            MessaggioAttenzione(e.what());
        }
    }
    myRicerca_->Show();
}

void TFRegCassaNew::btnRicercaClick() { RicercaManuale(); }

void TFRegCassaNew::btnCopiaClick() { dati_->CopiaScontrino(); }

// ---------------------------------------------------------------- reader

void TFRegCassaNew::FormKeyPress(char32_t& Key) {
    if (!hook_) return;  // the lottery field has the keys
    // Control characters pass through untouched; Enter, which ends a code, is dealt with in
    // FormKeyDown.
    if (Key == U'\r' || Key == U'\n' || Key < 32) return;
    std::string c;
    if (Key < 0x80) c = static_cast<char>(Key);
    else return;
    FKyBuffer += c;
    LabLettore->SetCaption(LabLettore->Caption() + c);
    // The character is consumed, so it isn't also typed into whichever control has the focus.
    Key = 0;
    // Switching off and on restarts the interval, so TTimer runs only after a pause in the keys
    // and then sees the whole code.
    T->SetEnabled(false);
    T->SetEnabled(true);
}

void TFRegCassaNew::FormKeyDown(Word& Key, TShiftState) {
    if (!hook_) return;
    // Any key stops the wait. A printable one starts it again in FormKeyPress, and Enter does so
    // below when something is buffered.
    T->SetEnabled(false);
    // With Debug on, an Enter after fewer than 8 characters is logged and reported as a bad read.
    // It doesn't drop the buffer; the length test in TTimer decides that.
    if (Key == VK_RETURN && imp_.Debug && FKyBuffer.size() < 8) {
        const std::string f = imp_.CartellaProgramma + "ZelLog.txt";
        std::ofstream(f, std::ios::app) << zel::FormatDateTime("dd/mm/yyyy hh.nn.ss", zel::Now()) << " - "
                                        << FKyBuffer << "\r\n";
        MessaggioAttenzione("Errore in lettura codice");
    }
    // Enter doesn't search by itself. It starts the timer, so that the lookup happens in one
    // place, TTimer.
    if (Key == VK_RETURN && !FKyBuffer.empty()) T->SetEnabled(true);
}

void TFRegCassaNew::TTimer() {
    T->SetEnabled(false);
    const std::string codice = FKyBuffer;
    // Emptied before the search, which can show messages: keys that arrive meanwhile begin a new
    // code instead of being added to this one.
    FKyBuffer.clear();
    // The shortest code looked up comes from the workstation settings, or is 8 without them.
    // Shorter input is dropped without a message.
    if (static_cast<int>(codice.size()) >= (ini_ ? ini_->NcaretteriRicerca() : 8)) {
        LabLettore->SetCaption(codice);
        if (!RicercaAperta(myRicerca_)) {
            bool trovato = false;
            try {
                // An item match ends the search; the customer codes are tried only when no item
                // has this code.
                trovato = dati_->RicercaCodiceAAA(codice) || dati_->RicercaCodiceCCC(codice);
            } catch (const std::exception& e) {
                MessaggioAttenzione(e.what());
            }
            Mostra();
            if (trovato) {
                // Selects the last row after a match. When a customer code opened a receipt with
                // no rows, there is nothing to select.
                if (!dati_->DOCDET().empty()) SuRiga(dati_->DOCDET().size() - 1);
            } else {
                MessaggioAttenzione("Codice: " + codice + " non trovato");
                RicercaManuale();
            }
        }
    }
    LabLettore->SetCaption("");
}

void TFRegCassaNew::LabLettoreClick() {
    LabLettore->SetCaption("");
    FKyBuffer.clear();
}

// ---------------------------------------------------------------- keypad

void TFRegCassaNew::SetNumero(const std::string& n) {
    FNumero = n;
    Display->SetCaption(FNumero);
}

void TFRegCassaNew::btnNumClick(TObject* Sender) {
    // TastoNumero works from the key's caption, so the captions in the layout are the characters
    // that reach the number.
    if (auto* b = dynamic_cast<TButton*>(Sender)) SetNumero(TastoNumero(FNumero, b->Caption()));
}

void TFRegCassaNew::btnPiuMenoClick() {
    // Turns the sign over: "12" becomes "-12", and a second press gives "12" again.
    SetNumero(!FNumero.empty() && FNumero[0] == '-' ? FNumero.substr(1) : "-" + FNumero);
}

void TFRegCassaNew::btnCancelClick() { SetNumero("0"); }

void TFRegCassaNew::btnEnterClick() {
    // Text that isn't an amount counts as zero.
    const std::optional<zel::Currency> v = zel::ParseTypedAmount(FNumero);
    const zel::Currency n = v ? *v : zel::Currency();
    const bool righe = !dati_->DOCDET().empty();
    const std::size_t i = RigaCorrente();
    // The key held down decides where the number goes: "2" with btnQuantita down calls
    // CambiaQuantita(i, 2). Price, quantity and discount need a row, while the cash given only
    // needs a receipt. The discount gets the typed text and not the parsed amount.
    if (btnPrezzo->Down() && righe) dati_->CambiaPrezzoIvato(i, n);
    else if (btnQuantita->Down() && righe) dati_->CambiaQuantita(i, n);
    else if (btnSconto->Down() && righe) dati_->CambiaSconto(i, FNumero);
    else if (btnIncasso->Down() && dati_->DOCMAST()) dati_->ImpostaDenaroDato(n);
    Mostra();
    SuRiga(i);
    SetNumero("0");
}

void TFRegCassaNew::IncassoClick() { btnIncasso->SetDown(true); }

// A click on a cell aims the keypad at that column's value for the selected row; the "X" column
// deletes the row instead.
void TFRegCassaNew::RigaCliccata(const std::string& campo) {
    if (campo == "PREZZOIVATO") btnPrezzo->SetDown(true);
    else if (campo == "QUANTITA") btnQuantita->SetDown(true);
    else if (campo == "SCONTO") btnSconto->SetDown(true);
    else if (campo == "X" && !righe_.IsEmpty()) {
        const std::size_t i = RigaCorrente();
        // Result 7 is the one answer that goes on to the deletion; any other leaves the receipt as
        // it was.
        if (DialogoMessaggio("Attenzione!", "Cancellare riga selezionata?", 0, "Annulla", "OK") != 7) return;
        dati_->EliminaRiga(i);
        Mostra();
        // The row after the deleted one takes its place in the selection. Deleting the last of 3
        // rows gives min(2, 1) = 1, the new last row.
        if (!dati_->DOCDET().empty()) SuRiga(std::min(i, dati_->DOCDET().size() - 1));
    }
}

// ---------------------------------------------------------------- lottery code

void TFRegCassaNew::CodLotteriaEnter() {
    // Lets the keys reach the lottery field; with hook_ on, FormKeyPress would take them as a code
    // from the reader. CodLotteriaExit turns it on again.
    hook_ = false;
    if (CodLotteria->Text() == Segnaposto) CodLotteria->SetText("");
}

void TFRegCassaNew::CodLotteriaExit() { hook_ = true; }

void TFRegCassaNew::CodLotteriaChange() { Lotteria(); }

void TFRegCassaNew::AbilitaPagamenti(bool si) {
    // Works only on these three names, and a button that doesn't exist is skipped. "Annulla" is
    // not among them, so a receipt can still be cancelled with a lottery code typed.
    for (const char* n : {"btn_1", "btn_3", "btnMultiplo"})
        if (TButton* b = Pagamento(n)) b->SetEnabled(si);
}

void TFRegCassaNew::Lotteria() {
    // With a lottery code the receipt is paid electronically.
    AbilitaPagamenti(CodLotteria->Text().size() != 8);
}

// ---------------------------------------------------------------- payment

void TFRegCassaNew::IncassaConTipo(int tipo) {
    // Refuses a negative total, takes the money through the cash machine step, then hands the
    // receipt to the model. Up to that handover the receipt stays open, so a refusal or an error
    // there lets the cashier try again or choose another kind.
    const std::optional<TTestaScontrino>& t = dati_->DOCMAST();
    if (t && dati_->StatoScontrino() != TStatoScontrino::ssClose && t->TOTALEFATTURA < zel::Currency()) {
        MessaggioAttenzione("Attenzione il totale non può essere negativo !");
        return;
    }
    switch (dati_->StatoScontrino()) {
        case TStatoScontrino::ssClose: dati_->IncassoSingolo(0); return;
        // A second press while the receipt is going out is ignored, so it can't be paid twice.
        case TStatoScontrino::ssInStampa: return;
        case TStatoScontrino::ssOpen: break;
    }
    try {
        const std::string cartella = imp_.CartellaSafeMoney;
        if (!PagamentoSafeMoney(cartella, tipo, t ? t->TOTALEFATTURA : zel::Currency(),
                                [&cartella] { return TMsgSafeMoney::Attendi(cartella); }))
            return;  // not paid into the machine: the receipt stays open
    } catch (const std::exception& e) {
        MessaggioAttenzione(e.what());
        return;
    }
    // The placeholder is turned into an empty code. The model gets the code before IncassoSingolo
    // runs.
    dati_->CodLotteria = CodLotteria->Text() == Segnaposto ? "" : CodLotteria->Text();
    // Set before the payment, so that presses arriving in the meantime stop at the switch above
    // and the window can't be closed.
    dati_->SetStatoScontrino(TStatoScontrino::ssInStampa);
    try {
        dati_->IncassoSingolo(tipo);
    } catch (const std::exception& e) {
        MessaggioAttenzione(std::string("Errore su incasso singolo !\r\n") + e.what());
    }
    // Runs after a failed payment too. The code belongs to one receipt, so the field goes back to
    // the placeholder and the buttons it had disabled are enabled for the next one.
    CodLotteria->SetText(Segnaposto);
    AbilitaPagamenti(true);
    btnPrezzo->SetDown(true);
    Mostra();
}

void TFRegCassaNew::btnMultiploClick() {
    if (dati_->StatoScontrino() != TStatoScontrino::ssOpen) return;
    // Holds the receipt in the printing state while the modal window is open, so single payments
    // and closing are refused. A total of zero or less skips the window, and the receipt is opened
    // again below.
    dati_->SetStatoScontrino(TStatoScontrino::ssInStampa);
    if (dati_->DOCMAST() && dati_->DOCMAST()->TOTALEFATTURA > zel::Currency()) {
        // Owned here, for the time of the payment.
        const auto f = std::make_unique<TFRegCassaIncassoMultiplo>(nullptr, imp_.CassaDefaultSize);
        f->ImpostaModello(dati_.get());
        f->ShowModal();
    }
    // Not paid: the receipt is open again.
    if (dati_->StatoScontrino() == TStatoScontrino::ssInStampa) dati_->SetStatoScontrino(TStatoScontrino::ssOpen);
    Mostra();
}

void TFRegCassaNew::AnnullaScontrino() {
    try {
        // A failure in the cash machine step is reported but doesn't stop the cancellation of the
        // receipt.
        AnnullaSafeMoney(imp_.CartellaSafeMoney);
    } catch (const std::exception& e) {
        MessaggioAttenzione(e.what());
    }
    dati_->Cancella();
    Mostra();
    // Refreshes the photo now that the receipt has been cancelled.
    CaricaFoto();
}

void TFRegCassaNew::TxTimerTimer() {
    if (TEcr* e = dati_->Ecr()) {
        // Brings the window's timer in line with a driver timer that was switched off. Errors from
        // Scatta are shown here, because a tick has no caller that could handle them.
        if (!e->TxTimer.Enabled()) TxTimer->SetEnabled(false);
        try {
            e->TxTimer.Scatta();
        } catch (const std::exception& x) {
            MessaggioAttenzione(x.what());
        }
    }
}

void TFRegCassaNew::RxTimerTimer() {
    if (TEcr* e = dati_->Ecr()) {
        if (!e->RxTimer.Enabled()) RxTimer->SetEnabled(false);
        try {
            e->RxTimer.Scatta();
        } catch (const std::exception& x) {
            MessaggioAttenzione(x.what());
        }
    }
}

// ---------------------------------------------------------------- customer

void TFRegCassaNew::btnCercaClienteClick() {
    // A new search is made at each press and belongs to the application, not to this window.
    // FFrmChiamante marks it as ours, which is how FormClose finds it and drops the callback that
    // captures this.
    auto* f = new TFRicerca(&Application());
    f->FFrmChiamante = this;
    f->ImpostaInserisci([this](int id) {
        dati_->ImpostaCliente(id);
        Mostra();
    });
    try {
        f->SetTabella("CCC");
    } catch (const std::exception& e) {
        MessaggioAttenzione(e.what());
    }
    f->Show();
}

void TFRegCassaNew::btnAggiungiClienteClick() {
    // The customer needs a receipt to go to, so one is prepared when there is none or the last is
    // closed.
    if (!dati_->DOCMAST() || dati_->StatoScontrino() == TStatoScontrino::ssClose) dati_->SistemaDOCMAST();
    // The customer card's quick insert: the new customer's key comes back here.
    zel::db::Dataset risultato(zel::db::FieldDefs{{"ID_CLI", zel::db::FieldType::Integer}});
    risultato.Append();
    TRichiestaScheda r;
    r.tipo = TNuovoDa::Cliente;
    r.ds = &risultato;
    r.id_risultato = "ID_CLI";
    ApriSchedaAnagrafica(r);
    const zel::db::Field k = risultato.FieldByName("ID_CLI");
    // The field stays null when the card is left without a new customer, and the receipt then
    // keeps the customer it had.
    if (!k.IsNull() && k.AsInteger() > 0) {
        dati_->ImpostaCliente(k.AsInteger());
        Mostra();
    }
}

void TFRegCassaNew::ClienteClick() {
    if (!dati_->DOCMAST() || dati_->DOCMAST()->ID_CLI <= 0) return;
    auto* f = dynamic_cast<TFSaldoPunti*>(CreaFinestraUnaVolta("TFSaldoPunti"));
    if (!f) return;
    zel::Currency punti;
    // Adds up the points of the rows now on the receipt, so the window gets them along with the
    // customer.
    for (const TRigaScontrino& r : dati_->DOCDET()) punti += r.TOT_PUNTI;
    // Captures this in a window that isn't owned by the till, so FormClose clears the callback
    // before closing that window.
    f->AggiungiPremio = [this](int ID_AAA, int Q, zel::Currency PUNTI, zel::Currency Costo) {
        AggiungiPremio(ID_AAA, Q, PUNTI, Costo);
    };
    f->CaricaPunti(dati_->DOCMAST()->ID_CLI, punti);
    f->Show();
}

void TFRegCassaNew::PremioCliente(int ID_AAA) {
    dati_->PremioCliente(ID_AAA);
    Mostra();
}

void TFRegCassaNew::TimerPremioTimer() {
    // Makes the timer fire once per offer; OnOffriPremio arms it again.
    TimerPremio->SetEnabled(false);
    // The birth date the loyalty service gave (1/1/1900: none) heads the notes.
    const zel::TDateTime nascita = dati_->DataN;
    // The time of day is cut off before the comparison. Both the 1/1/1900 marker and an unset
    // value of 0 mean that there is no date to show.
    if (std::floor(nascita.Val) != zel::EncodeDate(1900, 1, 1).Val && nascita.Val != 0) {
        // Takes "25/12" from "25/12/1980" and removes the slash, so the notes begin with "2512"
        // and the year is left out.
        std::string giorno = zel::FormatDateTime("dd/mm/yyyy", nascita).substr(0, 5);
        giorno.erase(std::remove(giorno.begin(), giorno.end(), '/'), giorno.end());
        std::string note = giorno + (Messaggi->Caption().empty() ? "" : "\n" + Messaggi->Caption());
        // Compares day and month only. The greeting goes under the notes and the panel turns
        // yellow.
        if (zel::FormatDateTime("ddmm", nascita) == zel::FormatDateTime("ddmm", zel::Now())) {
            note += "\nAuguri buon compleanno !";
            Messaggi->SetColor(clYellow);
        }
        Messaggi->SetCaption(note);
    }
    TSQLConnection* d = AmbienteDati();
    // Only the prize offer needs a customer and a connection; the birthday note above has already
    // been written.
    if (!d || premioCliente_ <= 0) return;
    const auto f = std::make_unique<TFPremioCliente>(nullptr, *d);
    f->SetID_CLI(premioCliente_);
    // A delivered prize takes two steps: one piece is added as a row with zero points and cost,
    // then the model is told which prize the customer got.
    f->Consegna = [this](int ID_AAA) {
        AggiungiPremio(ID_AAA, 1, {}, {});
        PremioCliente(ID_AAA);
    };
    f->ShowModal();
}

void TFRegCassaNew::AggiungiPremio(int ID_AAA, int Q, zel::Currency PUNTI, zel::Currency Costo) {
    try {
        dati_->AggiungiPremio(ID_AAA, Q, PUNTI, Costo);
    } catch (const std::exception& e) {
        MessaggioAttenzione(e.what());
    }
    Mostra();
    const std::vector<TRigaScontrino>& r = dati_->DOCDET();
    // Prize rows carry CS "P", so the same item sold normally on the receipt isn't selected by
    // mistake. If several match, the last one stays selected.
    for (std::size_t k = 0; k < r.size(); ++k)
        if (r[k].ID_AAA == ID_AAA && r[k].CS == "P") SuRiga(k);
}

// ---------------------------------------------------------------- menu

void TFRegCassaNew::btnMenuClick() {
    // The button's lower left corner in screen coordinates, so the menu drops down from it.
    const TPoint p = btnMenu->ClientToScreen({0, btnMenu->Height()});
    MenuCassa->Popup(p.X, p.Y);
}

void TFRegCassaNew::ApriFinestra(const char* classe) {
    // The windows are found by class name, so a null result is reported to the user with the name
    // that was asked for.
    if (TForm* f = CreaFinestraUnaVolta(classe)) f->Show();
    else MessaggioAttenzione(std::string(classe) + " non registrata");
}

void TFRegCassaNew::mnuArticoliClick() { ApriFinestra("TFRegCassaArticoli"); }
void TFRegCassaNew::mnuImpostazioniClick() { ApriFinestra("TFCassettoRegCassa"); }
void TFRegCassaNew::mnuTabellaPuntiClick() { ApriFinestra("TFPremiPunti"); }
void TFRegCassaNew::mnuShoppingPlusClick() { ApriFinestra("TFShoppingPlus"); }
void TFRegCassaNew::mnuGraficaClick() { ApriFinestra("TFregCassaNewGrafica"); }
void TFRegCassaNew::mnuShoppingPlusClientiClick() { ApriFinestra("TFImportaFotoVerdalia"); }

void TFRegCassaNew::mnuCaricaArticoliClick() {
    CaricaArticoli();
    CaricaBottoni();
    ImpostaCaratteri();
}

void TFRegCassaNew::mnuAzzeramentoClick() {
    if (auto* f = dynamic_cast<TFEcrAzzeramento*>(CreaFinestraUnaVolta("TFEcrAzzeramento"))) {
        // The window works directly on this till's model through a plain pointer. FormClose closes
        // it while the model still exists; the operator window below follows the same rule.
        f->MyForm = dati_.get();
        f->Show();
    }
}

void TFRegCassaNew::mnuOperatoreClick() {
    if (auto* f = dynamic_cast<TFECROperatore*>(CreaFinestraUnaVolta("TFECROperatore"))) {
        f->MyForm = dati_.get();
        f->Show();
    }
}

// ---------------------------------------------------------------- closing

void TFRegCassaNew::FormCloseQuery(bool& CanClose) {
    // A receipt with items, or one going out to the register, is not dropped by closing.
    const TStatoScontrino s = dati_->StatoScontrino();
    // An open receipt without rows doesn't hold the window, but a register driver still at work
    // does, whatever the state. CanClose is only ever set to false here, so a refusal made
    // elsewhere stands.
    if (s == TStatoScontrino::ssInStampa || (s == TStatoScontrino::ssOpen && !dati_->DOCDET().empty()) ||
        (dati_->Ecr() && dati_->Ecr()->InCorso())) {
        MessaggioAttenzione("impossibile chiudere la finestra prima di aver salvato o cancellato lo scontrino");
        CanClose = false;
    }
}

void TFRegCassaNew::FormClose(TCloseAction& Action) {
    if (ini_) {
        if (!ini_->Griglia_Ini().empty()) {
            try {
                SalvaGriglia(*GrigliaScontrino, "GrigliaScontrino", ini_->Griglia_Ini());
            } catch (const std::exception& e) {
                MessaggioAttenzione(e.what());
            }
        }
        // Keeps the panel's width for the next opening, where the constructor and Disponi read it
        // back through the settings.
        ini_->SetCassaScontrinoWidth(panScontrino->Width());
    }
    // From here no key or tick should start new work on the receipt, so the reader and the timers
    // stop before the helper windows are closed.
    hook_ = false;
    T->SetEnabled(false);
    TxTimer->SetEnabled(false);
    RxTimer->SetEnabled(false);
    // The operator windows act on this till's model: they close with it.
    for (const char* c : {"TFEcrAzzeramento", "TFECROperatore"})
        if (TForm* f = IstanzaFinestra(c)) {
            // These windows may be working for another till, so only those bound to this model are
            // closed.
            if (auto* a = dynamic_cast<TFEcrAzzeramento*>(f); a && a->MyForm == dati_.get()) a->Close();
            if (auto* o = dynamic_cast<TFECROperatore*>(f); o && o->MyForm == dati_.get()) o->Close();
        }
    // The searches and the points window hand their choice to this till: they close with it.
    const std::vector<TForm*> aperte = Screen().FormList();
    for (TForm* f : aperte)
        if (auto* r = dynamic_cast<TFRicerca*>(f); r && r->FFrmChiamante == this) {
            // The callback goes before the close, so that the search can't insert anything into a
            // till that is shutting down. The shared search is left alone unless this window
            // called it.
            r->ImpostaInserisci(nullptr);
            r->Close();
        }
    if (auto* s = dynamic_cast<TFSaldoPunti*>(IstanzaFinestra("TFSaldoPunti"))) {
        s->AggiungiPremio = nullptr;
        s->Close();
    }
    // The window frees itself after closing and its destructor releases the model, so nothing may
    // use the till past this point.
    Action = caFree;
}

}  // namespace zelvora
