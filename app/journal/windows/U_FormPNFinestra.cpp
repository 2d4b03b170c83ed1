/*
 * Shows the journal entries held by form_ one at a time and lets the user edit them. Mostra copies
 * the current entry from the model into the edits and in-memory datasets, and Riprendi carries the
 * typed values back. Mostra rebuilds every grid row, so a command that changes the model while
 * editing must call Riprendi first or the typed values are lost. mostra_ is raised during the
 * program's own writes to keep the change handlers quiet, and SetStato decides what can be typed
 * or pressed. Saving an entry ends its editing; SalvaScritture, allowed only while browsing,
 * writes the entries and closes the window.
 */
#include "app/journal/windows/U_FormPNFinestra.h"

#include "platform/ui/Popups.h"

#include "app/core/windows/U_Messaggi.h"
#include "app/journal/U_ScadenzeAnni.h"
#include "app/records/U_EditorComuni.h"
#include "app/records/U_ModuliCondivisi.h"
#include "app/records/U_ObjRicerca.h"
#include "app/records/windows/U_ComuniForm.h"
#include "app/records/windows/U_RicercaPop.h"
#include "platform/core/Text.h"

ZEL_FORM(U_FormPN)

namespace zelvora {

using namespace zel::ui;
using zel::db::FieldType;
using zel::db::Value;

namespace {
// Registers the class during static initialization; the constructor mentions the constant so that
// it counts as used.
const bool registrata = (RegisterWindowClass(&TFFormPN::Classe), true);

std::string Data(const TDataNull& d) { return d ? zel::DateToStr(*d) : ""; }
// Empty and unreadable text both give no date; the callers decide whether that means today or an
// empty field.
TDataNull Data(const std::string& t) {
    zel::TDateTime d;
    if (!t.empty() && zel::TryStrToDate(t, d)) return d;
    return std::nullopt;
}
// A null cell counts as zero, so Riprendi can't tell an emptied amount from a typed 0.
zel::Currency Importo(const zel::db::Field& f) { return f.IsNull() ? zel::Currency() : f.AsCurrency(); }

// Returns the column it was given, so it can be wrapped around an AddColumn call.
TColumn& Somma(TColumn& c) {
    c.DisplayFormat = "#,#0.00";
    c.Summary = skSum;
    return c;
}
}  // namespace

const TWindowClass& TFFormPN::Classe() {
    using T = TFFormPN;
    // Built on the first call and kept. The names tie the layout to these members, so the two must
    // change together.
    static const TWindowClassOf<T> c = [] {
        TWindowClassOf<T> c("TFFormPN", zel::forms::U_FormPN, "TShapedForm");
        c.On("PrimoClick", &T::PrimoClick).On("PrecedenteClick", &T::PrecedenteClick)
            .On("SuccessivoClick", &T::SuccessivoClick).On("UltimoClick", &T::UltimoClick)
            .On("ModificaClick", &T::ModificaClick).On("SalvaClick", &T::SalvaClick)
            .On("SalvaScrittureClick", &T::SalvaScrittureClick).On("COMPETENZADFClick", &T::COMPETENZADFClick)
            .On("VisualizzaCompetenzeClick", &T::VisualizzaCompetenzeClick)
            .On("GrPNCONTKeyDown", &T::GrPNCONTKeyDown).On("GrSCADFAKeyDown", &T::GrSCADFAKeyDown)
            .On("DATDOCExit", &T::DATDOCExit).On("DATREGExit", &T::DATREGExit).On("FormKeyDown", &T::FormKeyDown)
            .On("FormCloseQuery", &T::FormCloseQuery).On("FormClose", &T::FormClose);
        c.Component("NREG", &T::NREG).Component("DATREG", &T::DATREG).Component("CAUS_DESCON", &T::CAUS_DESCON)
            .Component("CAUSALE", &T::CAUSALE).Component("NPROT", &T::NPROT).Component("DATDOC", &T::DATDOC)
            .Component("NDOCALFA", &T::NDOCALFA).Component("CF_SOGGETTO", &T::CF_SOGGETTO)
            .Component("INIZIO_ES", &T::INIZIO_ES).Component("FINE_ES", &T::FINE_ES)
            .Component("REGISTRI_IVA_REGISTRO", &T::REGISTRI_IVA_REGISTRO)
            .Component("PAGAMEN_PAGAME", &T::PAGAMEN_PAGAME).Component("LAB_SOGGETTO", &T::LAB_SOGGETTO)
            .Component("Posizione", &T::Posizione).Component("COMPETENZADF", &T::COMPETENZADF)
            .Component("VisualizzaCompetenze", &T::VisualizzaCompetenze)
            .Component("DsTestata", &T::DsTestata).Component("DsPNCONT", &T::DsPNCONT).Component("DsREIV", &T::DsREIV).Component("DsSCADFA", &T::DsSCADFA)
            .Component("GrPNCONT", &T::GrPNCONT).Component("GrREIV", &T::GrREIV).Component("GrSCADFA", &T::GrSCADFA)
            .Component("btnPrimo", &T::btnPrimo).Component("btnPrecedente", &T::btnPrecedente)
            .Component("btnSuccessivo", &T::btnSuccessivo).Component("btnUltimo", &T::btnUltimo)
            .Component("btnModifica", &T::btnModifica).Component("btnSalva", &T::btnSalva)
            .Component("cxSalvaScritture", &T::cxSalvaScritture);
        return c;
    }();
    return c;
}

// The datasets live in memory and only mirror the model. tes_ holds a single record for the header
// searches: the three text fields are what the user sees, the four ID fields receive the key of a
// choice.
TFFormPN::TFFormPN(TComponent* AOwner, const TAmbienteRecord& amb,
                   std::function<bool(const std::string&, const std::string&, const std::string&)> domanda,
                   std::string regimeIva, int ivaPerCassa)
    : TShapedForm(AOwner), amb_(amb), form_(amb, std::move(domanda), std::move(regimeIva), ivaPerCassa),
      tes_(zel::db::Dataset::CreateInMemory({{"CAUS_DESCON", FieldType::String, 30},
                                             {"CF_SOGGETTO", FieldType::String, 255},
                                             {"PAGAMEN_PAGAME", FieldType::String, 50},
                                             {"ID_CAUS", FieldType::Integer},
                                             {"ID_CLI", FieldType::Integer},
                                             {"ID_FOR", FieldType::Integer},
                                             {"ID_PAG", FieldType::Integer}})),
      pncont_(zel::db::Dataset::CreateInMemory({{"CCO", FieldType::String, 10},
                                                {"PDC_IT_DES", FieldType::String, 124},
                                                {"DARE", FieldType::Numeric, 0, 2},
                                                {"AVERE", FieldType::Numeric, 0, 2},
                                                {"DARAV", FieldType::String, 1},
                                                {"DAL", FieldType::Date},
                                                {"AL", FieldType::Date}})),
      reiv_(zel::db::Dataset::CreateInMemory({{"IVA_IV_A", FieldType::String, 131},
                                              {"IMPONIBILE", FieldType::Numeric, 0, 2},
                                              {"IMPOSTA", FieldType::Numeric, 0, 2},
                                              {"IMPOSTA_INDET", FieldType::Numeric, 0, 2},
                                              {"IMPORTO", FieldType::Numeric, 0, 2}})),
      scadfa_(zel::db::Dataset::CreateInMemory({{"SCAD", FieldType::Date},
                                                {"PAGATO", FieldType::Boolean},
                                                {"RIF", FieldType::String, 80},
                                                {"IMPOR", FieldType::Numeric, 0, 2}})) {
    (void)registrata;
    LoadForm(*this, Classe());
    form_.Stato = TFormPN::TStato::stClose;
    // The navigation buttons only move the model; this callback is what redraws the window after a
    // move.
    form_.Dati().OnAfterScroll = [this] { Mostra(); };
    // Columns from the layout are dropped, so that CCO is column 0, as the account search below
    // expects.
    GrPNCONT->ClearColumns();
    GrPNCONT->AddColumn("CCO", "N°Conto", 90);
    GrPNCONT->AddColumn("PDC_IT_DES", "Descrizione", 300).ReadOnly = true;
    Somma(GrPNCONT->AddColumn("DARE", "Dare", 110));
    Somma(GrPNCONT->AddColumn("AVERE", "Avere", 110));
    // Hidden until VisualizzaCompetenze is ticked, but loaded and read back by Riprendi all the
    // same.
    GrPNCONT->AddColumn("DAL", "Dal", 90).Visible = false;
    GrPNCONT->AddColumn("AL", "Al", 90).Visible = false;
    GrREIV->ClearColumns();
    GrREIV->AddColumn("IVA_IV_A", "Tipo iva", 250);
    Somma(GrREIV->AddColumn("IMPONIBILE", "Imponibile", 110));
    Somma(GrREIV->AddColumn("IMPOSTA", "Imposta detraibile", 110));
    Somma(GrREIV->AddColumn("IMPOSTA_INDET", "Imposta indetraibile", 110));
    Somma(GrREIV->AddColumn("IMPORTO", "Totale", 110));
    GrSCADFA->ClearColumns();
    GrSCADFA->AddColumn("SCAD", "Scadenza", 100);
    {
        // A tick, as the journal entry shows it, where the bare field said "True" or "False".
        auto* spunta = new TEditRepositoryCheckBoxItem(this);
        // Each item pairs a field value with the text shown for it: False gives an empty cell,
        // True an X.
        spunta->Values.Add("False=");
        spunta->Values.Add("True=X");
        TColumn& pagato = GrSCADFA->AddColumn("PAGATO", "Pagato", 60);
        pagato.ReadOnly = true;
        pagato.Alignment = taCenter;
        pagato.RepositoryItem = spunta;
    }
    GrSCADFA->AddColumn("RIF", "Riferimento", 300);
    Somma(GrSCADFA->AddColumn("IMPOR", "Totale", 110));
    // A line's side decides which amount can be typed; the other is greyed.
    pncont_.AfterScroll = [this](zel::db::Dataset&) { Lato(); };
    // A settled due date locks its date and amount, so the locks follow the cursor from row to
    // row.
    scadfa_.AfterScroll = [this](zel::db::Dataset&) { Pagata(); };
    // A typed account names its line at once.
    pncont_.FieldByName("CCO").SetOnChange([this](zel::db::Field f) {
        // Ignores the writes made by Mostra and anything outside editing. Without an entry there
        // is no current one to change.
        if (mostra_ || !form_.InModifica() || form_.Dati().NumeroScritture() == 0) return;
        const int i = pncont_.RecNo() - 1;
        TModelloPN& m = form_.Dati();
        // The grid can hold a row with no counterpart in the model, for instance while it is empty
        // or a row is being inserted.
        if (i < 0 || i >= static_cast<int>(m.Corrente().PNCONT.size())) return;
        m.SetCCO(i, f.IsNull() ? std::string() : zel::Trim(f.AsString()));
        mostra_ = true;
        // The model looks up the name when it takes the account, so the cell is filled from the
        // model's line.
        pncont_.FieldByName("PDC_IT_DES").SetValue(m.Corrente().PNCONT[static_cast<std::size_t>(i)].PDC_IT_DES);
        mostra_ = false;
    });
    // Greys the amount cell on the side the line doesn't use: with DARAV "D" the AVERE cell, with
    // "A" the DARE cell. A line with neither letter keeps both cells normal.
    GrPNCONT->OnGetContentStyle = [](const zel::db::Dataset& r, const TColumn* c, TCellStyle& st) {
        if (!c || (c->FieldName != "DARE" && c->FieldName != "AVERE")) return;
        const zel::db::Field f = r.FieldByName("DARAV");
        const std::string lato = f.IsNull() ? "" : zel::Trim(f.AsString());
        if ((lato == "D" && c->FieldName == "AVERE") || (lato == "A" && c->FieldName == "DARE")) {
            // The style comes from the shared form when it exists, otherwise from the default
            // colours. clNone means the style doesn't set that colour, so the grid's own is kept.
            const TFComuniForm* k = FComuni();
            const std::optional<TStile> g = k ? k->Stile("StileGrigio") : StileComune("StileGrigio", TColoriGriglia{});
            if (g && g->Sfondo != clNone) st.Color = g->Sfondo;
            if (g && g->Testo != clNone) st.TextColor = g->Testo;
        }
    };
    // A key chosen in a header search: the edits so far kept, the entry follows the choice.
    auto scelta = [this](const char* campo, std::function<bool(TFormPN&, int)> scegli) {
        // The order matters: Riprendi saves what was typed, scegli changes the entry, and Mostra
        // then redraws it. NomiTestata clears the key fields with mostra_ raised, so that clearing
        // doesn't count as a choice.
        tes_.FieldByName(campo).SetOnChange([this, scegli = std::move(scegli)](zel::db::Field f) {
            if (mostra_ || f.IsNull() || !form_.InModifica() || form_.Dati().NumeroScritture() == 0) return;
            Riprendi();
            scegli(form_, f.AsInteger());
            Mostra();
        });
    };
    scelta("ID_CAUS", &TFormPN::ScegliCausale);
    // Customers and suppliers share one handler; Mostra gives the subject field the search that
    // fits the causal, so one of the two keys arrives at a time.
    scelta("ID_CLI", &TFormPN::ScegliSoggetto);
    scelta("ID_FOR", &TFormPN::ScegliSoggetto);
    scelta("ID_PAG", &TFormPN::ScegliPagamento);
    // The data-bound header edits need a record to write to, so one is appended here and stays for
    // the life of the window.
    tes_.Append();
    // Without the shared form these fields simply have no search attached.
    if (TFComuniForm* k = FComuni()) {
        CAUS_DESCON->SetRepositoryItem(k->Item("cxPopCAUS"));
        PAGAMEN_PAGAME->SetRepositoryItem(k->Item("cxPopPAGAMEN"));
    }
    // The account cell's own search: the keys typed stay in the cell (a code is
    // taken as typed), the chosen account is written into the line.
    if (amb_.Dati) {
        // Keeps its defaults when the shared modules are not available.
        TTimerRicerca timer;
        if (TModuliCondivisi* m = ModuliCondivisi()) timer = m->Comuni().Ambiente().Timer;
        try {
            auto r = std::make_unique<TRicerca>(amb_, "PDC_10", "", timer);
            r->OnRisultato = [this](const std::string&, const Value& v) {
                // A result that isn't text is ignored, and so is a choice made when there is no
                // row or no editing in progress.
                const std::string* cco = v.GetIf<std::string>();
                if (!cco || pncont_.IsEmpty() || !form_.InModifica()) return;
                // A field can be written only while its row is in edit or insert state.
                if (pncont_.State() == zel::db::DataSetState::Browse) pncont_.Edit();
                // This write fires the CCO change handler, which passes the account to the model
                // and fills in the description.
                pncont_.FieldByName("CCO").SetValue(Value(zel::Trim(*cco)));
            };
            itemPDC_ = new TEditRepositoryItem(this, ekPopup);
            // The panel takes the search by reference first and its ownership on the next line.
            // Moving the unique_ptr doesn't move the object, so the reference stays valid.
            popPDC_ = new TPannelloRicerca(this, *r, itemPDC_, FileRicercheIni());
            popPDC_->Possiedi(std::move(r));
            itemPDC_->ImmediatePopup = false;
            GrPNCONT->Columns(0).RepositoryItem = itemPDC_;
        } catch (const std::exception& e) {
            // The user is told the reason and the window still opens, only without the search in
            // the account column.
            MessaggioAttenzione(e.what());
        }
    }
    GrPNCONT->OnEditValueChanged = [this](TObject* e, TColumn& c, bool& accetta) { ContoDigitato(e, c, accetta); };
    DsTestata->SetDataSet(&tes_);
    // Text typed into a header search without choosing anything is replaced by the name in the
    // model when the field is left.
    for (TDBPopupEdit* e : {CAUS_DESCON, CF_SOGGETTO, PAGAMEN_PAGAME})
        e->OnExit = [this](TObject*) { NomiTestata(); };
    DsPNCONT->SetDataSet(&pncont_);
    DsREIV->SetDataSet(&reiv_);
    DsSCADFA->SetDataSet(&scadfa_);
    // Comes after the wiring, because it works on the grids, buttons and data sources set up
    // above.
    SetStato(TFormPN::TStato::stBrowse);
    Mostra();
}

// The datasets are members and go before the base form does, so the sources are detached while
// both still exist.
TFFormPN::~TFFormPN() {
    for (TDataSource* d : {DsTestata, DsPNCONT, DsREIV, DsSCADFA})
        if (d) d->SetDataSet(nullptr);
}

// Mostra is called here as well, so the window is right even when the load brings no entry and no
// scroll takes place.
void TFFormPN::Load(const std::vector<int>& ID_PN, int Anno) {
    form_.Load(ID_PN, Anno);
    Mostra();
}

// Overwrites everything on screen, including edits not yet read back. With no entry, s stays null
// and every field is blanked. Grid row n always stands for element n - 1 of the model's list,
// which Riprendi and Comando depend on.
void TFFormPN::Mostra() {
    mostra_ = true;
    Posizione->SetText(form_.Posizione());
    TModelloPN& m = form_.Dati();
    pncont_.EmptyDataSet();
    reiv_.EmptyDataSet();
    scadfa_.EmptyDataSet();
    const bool c = m.NumeroScritture() > 0;
    const TScritturaModelloPN* s = c ? &m.Corrente() : nullptr;
    NREG->SetText(c ? std::to_string(s->Pn.NREG()) : "");
    DATREG->SetText(c ? Data(s->Pn.DATREG()) : "");
    NomiTestata();
    // The subject's search follows the causal's subject kind: customers, suppliers, none.
    if (TFComuniForm* k = FComuni()) {
        // TSOGG 0 opens the customers, 1 the suppliers and any other value no search; with no
        // entry, 2 stands in to take the search away.
        const int tsogg = c ? s->Pn.TSOGG() : 2;
        CF_SOGGETTO->SetRepositoryItem(tsogg == 0 ? k->Item("cxPopCCC") : tsogg == 1 ? k->Item("cxPopFORN") : nullptr);
    }
    CAUSALE->SetText(c ? s->Pn.CAUSALE() : "");
    NPROT->SetText(c ? std::to_string(s->Pn.NPROT()) : "");
    DATDOC->SetText(c ? Data(s->Pn.DATDOC()) : "");
    NDOCALFA->SetText(c ? s->Pn.NDOCALFA() : "");
    LAB_SOGGETTO->SetText(c ? s->LAB_SOGGETTO : "");
    INIZIO_ES->SetText(c ? Data(s->INIZIO_ES) : "");
    FINE_ES->SetText(c ? Data(s->FINE_ES) : "");
    REGISTRI_IVA_REGISTRO->SetText(c ? s->REGISTRI_IVA_REGISTRO : "");
    COMPETENZADF->SetChecked(c && s->Pn.COMPETENZADF() == 1);
    if (c) {
        for (const auto& r : s->PNCONT) pncont_.LoadRow({r.R.CCO(), r.PDC_IT_DES, r.DARE, r.AVERE, r.R.DARAV(),
                                                        r.R.DAL() ? Value(*r.R.DAL()) : Value(),
                                                        r.R.AL() ? Value(*r.R.AL()) : Value()});
        for (const auto& r : s->REIV)
            reiv_.LoadRow({r.TestoIVA(), r.R.IMPONIBILE(), r.R.IMPOSTA(), r.IMPOSTA_INDET, r.R.IMPORTO()});
        // PAGATO is a number in the record but a Boolean in the dataset, hence the comparison with
        // 1.
        for (const auto& r : s->SCADFA) scadfa_.LoadRow({r.R.SCAD(), r.R.PAGATO() == 1, r.R.RIF(), r.R.IMPOR()});
    }
    pncont_.First();
    // Called directly, so the columns are set right for an empty grid too; the same goes for
    // Pagata below.
    Lato();
    reiv_.First();
    scadfa_.First();
    Pagata();
    mostra_ = false;
}

void TFFormPN::NomiTestata() {
    // Mostra calls this with the flag already raised. Restoring the former value, rather than
    // writing false, keeps the flag up for the rest of Mostra.
    const bool era = mostra_;
    mostra_ = true;
    TModelloPN& m = form_.Dati();
    const TScritturaModelloPN* s = m.NumeroScritture() > 0 ? &m.Corrente() : nullptr;
    // After the Append the record may still be in insert state, where it can be written already;
    // only a browsing one needs Edit.
    if (tes_.State() == zel::db::DataSetState::Browse) tes_.Edit();
    // The keys only carry a choice to its handler, so they are emptied each time and the next
    // choice starts from null.
    for (const char* chiave : {"ID_CAUS", "ID_CLI", "ID_FOR", "ID_PAG"}) tes_.FieldByName(chiave).Clear();
    tes_.FieldByName("CAUS_DESCON").SetValue(s ? Value(s->Pn.FCAUS_descon) : Value());
    tes_.FieldByName("CF_SOGGETTO").SetValue(s ? Value(s->CF_SOGGETTO) : Value());
    tes_.FieldByName("PAGAMEN_PAGAME").SetValue(s ? Value(s->PAGAMEN_PAGAME) : Value());
    mostra_ = era;
}

// The state goes to the model and the controls together. Save is enabled only while editing,
// moving and writing only while browsing, so the user can't leave an entry by the buttons with
// unsaved edits. The VAT grid's setting is not touched here.
void TFFormPN::SetStato(TFormPN::TStato s) {
    form_.Stato = s;
    const bool modifica = s == TFormPN::TStato::stEdit || s == TFormPN::TStato::stInsert;
    GrPNCONT->SetReadOnly(!modifica);
    GrSCADFA->SetReadOnly(!modifica);
    for (TEdit* e : {DATREG, CAUSALE, DATDOC}) e->SetReadOnly(!modifica);
    // The header's searches open only while editing (their buttons with them).
    DsTestata->SetAutoEdit(modifica);
    for (TDBPopupEdit* e : {CAUS_DESCON, CF_SOGGETTO, PAGAMEN_PAGAME}) e->SetReadOnly(!modifica);
    btnSalva->SetEnabled(modifica);
    const bool sfoglia = s == TFormPN::TStato::stBrowse;
    for (TButton* b : {btnModifica, btnPrimo, btnPrecedente, btnSuccessivo, btnUltimo, cxSalvaScritture})
        b->SetEnabled(sfoglia);
}

// Locks the amount column opposite to the line's side: on a "D" line only DARE can be typed. With
// no row, or no side yet, both columns stay open.
void TFFormPN::Lato() {
    std::string lato;
    if (!pncont_.IsEmpty()) {
        const zel::db::Field f = pncont_.FieldByName("DARAV");
        lato = f.IsNull() ? "" : zel::Trim(f.AsString());
    }
    for (int i = 0; i < GrPNCONT->ColumnCount(); ++i) {
        TColumn& c = GrPNCONT->Columns(i);
        if (c.FieldName == "DARE") c.ReadOnly = lato == "A";
        if (c.FieldName == "AVERE") c.ReadOnly = lato == "D";
    }
}

// An empty cell or an existing account code passes unchanged. Otherwise the value is refused and
// the search opens on the typed text, for example a part of the account's name.
void TFFormPN::ContoDigitato(TObject* editor, TColumn& colonna, bool& accetta) {
    if (colonna.FieldName != "CCO" || !popPDC_) return;
    auto* e = dynamic_cast<TCustomPopupEdit*>(editor);
    if (!e) return;
    const std::string testo = zel::Trim(e->Text());
    if (testo.empty() || form_.ContoEsiste(testo)) return;
    accetta = false;
    popPDC_->CercaTesto(e, testo);
}

// A null PAGATO counts as unpaid. RIF is never locked here, so the reference of a settled due date
// can still be edited.
void TFFormPN::Pagata() {
    const bool pagata = !scadfa_.IsEmpty() && !scadfa_.FieldByName("PAGATO").IsNull() &&
                        scadfa_.FieldByName("PAGATO").AsBoolean();
    for (int i = 0; i < GrSCADFA->ColumnCount(); ++i) {
        TColumn& c = GrSCADFA->Columns(i);
        if (c.FieldName == "SCAD" || c.FieldName == "IMPOR") c.ReadOnly = pagata;
    }
}

// Wraps every row command of the editing grids: read back the edits, change the model, redraw,
// place the cursor. The command receives the zero-based row and returns the one to select, or a
// negative number to leave the cursor on the first row after the redraw.
void TFFormPN::Comando(zel::db::Dataset& griglia, const std::function<int(int riga)>& comando) {
    if (!form_.InModifica() || form_.Dati().NumeroScritture() == 0) return;
    const int corrente = griglia.IsEmpty() ? 0 : griglia.RecNo() - 1;  // before Riprendi walks the rows
    Riprendi();
    const int riga = comando(corrente);
    Mostra();
    // Turns the index into a record number and keeps it within the grid. With five rows, deleting
    // index 4 returns 3, and min(4, 4) selects the last remaining row.
    if (riga >= 0 && !griglia.IsEmpty()) griglia.SetRecNo(std::min(riga + 1, griglia.RecordCount()));
}

namespace {
// The row command a key of an editing grid asks for.
enum class TComandoRiga { Nessuno, Inserisci, Aggiungi, Cancella };
// Down adds a row only from the last one or in an empty grid; elsewhere it stays a cursor key.
// Deleting needs Ctrl, so that Delete alone can still clear text in a cell.
TComandoRiga ComandoRiga(const zel::db::Dataset& d, Word key, TShiftState shift) {
    if (key == VK_INSERT && shift.Empty()) return TComandoRiga::Inserisci;
    if (key == VK_DOWN && shift.Empty() && (d.IsEmpty() || d.RecNo() == d.RecordCount()))
        return TComandoRiga::Aggiungi;
    if (key == VK_DELETE && shift.Contains(ssCtrl) && !d.IsEmpty()) return TComandoRiga::Cancella;
    return TComandoRiga::Nessuno;
}
}  // namespace

void TFFormPN::GrPNCONTKeyDown(TObject*, Word& Key, TShiftState Shift) {
    if (!form_.InModifica()) return;
    switch (ComandoRiga(pncont_, Key, Shift)) {
        case TComandoRiga::Inserisci: Comando(pncont_, [this](int r) { return form_.NuovaRiga(r); }); break;
        // The current row is ignored and -1 passed instead, unlike Insert, which passes the row it
        // stands on.
        case TComandoRiga::Aggiungi: Comando(pncont_, [this](int) { return form_.NuovaRiga(-1); }); break;
        case TComandoRiga::Cancella:
            // After a deletion the cursor goes to the row above, or stays on the first; if the
            // deletion is refused it stays where it was.
            Comando(pncont_, [this](int r) { return form_.CancellaRiga(r) ? std::max(0, r - 1) : r; });
            break;
        case TComandoRiga::Nessuno: return;
    }
    // A key that ran a command is consumed, so the grid doesn't act on it as well; other keys have
    // returned above untouched.
    Key = 0;
}

void TFFormPN::GrSCADFAKeyDown(TObject*, Word& Key, TShiftState Shift) {
    if (!form_.InModifica()) return;
    switch (ComandoRiga(scadfa_, Key, Shift)) {
        case TComandoRiga::Inserisci: Comando(scadfa_, [this](int r) { return form_.NuovaScadenza(r); }); break;
        case TComandoRiga::Aggiungi: Comando(scadfa_, [this](int) { return form_.NuovaScadenza(-1); }); break;
        case TComandoRiga::Cancella:
            Comando(scadfa_, [this](int r) { return form_.CancellaScadenza(r) ? std::max(0, r - 1) : r; });
            break;
        case TComandoRiga::Nessuno: return;
    }
    Key = 0;
}

void TFFormPN::PrimoClick() { form_.Dati().Vai(0); }
// ScritturaCorrente counts from 1 while Vai takes an index from 0. On the third entry, Vai(1) goes
// to the second and, in the method below, Vai(3) to the fourth.
void TFFormPN::PrecedenteClick() { form_.Dati().Vai(form_.Dati().ScritturaCorrente() - 2); }
void TFFormPN::SuccessivoClick() { form_.Dati().Vai(form_.Dati().ScritturaCorrente()); }
void TFFormPN::UltimoClick() { form_.Dati().Vai(form_.Dati().NumeroScritture() - 1); }

void TFFormPN::ModificaClick() {
    if (form_.Dati().NumeroScritture() == 0) return;
    SetStato(TFormPN::TStato::stEdit);
}

// Copies the header and both editable grids into the current entry. There must be one, since
// Corrente is used without a check; the callers test for it or run only while editing. The walk
// moves the grid cursors, so a caller that needs the row must note it first.
void TFFormPN::Riprendi() {
    TModelloPN& m = form_.Dati();
    auto& s = m.Corrente();
    s.Pn.SetCAUSALE(CAUSALE->Text());
    // A wrong registration date becomes today, a wrong document date empty.
    const TDataNull dr = Data(DATREG->Text());
    s.Pn.SetDATREG(dr ? dr : TDataNull(zel::Date()));
    const TDataNull dd = Data(DATDOC->Text());
    // The model's own setter is used, and only for a date that really changed, so rereading the
    // same date has no effect.
    if (dd != s.Pn.DATDOC()) m.SetDATDOC(dd);
    // A row still being edited is posted first, since moving to the first record comes next.
    if (pncont_.State() == zel::db::DataSetState::Edit || pncont_.State() == zel::db::DataSetState::Insert)
        pncont_.Post();
    if (scadfa_.State() == zel::db::DataSetState::Edit || scadfa_.State() == zel::db::DataSetState::Insert)
        scadfa_.Post();
    int i = 0;
    // Rows and model lines are paired by position, and the size test stops the walk if the grid
    // has more rows than the model.
    for (pncont_.First(); !pncont_.Eof() && i < static_cast<int>(s.PNCONT.size()); pncont_.Next(), ++i) {
        // DARE is tested first below: with 50.00 in DARE and 30.00 in AVERE only SetDARE(i, 50.00)
        // is called.
        const zel::Currency dare = Importo(pncont_.FieldByName("DARE")),
                            avere = Importo(pncont_.FieldByName("AVERE"));
        // The accrual period typed under "Visualizza competenze".
        auto data = [this](const char* nome) {
            const zel::db::Field f = pncont_.FieldByName(nome);
            return f.IsNull() ? TDataNull() : TDataNull(f.AsDateTime());
        };
        auto& riga = s.PNCONT[static_cast<std::size_t>(i)].R;
        riga.SetDAL(data("DAL"));
        riga.SetAL(data("AL"));
        // A line keeps one side: the one with an amount.
        if (!dare.IsZero()) m.SetDARE(i, dare);
        else if (!avere.IsZero()) m.SetAVERE(i, avere);
        else {
            // With no amount on either side the line is zeroed directly, without the setters, so
            // its side stays as it was.
            s.PNCONT[static_cast<std::size_t>(i)].DARE = s.PNCONT[static_cast<std::size_t>(i)].AVERE = zel::Currency();
            s.PNCONT[static_cast<std::size_t>(i)].R.SetCIFRA(zel::Currency());
        }
    }
    i = 0;
    for (scadfa_.First(); !scadfa_.Eof() && i < static_cast<int>(s.SCADFA.size()); scadfa_.Next(), ++i) {
        rSCADFA& d = s.SCADFA[static_cast<std::size_t>(i)].R;
        // Stands before the test for settled due dates, because their reference may still change.
        d.SetRIF(scadfa_.FieldByName("RIF").IsNull() ? std::string() : scadfa_.FieldByName("RIF").AsString());
        if (ScadenzaPagata(d)) continue;  // its date and amount stay as settled
        const zel::db::Field scad = scadfa_.FieldByName("SCAD");
        d.SetSCAD(scad.IsNull() ? TDataNull() : TDataNull(scad.AsDateTime()));
        d.SetIMPOR(Importo(scadfa_.FieldByName("IMPOR")));
    }
    // Has to come last: the check must see the dates just written, and the flag is dropped when
    // they no longer allow it.
    if (!form_.ControllaDF()) s.Pn.SetCOMPETENZADF(0);
}

void TFFormPN::SalvaClick() {
    if (form_.Stato != TFormPN::TStato::stEdit && form_.Stato != TFormPN::TStato::stInsert) return;
    Riprendi();
    // If saving fails, the state stays on editing and the user can correct the entry. Mostra
    // follows in both cases, to show the entry as the model now holds it.
    if (form_.Salva()) SetStato(TFormPN::TStato::stBrowse);
    Mostra();
}

// Entries still being edited are not written: the current one must first be saved, which brings
// the state back to browsing.
void TFFormPN::SalvaScrittureClick() {
    if (form_.Stato != TFormPN::TStato::stBrowse) return;
    // Closed once written; a cancelled or failed save leaves the entries here.
    if (form_.SalvaScritture()) Close();
}

void TFFormPN::COMPETENZADFClick() {
    // Setting the box from code may raise this event too; mostra_ keeps such a change from being
    // treated as a click.
    if (mostra_ || form_.Dati().NumeroScritture() == 0) return;
    auto& pn = form_.Dati().Corrente().Pn;
    const bool modifica = form_.Stato == TFormPN::TStato::stEdit || form_.Stato == TFormPN::TStato::stInsert;
    if (modifica) {
        // The typed dates are stored before ControllaDF is asked, so that it judges what is on
        // screen.
        pn.SetDATREG(Data(DATREG->Text()));
        pn.SetDATDOC(Data(DATDOC->Text()));
    }
    // The flag becomes 1 only if the box is ticked and ControllaDF agrees. Outside editing the
    // stored value is kept, and the box is put back to it below.
    const int v = modifica && COMPETENZADF->Checked() && form_.ControllaDF() ? 1 : 0;
    pn.SetCOMPETENZADF(modifica ? static_cast<std::int16_t>(v) : pn.COMPETENZADF());
    mostra_ = true;
    COMPETENZADF->SetChecked(pn.COMPETENZADF() == 1);
    mostra_ = false;
}

void TFFormPN::VisualizzaCompetenzeClick() {
    const bool v = VisualizzaCompetenze->Checked();
    for (int i = 0; i < GrPNCONT->ColumnCount(); ++i) {
        TColumn& c = GrPNCONT->Columns(i);
        if (c.FieldName == "DAL" || c.FieldName == "AL") c.Visible = v;
    }
    // Changing Visible alters only the column's data; the grid has to be told to lay itself out
    // again.
    GrPNCONT->ColumnsChanged();
}

void TFFormPN::DATDOCExit() {
    if (form_.Stato != TFormPN::TStato::stEdit || form_.Dati().NumeroScritture() == 0) return;
    const TDataNull dd = Data(DATDOC->Text()), dr = Data(DATREG->Text());
    // Unreadable text is cleared from the field. The model keeps its former date until Riprendi
    // reads the empty field.
    if (!dd) {
        DATDOC->SetText("");
        return;
    }
    auto& pn = form_.Dati().Corrente().Pn;
    pn.SetDATDOC(dd);
    if (dr) pn.SetDATREG(dr);
    // The new dates may rule out the accrual flag, so both the record and the box are cleared at
    // once, not only on saving.
    if (!form_.ControllaDF()) {
        pn.SetCOMPETENZADF(0);
        COMPETENZADF->SetChecked(false);
    }
    // A warning only: both dates are already stored and stay so. Equal dates pass; a document of
    // the 10th registered on the 5th brings the focus back to the document date.
    if (dr && *dr < *dd) {
        MessaggioAttenzione("La data di registrazione è precedente alla data del documento!");
        DATDOC->SetFocus();
    }
}

void TFFormPN::DATREGExit() {
    if (form_.Stato != TFormPN::TStato::stEdit || form_.Dati().NumeroScritture() == 0) return;
    TDataNull dr = Data(DATREG->Text());
    if (!dr) {
        // The registration date can't stay empty: today takes its place, as in Riprendi, and is
        // shown at once.
        dr = zel::Date();
        DATREG->SetText(Data(dr));
    }
    auto& pn = form_.Dati().Corrente().Pn;
    pn.SetDATREG(dr);
    // Without a document date there is nothing to compare, so the flag is left alone until one is
    // entered.
    if (pn.DATDOC() && !form_.ControllaDF()) {
        pn.SetCOMPETENZADF(0);
        COMPETENZADF->SetChecked(false);
    }
}

void TFFormPN::FormKeyDown(Word& Key, TShiftState Shift) {
    // In a grid or its cell editor, Enter and Esc belong to the grid and must neither change the
    // focus nor close the window.
    for (TDBGrid* g : {GrPNCONT, GrREIV, GrSCADFA})
        if (g->Focused() || g->CellEditor()) return;
    // Enter and Esc in an open search are the search's.
    for (TDBPopupEdit* e : {CAUS_DESCON, CF_SOGGETTO, PAGAMEN_PAGAME})
        if (e->DroppedDown()) return;
    if (Key == VK_ESCAPE) {
        Key = 0;
        Close();
    } else if (Key == VK_RETURN) {
        // Enter works like Tab, and Shift+Enter goes backwards. The key is consumed even when
        // there is no next control.
        if (TWinControl* n = FindNextControl(ActiveControl(), !Shift.Contains(ssShift))) SetActiveControl(n);
        Key = 0;
    }
}

// Refuses to close while an entry is being edited, also when Esc was pressed; there is no choice
// to discard, the user must save first.
void TFFormPN::FormCloseQuery(bool& CanClose) {
    CanClose = form_.Stato != TFormPN::TStato::stEdit && form_.Stato != TFormPN::TStato::stInsert;
    if (!CanClose) MessaggioAttenzione("Salvare le modifiche prima di chiudere la finestra!!!");
}

void TFFormPN::FormClose(TCloseAction& Action) { Action = caFree; }

}  // namespace zelvora
