/*
 * A set of journal entries is prepared from one causal: values are asked for, entries are
 * generated from them, reviewed one at a time and saved together. multipla_ holds the real data,
 * and the in-memory datasets are only what the grids show of it. Change handlers on the fields
 * pass typed cells to multipla_, and the Mostra methods copy its results back with carica_ raised,
 * so the copying is not taken for typing. SetID_CAUS has to load the causal first; then
 * cxGeneraScrittureClick builds the entries, Vai moves corrente_ among them and
 * cxSalvaScrittureClick writes them and closes.
 */
#include "app/journal/windows/U_PnMultipleFinestra.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <tuple>

#include "app/core/windows/U_RegistroFinestre.h"
#include "app/journal/U_FaiPrimaNotaPdf.h"
#include "app/journal/U_NumerazionePN.h"
#include "app/reports/U_ModuloReport.h"
#include "app/journal/windows/U_CampiPN.h"
#include "app/records/U_EditorComuni.h"
#include "app/records/U_ModuliCondivisi.h"
#include "app/records/U_ObjRicerca.h"
#include "app/records/windows/U_ComuniForm.h"
#include "app/records/windows/U_RicercaPop.h"
#include "platform/core/Text.h"
#include "platform/ui/Popups.h"

ZEL_FORM(U_PnMultiple)

namespace zelvora {

using namespace zel::ui;
using zel::db::FieldType;
using zel::db::Value;
using campi_pn::Data;

namespace {
const bool registrata = (RegisterWindowClass(&TFPnMultiple::Classe), true);
Value Importo(zel::Currency v) { return Value(v); }
// Edit and Insert both mean a row whose typed values are not posted yet; callers use this to
// decide whether to post or to open an edit.
bool InModifica(const zel::db::Dataset& d) {
    return d.State() == zel::db::DataSetState::Edit || d.State() == zel::db::DataSetState::Insert;
}
}  // namespace

const TWindowClass& TFPnMultiple::Classe() {
    using T = TFPnMultiple;
    static const TWindowClassOf<T> c = [] {
        TWindowClassOf<T> c("TFPnMultiple", zel::forms::U_PnMultiple, "TShapedForm");
        c.On("DATAREGExit", &T::DATAREGExit).On("cxGeneraScrittureClick", &T::cxGeneraScrittureClick)
            .On("cxSalvaScrittureClick", &T::cxSalvaScrittureClick).On("btnPrimoClick", &T::btnPrimoClick)
            .On("btnPrecedenteClick", &T::btnPrecedenteClick).On("btnSeguenteClick", &T::btnSeguenteClick)
            .On("btnUltimoClick", &T::btnUltimoClick).On("cxBackClick", &T::cxBackClick)
            .On("cxCheckCompetenzeClick", &T::cxCheckCompetenzeClick).On("CAUSALEExit", &T::CAUSALEExit)
            .On("FormCloseQuery", &T::FormCloseQuery).On("FormClose", &T::FormClose);
        c.Component("DsDati", &T::DsDati).Component("DsValori", &T::DsValori).Component("DsPNCONT", &T::DsPNCONT)
            .Component("DsREIV", &T::DsREIV).Component("DsSCADFA", &T::DsSCADFA)
            .Component("DsAUTOFATTURA", &T::DsAUTOFATTURA).Component("GrDati", &T::GrDati)
            .Component("GrValori", &T::GrValori).Component("GrPNCONT", &T::GrPNCONT).Component("GrREIV", &T::GrREIV)
            .Component("GrSCADFA", &T::GrSCADFA).Component("GrAUTOFATTURA", &T::GrAUTOFATTURA)
            .Component("DsMarcatori", &T::DsMarcatori).Component("GrMarcatori", &T::GrMarcatori)
            .Component("LabMarcatori", &T::LabMarcatori)
            .Component("LabDATAREG", &T::LabDATAREG).Component("Testata", &T::Testata)
            .Component("Posizione", &T::Posizione).Component("FORMA_PAGAMENTO", &T::FORMA_PAGAMENTO)
            .Component("SCADENZE_SU", &T::SCADENZE_SU).Component("DATAREG", &T::DATAREG)
            .Component("CAUSALE", &T::CAUSALE).Component("cxCheckCompetenze", &T::cxCheckCompetenze)
            .Component("Dettagli", &T::Dettagli).Component("TabSottoconti", &T::TabSottoconti)
            .Component("TabRegistroIva", &T::TabRegistroIva).Component("TabScadenzario", &T::TabScadenzario)
            .Component("TabAutofattura", &T::TabAutofattura)
            .Component("cxGeneraScritture", &T::cxGeneraScritture).Component("cxSalvaScritture", &T::cxSalvaScritture)
            .Component("btnPrimo", &T::btnPrimo).Component("btnPrecedente", &T::btnPrecedente)
            .Component("btnSeguente", &T::btnSeguente).Component("btnUltimo", &T::btnUltimo)
            .Component("cxBack", &T::cxBack).Component("StampaAutofattura", &T::StampaAutofattura);
        return c;
    }();
    return c;
}

// The datasets have no table behind them: they are created empty with the columns the grids need,
// and only multipla_ is given the database connection.
TFPnMultiple::TFPnMultiple(TComponent* AOwner, const TAmbientePrimaNota& amb)
    : TShapedForm(AOwner),
      amb_(amb),
      multipla_(amb.Record.Connessione()),
      dati_(zel::db::Dataset::CreateInMemory({{"DESCRIZIONE", FieldType::String, 100},
                                              {"VALORE", FieldType::String, 250},
                                              {"NOME", FieldType::String, 150}})),
      val_(zel::db::Dataset::CreateInMemory({{"DESCRIZIONE", FieldType::String, 100},
                                             {"ID_IVA", FieldType::Integer},
                                             {"IMPONIBILE", FieldType::Numeric, 0, 4},
                                             {"IMPOSTA", FieldType::Numeric, 0, 4},
                                             {"IMPOSTA_IND", FieldType::Numeric, 0, 4},
                                             {"IMPORTO", FieldType::Numeric, 0, 4}})),
      pnc_(zel::db::Dataset::CreateInMemory({{"CCO", FieldType::String, 20},
                                             {"DES", FieldType::String, 100},
                                             {"DARAV", FieldType::String, 1},
                                             {"DARE", FieldType::Numeric, 0, 4},
                                             {"AVERE", FieldType::Numeric, 0, 4},
                                             {"DAL", FieldType::Date},
                                             {"AL", FieldType::Date}})),
      reiv_(zel::db::Dataset::CreateInMemory({{"ID_IVA", FieldType::Integer},
                                              {"IMPONIBILE", FieldType::Numeric, 0, 4},
                                              {"IMPOSTA", FieldType::Numeric, 0, 4},
                                              {"IMPORTO", FieldType::Numeric, 0, 4}})),
      scad_(zel::db::Dataset::CreateInMemory({{"SCAD", FieldType::Date},
                                              {"IMPOR", FieldType::Numeric, 0, 4},
                                              {"PAGATO", FieldType::String, 2}})),
      auto_(zel::db::Dataset::CreateInMemory({{"MEMO", FieldType::String, 1000},
                                              {"ID_IVA", FieldType::Integer},
                                              {"IMPONIBILE", FieldType::Numeric, 0, 4},
                                              {"IMPOSTA", FieldType::Numeric, 0, 4},
                                              {"IMPORTO", FieldType::Numeric, 0, 4}})),
      mar_(zel::db::Dataset::CreateInMemory({{"MARCATORE", FieldType::String, 100},
                                             {"ALIAS", FieldType::String, 100},
                                             {"TIPO", FieldType::Integer},
                                             {"VALORE", FieldType::String, 250}})) {
    (void)registrata;
    LoadForm(*this, Classe());
    // The datasets are attached before the columns and handlers are set up. The destructor undoes
    // this for all seven sources.
    DsDati->SetDataSet(&dati_);
    DsValori->SetDataSet(&val_);
    DsPNCONT->SetDataSet(&pnc_);
    DsREIV->SetDataSet(&reiv_);
    DsSCADFA->SetDataSet(&scad_);
    DsAUTOFATTURA->SetDataSet(&auto_);
    DsMarcatori->SetDataSet(&mar_);
    GrMarcatori->AddColumn("MARCATORE", "Marcatore", 180);
    GrMarcatori->AddColumn("ALIAS", "Alias", 220);
    GrMarcatori->AddColumn("TIPO", "Tipo", 50);
    GrMarcatori->AddColumn("VALORE", "Valore", 300);
    GrDati->AddColumn("DESCRIZIONE", "Dato", 180).ReadOnly = true;
    // This column must stay second: ColonnaValore changes the editor of column 1 and cxBackClick
    // selects it by that number.
    GrDati->AddColumn("VALORE", "Valore", 100);
    GrDati->AddColumn("NOME", "Soggetto", 140).ReadOnly = true;
    GrValori->AddColumn("DESCRIZIONE", "Descrizione", 100).ReadOnly = true;
    GrValori->AddColumn("ID_IVA", "Iva", 50);
    campi_pn::ColonnaImporto(GrValori, "IMPONIBILE", "Imponibile", 90, true);
    campi_pn::ColonnaImporto(GrValori, "IMPOSTA", "Imposta", 80, true, true);
    // Kept last on purpose: GeneraDaTastiera starts the generation from the last column, so a
    // column added after this one would move the trigger.
    campi_pn::ColonnaImporto(GrValori, "IMPORTO", "Totale", 90, true);
    // The review edits accounts and accrual periods, never amounts or lines.
    GrPNCONT->AddColumn("CCO", "Sottoconto", 120);
    GrPNCONT->AddColumn("DES", "Descrizione", 300).ReadOnly = true;
    campi_pn::ColonnaImporto(GrPNCONT, "DARE", "Dare", 110, true, true);
    campi_pn::ColonnaImporto(GrPNCONT, "AVERE", "Avere", 110, true, true);
    // The accrual dates start hidden and appear through cxCheckCompetenze.
    for (const char* c : {"DAL", "AL"}) {
        TColumn& col = GrPNCONT->AddColumn(c, c == std::string("DAL") ? "Dal" : "Al", 90);
        col.DisplayFormat = "dd/mm/yyyy";
        col.Visible = false;
    }
    // Greys the side a line does not use: a line marked "D" has its AVERE cell greyed, one marked
    // "A" its DARE cell. A line without a side keeps the normal look. The colours come from the
    // shared style form when there is one, otherwise from the default style, and a colour of
    // clNone leaves the cell's own.
    GrPNCONT->OnGetContentStyle = [](const zel::db::Dataset& r, const TColumn* c, TCellStyle& st) {
        if (!c || (c->FieldName != "DARE" && c->FieldName != "AVERE")) return;
        const zel::db::Field f = r.FieldByName("DARAV");
        const std::string lato = f.IsNull() ? "" : f.AsString();
        if ((lato == "D" && c->FieldName == "AVERE") || (lato == "A" && c->FieldName == "DARE")) {
            const TFComuniForm* k = FComuni();
            const std::optional<TStile> g = k ? k->Stile("StileGrigio") : StileComune("StileGrigio", TColoriGriglia{});
            if (g && g->Sfondo != clNone) st.Color = g->Sfondo;
            if (g && g->Testo != clNone) st.TextColor = g->Testo;
        }
    };
    GrREIV->AddColumn("ID_IVA", "Iva", 60);
    campi_pn::ColonnaImporto(GrREIV, "IMPONIBILE", "Imponibile", 110, true);
    campi_pn::ColonnaImporto(GrREIV, "IMPOSTA", "Imposta", 100, true);
    campi_pn::ColonnaImporto(GrREIV, "IMPORTO", "Importo", 110, true);
    GrSCADFA->AddColumn("SCAD", "Scadenza", 100).DisplayFormat = "dd/mm/yyyy";
    campi_pn::ColonnaImporto(GrSCADFA, "IMPOR", "Importo", 110, true);
    GrSCADFA->AddColumn("PAGATO", "Pagato", 60);
    // Of the self-invoice's lines only the text is edited.
    GrAUTOFATTURA->AddColumn("MEMO", "Descrizione", 460);
    GrAUTOFATTURA->AddColumn("ID_IVA", "Iva", 50).ReadOnly = true;
    campi_pn::ColonnaImporto(GrAUTOFATTURA, "IMPONIBILE", "Imponibile", 100, true, true);
    campi_pn::ColonnaImporto(GrAUTOFATTURA, "IMPOSTA", "Imposta", 100, true, true);
    campi_pn::ColonnaImporto(GrAUTOFATTURA, "IMPORTO", "Totale", 100, true, true);
    // RecNo counts from 1 and the entry's lines from 0, hence the minus one. RigaConto runs after
    // a refusal as well as a success, so the cell ends up showing the account the entry really
    // holds.
    pnc_.FieldByName("CCO").SetOnChange([this](zel::db::Field f) {
        if (carica_) return;
        if (!multipla_.SetConto(static_cast<std::size_t>(corrente_), static_cast<std::size_t>(pnc_.RecNo() - 1),
                                f.AsString()))
            Avviso("Sottoconto " + zel::Trim(f.AsString()) + " inesistente");
        RigaConto();
    });
    // One handler serves both dates, and whichever was typed, the pair is sent together because
    // the check compares them. A blank cell is passed as no date.
    for (const char* c : {"DAL", "AL"})
        pnc_.FieldByName(c).SetOnChange([this](zel::db::Field) {
            if (carica_) return;
            const auto data = [this](const char* n) {
                const zel::db::Field f = pnc_.FieldByName(n);
                return f.IsNull() ? TDataNull{} : TDataNull{f.AsDateTime()};
            };
            if (!multipla_.SetCompetenza(static_cast<std::size_t>(corrente_),
                                         static_cast<std::size_t>(pnc_.RecNo() - 1), data("DAL"), data("AL")))
                Avviso("La fine della competenza precede il suo inizio");
            RigaConto();
        });
    auto_.FieldByName("MEMO").SetOnChange([this](zel::db::Field f) {
        if (carica_) return;
        multipla_.SetMemoAutofattura(static_cast<std::size_t>(corrente_), static_cast<std::size_t>(auto_.RecNo() - 1),
                                     f.AsString());
    });
    // Enter or Tab on the last cell of the VAT lines generates, as the button
    // does; asked before Tab moves the focus on.
    OnShortCut = [this](TObject*, Word& key, TShiftState shift) {
        // Keys pressed with Shift, Ctrl or Alt pass through untouched, so Shift+Tab still goes
        // back.
        if (!shift.Empty()) return;
        if (ActiveControl() == GrValori) GeneraDaTastiera(key);
        // Past the last value asked the amounts come next.
        if (ActiveControl() == GrDati && (key == VK_RETURN || key == VK_TAB) && !GrDati->CellEditor() &&
            !dati_.IsEmpty() && dati_.RecNo() == dati_.RecordCount() && GrValori->CanFocus()) {
            GrValori->SetFocus();
            // Zero marks the key as used; otherwise the same Tab or Enter would act again on the
            // grid that has just received the focus.
            key = 0;
        }
    };

    // The "Valore" cell by the row's kind: the customer or supplier search, a
    // date, plain text. The search opens on the text typed, never on a key.
    itemCCC_ = new TEditRepositoryItem(this, ekPopup);
    itemFORN_ = new TEditRepositoryItem(this, ekPopup);
    itemData_ = new TEditRepositoryItem(this, ekDate);
    // Without the shared data no search can be built, and both subject kinds are then typed as
    // plain text.
    if (amb_.Record.Dati) {
        TTimerRicerca timer;
        if (TModuliCondivisi* m = ModuliCondivisi()) timer = m->Comuni().Ambiente().Timer;
        for (auto [tabella, item, pop] : {std::tuple{"CCC", itemCCC_, &popCCC_}, std::tuple{"FORN", itemFORN_, &popFORN_}}) {
            try {
                // Each search is built inside its own try, so a failure of one leaves the other
                // working and only its own panel null. The panel is constructed on a reference to
                // the search and then takes ownership of it, so the search lives as long as the
                // panel.
                auto r = std::make_unique<TRicerca>(amb_.Record, tabella, "", timer);
                r->OnRisultato = [this](const std::string&, const Value& v) { SoggettoScelto(v); };
                *pop = new TPannelloRicerca(this, *r, item, FileRicercheIni());
                (*pop)->Possiedi(std::move(r));
                item->ImmediatePopup = false;  // the keys typed stay in the cell
            } catch (const std::exception& e) {
                Avviso(e.what());
            }
        }
    }
    GrDati->OnEditValueChanged = [this](TObject* e, TColumn& c, bool& accetta) { ValoreDigitato(e, c, accetta); };
    // An editor belongs to the column, not to the row, so it has to be chosen again each time
    // another row becomes current.
    dati_.AfterScroll = [this](zel::db::Dataset&) { ColonnaValore(); };
    // An answer can change which values are asked. The list is rebuilt only here, after the post,
    // because emptying the dataset while the cell's change handler runs would take away the row
    // being edited. The flag is lowered before MostraDati, and the row number is put back
    // afterwards.
    dati_.AfterPost = [this](zel::db::Dataset&) {
        if (!altreRighe_) return;
        altreRighe_ = false;
        const int n = dati_.RecNo();
        MostraDati();
        dati_.SetRecNo(n);
    };
    dati_.FieldByName("VALORE").SetOnChange([this](zel::db::Field f) {
        if (carica_) return;
        const auto i = static_cast<std::size_t>(dati_.RecNo() - 1);
        if (multipla_.SetDatoRichiesto(i, f.AsString())) altreRighe_ = true;
        // A subject is typed by its key: its name shows beside it.
        carica_ = true;
        dati_.FieldByName("NOME").SetValue(Value(multipla_.NomeDatoRichiesto(i)));
        carica_ = false;
        // The answer just given may have set the registration date, so its box follows. A zero
        // date means none and leaves the box as it is.
        if (!carica_ && multipla_.DataRegistrazione.Val > 0)
            DATAREG->SetText(zel::DateToStr(multipla_.DataRegistrazione));
        MostraMarcatori();
    });
    const auto riga = [this] { return static_cast<std::size_t>(val_.RecNo() - 1); };
    // A blank cell goes to the model as 0, and MostraValori turns a 0 back into a blank. As with
    // the two amounts below, the model recomputes the line and the grid is then filled from its
    // result.
    val_.FieldByName("ID_IVA").SetOnChange([this, riga](zel::db::Field f) {
        if (carica_) return;
        multipla_.SetIva(riga(), f.IsNull() ? 0 : f.AsInteger());
        MostraValori();
    });
    val_.FieldByName("IMPONIBILE").SetOnChange([this, riga](zel::db::Field f) {
        if (carica_) return;
        multipla_.SetImponibile(riga(), f.IsNull() ? zel::Currency() : f.AsCurrency());
        MostraValori();
    });
    val_.FieldByName("IMPORTO").SetOnChange([this, riga](zel::db::Field f) {
        if (carica_) return;
        multipla_.SetImporto(riga(), f.IsNull() ? zel::Currency() : f.AsCurrency());
        MostraValori();
    });
}

// Lowers the flag that queued generation calls hold a copy of, so that one still waiting finds the
// window gone and does nothing.
TFPnMultiple::~TFPnMultiple() {
    *vivo_ = false;
    // The drop-downs go before the items they hang on.
    delete popCCC_;
    delete popFORN_;
    // The handlers call methods of this window, so they are dropped before the datasets are
    // detached and destroyed.
    dati_.AfterScroll = nullptr;
    dati_.AfterPost = nullptr;
    for (TDataSource* d : {DsDati, DsValori, DsPNCONT, DsREIV, DsSCADFA, DsAUTOFATTURA, DsMarcatori})
        if (d) d->SetDataSet(nullptr);
}

// Shows a message through the program's dialog. When none is set the text is dropped, and the
// caller carries on as if it had been shown.
void TFPnMultiple::Avviso(const std::string& t) const {
    if (amb_.Dialoghi.Avviso) amb_.Dialoghi.Avviso(t);
}

// Prepares the window for a causal; it must run before anything is generated. The marker grid is
// adjusted first, even when the causal is unchanged.
void TFPnMultiple::SetID_CAUS(int id) {
    // The markers' grid is a debugging aid: the window grows to show it.
    const bool debug = amb_.Debug && amb_.Debug();
    if (debug != GrMarcatori->Visible()) {
        GrMarcatori->SetVisible(debug);
        LabMarcatori->SetVisible(debug);
        // Runs only when the visibility changes, so repeated calls do not keep stretching the
        // window. With a grid 120 high it grows by 144 and later shrinks by the same 144.
        SetBounds(Left(), Top(), Width(), Height() + (debug ? 1 : -1) * (GrMarcatori->Height() + 24));
    }
    // Choosing the same causal again keeps the values already typed and the entries already
    // generated.
    if (id == id_) return;
    id_ = id;
    multipla_.Carica(id);
    corrente_ = 0;
    LabDATAREG->SetCaption("Data Registrazione proposta: " + multipla_.AliasDataRegistrazione());
    // The box is placed after the caption is set, since it starts 5 pixels past the label's right
    // edge: a label at 10 that is 200 wide puts it at 215.
    DATAREG->SetBounds(LabDATAREG->Left() + LabDATAREG->Width() + 5, DATAREG->Top(), DATAREG->Width(),
                       DATAREG->Height());
    DATAREG->SetText(zel::DateToStr(multipla_.DataRegistrazione));
    // Values of another causal make the earlier entries void, so saving stays off until a
    // generation succeeds.
    cxSalvaScritture->SetEnabled(false);
    MostraDati();
    MostraValori();
    MostraScrittura();
    MostraMarcatori();
}

void TFPnMultiple::MostraMarcatori() {
    if (!GrMarcatori->Visible()) return;
    // The row is kept across the reload as far as possible: from row 8, a list that now has 5
    // markers ends on row 5.
    const int n = mar_.IsEmpty() ? 1 : mar_.RecNo();
    mar_.EmptyDataSet();
    for (const TMarcatoreMultiplo& m : multipla_.Marcatori())
        mar_.LoadRow({Value(m.MARCATORE), Value(m.ALIAS), Value(m.TIPO), Value(m.VALORE)});
    if (!mar_.IsEmpty()) mar_.SetRecNo(std::min(n, mar_.RecordCount()));
}

// Here 0 is the customer and 1 the supplier. Null means another kind, or a search that could not
// be built; callers then leave the cell as plain text.
TPannelloRicerca* TFPnMultiple::RicercaSoggetti(int tsogg) const {
    return tsogg == 0 ? popCCC_ : tsogg == 1 ? popFORN_ : nullptr;
}

void TFPnMultiple::ColonnaValore() {
    const int i = dati_.RecNo() - 1;
    const auto& righe = multipla_.DatiRichiesti();
    // TIPO is a different numbering from TSOGG: 1 and 2 are the customer and supplier rows, 4 a
    // date. A row outside the list, which can occur while the grid is being filled, counts as 0
    // and gets the plain editor.
    const int tipo = i >= 0 && i < static_cast<int>(righe.size()) ? righe[static_cast<std::size_t>(i)].TIPO : 0;
    TEditRepositoryItem* item = nullptr;
    if (tipo == 1 && popCCC_) item = itemCCC_;
    else if (tipo == 2 && popFORN_) item = itemFORN_;
    else if (tipo == 4) item = itemData_;
    GrDati->Columns(1).RepositoryItem = item;
}

// A subject's cell takes a key of that subject as typed; any other text is
// searched for in the drop-down, which writes the key chosen.
void TFPnMultiple::ValoreDigitato(TObject* editor, TColumn& colonna, bool& accetta) {
    if (colonna.FieldName != "VALORE") return;
    const int i = dati_.RecNo() - 1;
    if (i < 0 || i >= static_cast<int>(multipla_.DatiRichiesti().size())) return;
    const int tsogg = multipla_.DatiRichiesti()[static_cast<std::size_t>(i)].TSOGG;
    auto* e = dynamic_cast<TCustomPopupEdit*>(editor);
    TPannelloRicerca* p = RicercaSoggetti(tsogg);
    if (!e || !p) return;
    const std::string testo = zel::Trim(e->Text());
    // An empty cell and a key that exists are accepted as typed, so no search opens for them.
    if (testo.empty() || multipla_.SoggettoEsiste(tsogg, testo)) return;
    // The value is refused so that the search text does not land in the field. The choice made in
    // the panel arrives later, through SoggettoScelto.
    accetta = false;
    p->CercaTesto(e, testo);
}

// The key may come as a number or as text and is stored as text either way. Another type leaves k
// empty and is ignored, as is a choice made with no rows. Writing the field runs its change
// handler, which passes the key to the model and shows the name.
void TFPnMultiple::SoggettoScelto(const Value& chiave) {
    std::string k;
    if (const auto* n = chiave.GetIf<std::int64_t>()) k = std::to_string(*n);
    else if (const auto* t = chiave.GetIf<std::string>()) k = zel::Trim(*t);
    if (k.empty() || dati_.IsEmpty()) return;
    if (!InModifica(dati_)) dati_.Edit();
    dati_.FieldByName("VALORE").SetValue(Value(k));
}

// In test mode the entries can be generated and reviewed but not saved: the button is hidden, the
// save method returns at once and closing asks nothing.
void TFPnMultiple::SetOnTest(bool v) {
    onTest_ = v;
    cxSalvaScritture->SetVisible(!v);
}

// Reloads the values asked for, with the name of each subject beside its key. ColonnaValore is
// called at the end because only then do the rows and the model's list agree.
void TFPnMultiple::MostraDati() {
    carica_ = true;
    dati_.EmptyDataSet();
    for (std::size_t i = 0; i < multipla_.DatiRichiesti().size(); ++i) {
        const auto& r = multipla_.DatiRichiesti()[i];
        dati_.LoadRow({Value(r.DESCRIZIONE), Value(r.VALORE), Value(multipla_.NomeDatoRichiesto(i))});
    }
    dati_.First();
    carica_ = false;
    ColonnaValore();
}

// The VAT lines as recomputed; the line being typed keeps its place.
void TFPnMultiple::MostraValori() {
    carica_ = true;
    const auto& v = multipla_.Valori();
    const int i = val_.RecNo() - 1;
    // Reloading the dataset during an edit would throw away the open row, so only its four
    // computed amounts are replaced. The VAT code is left alone, being what the user may have just
    // typed.
    if (InModifica(val_) && i >= 0 && i < static_cast<int>(v.size())) {
        const auto& r = v[static_cast<std::size_t>(i)];
        val_.FieldByName("IMPONIBILE").SetValue(Importo(r.IMPONIBILE));
        val_.FieldByName("IMPOSTA").SetValue(Importo(r.IMPOSTA));
        val_.FieldByName("IMPOSTA_IND").SetValue(Importo(r.IMPOSTAind));
        val_.FieldByName("IMPORTO").SetValue(Importo(r.IMPORTO));
    } else {
        // With no edit open all lines are loaded afresh and the first becomes current.
        val_.EmptyDataSet();
        for (const auto& r : v)
            val_.LoadRow({Value(r.DESCRIZIONE), r.ID_IVA ? Value(r.ID_IVA) : Value(), Importo(r.IMPONIBILE),
                          Importo(r.IMPOSTA), Importo(r.IMPOSTAind), Importo(r.IMPORTO)});
        val_.First();
    }
    carica_ = false;
    MostraMarcatori();
}

void TFPnMultiple::MostraScrittura() {
    const auto& s = multipla_.Scritture();
    carica_ = true;
    for (zel::db::Dataset* d : {&pnc_, &reiv_, &scad_, &auto_}) d->EmptyDataSet();
    const int n = static_cast<int>(s.size());
    // corrente_ counts from 0: on the first of three entries the two backward buttons are off and
    // the two forward ones on. With no entries corrente_ is 0 and all four are off.
    btnPrimo->SetEnabled(corrente_ > 0);
    btnPrecedente->SetEnabled(corrente_ > 0);
    btnSeguente->SetEnabled(corrente_ + 1 < n);
    btnUltimo->SetEnabled(corrente_ + 1 < n);
    cxBack->SetEnabled(n > 0);
    CAUSALE->SetEnabled(n > 0);
    // Nothing generated: the texts are cleared too, or the heading of an earlier run would stay
    // above empty grids.
    if (s.empty()) {
        Testata->SetCaption("");
        Posizione->SetCaption("");
        CAUSALE->SetText("");
        FORMA_PAGAMENTO->SetCaption("");
        SCADENZE_SU->SetCaption("");
        carica_ = false;
        MostraSchede();
        return;
    }
    const TScritturaMultipla& m = s[static_cast<std::size_t>(corrente_)];
    const rPN& pn = m.Pn;
    // Only the parts the entry has are added: number 12 with protocol 7 and no document gives
    // "N°reg 12", the description and "prot. 7".
    std::string t = "N°reg " + std::to_string(pn.NREG()) + "  " + m.DESCON;
    if (pn.DATREG()) t += "  del " + zel::DateToStr(*pn.DATREG());
    if (pn.NPROT() > 0) t += "  prot. " + std::to_string(pn.NPROT());
    if (!pn.NDOCALFA().empty()) t += "  doc. " + pn.NDOCALFA();
    if (pn.DATDOC()) t += " del " + zel::DateToStr(*pn.DATDOC());
    if (!m.SOGGETTO.empty()) t += "  " + std::string(pn.TSOGG() == 0 ? "Cliente " : "Fornitore ") + m.SOGGETTO;
    Testata->SetCaption(t);
    Posizione->SetCaption(std::to_string(corrente_ + 1) + " di " + std::to_string(n));
    CAUSALE->SetText(pn.CAUSALE());
    const auto data = [](const TDataNull& d) { return d ? Value(*d) : Value(); };
    // The amount goes to one of two columns by its side: 100 with "D" fills DARE and leaves AVERE
    // null, so the unused cell is blank and not 0.
    for (const auto& r : pn.PNCONT())
        pnc_.LoadRow({Value(r.CCO()), Value(multipla_.DescrizioneConto(r.CCO())), Value(r.DARAV()),
                      r.DARAV() == "D" ? Importo(r.CIFRA()) : Value(), r.DARAV() == "A" ? Importo(r.CIFRA()) : Value(),
                      data(r.DAL()), data(r.AL())});
    for (const auto& r : pn.REIV())
        reiv_.LoadRow({Value(r.ID_IVA()), Importo(r.IMPONIBILE()), Importo(r.IMPOSTA()), Importo(r.IMPORTO())});
    for (const auto& r : pn.SCADFA())
        scad_.LoadRow({data(r.SCAD()), Importo(r.IMPOR()), Value(std::string(r.PAGATO() == 1 ? "Sì" : ""))});
    for (const auto& r : m.Documento.Righe)
        auto_.LoadRow({Value(r.MEMO), Value(r.ID_IVA), Importo(r.IMPONIBILE), Importo(r.IMPOSTA), Importo(r.IMPORTO)});
    FORMA_PAGAMENTO->SetCaption(m.FORMA_PAGAMENTO);
    SCADENZE_SU->SetCaption(m.SCADENZE_SU);
    for (zel::db::Dataset* d : {&pnc_, &reiv_, &scad_, &auto_}) d->First();
    carica_ = false;
    MostraSchede();
}

// The detail pages an entry has: VAT lines with a register, due dates with a
// payment term, the document of a self-invoice step.
void TFPnMultiple::MostraSchede() {
    // Without an entry m is null and the three optional pages are hidden.
    const auto& s = multipla_.Scritture();
    const TScritturaMultipla* m = s.empty() ? nullptr : &s[static_cast<std::size_t>(corrente_)];
    TabRegistroIva->SetTabVisible(m && m->Pn.RIVA() > 0);
    TabScadenzario->SetTabVisible(m && m->TPAG == 1);
    TabAutofattura->SetTabVisible(m && m->AUTOFATTURA == 1);
    // The page last open may just have been hidden, so each entry starts from the sub-accounts,
    // which stay available.
    Dettagli->SetActivePage(TabSottoconti);
}

// The line as the entry now holds it (a refused edit shows the old value again).
void TFPnMultiple::RigaConto() {
    // Called from the change handlers after the model has accepted or refused the edit; it reads
    // only the current line, leaving the open row in edit.
    const auto& s = multipla_.Scritture();
    const int i = pnc_.RecNo() - 1;
    if (s.empty() || i < 0) return;
    const auto& righe = s[static_cast<std::size_t>(corrente_)].Pn.PNCONT();
    if (i >= static_cast<int>(righe.size())) return;
    const rPNCONT& r = righe[static_cast<std::size_t>(i)];
    // Writing CCO, DAL or AL would run their handlers again and come back here, so the guard is
    // raised around them.
    carica_ = true;
    pnc_.FieldByName("CCO").SetValue(Value(r.CCO()));
    pnc_.FieldByName("DES").SetValue(Value(multipla_.DescrizioneConto(r.CCO())));
    pnc_.FieldByName("DAL").SetValue(r.DAL() ? Value(*r.DAL()) : Value());
    pnc_.FieldByName("AL").SetValue(r.AL() ? Value(*r.AL()) : Value());
    carica_ = false;
}

void TFPnMultiple::cxCheckCompetenzeClick() {
    for (int i = 0; i < GrPNCONT->ColumnCount(); ++i)
        if (GrPNCONT->Columns(i).FieldName == "DAL" || GrPNCONT->Columns(i).FieldName == "AL")
            GrPNCONT->Columns(i).Visible = cxCheckCompetenze->Checked();
    // Setting Visible only changes the column's data; this call makes the grid lay itself out
    // again.
    GrPNCONT->ColumnsChanged();
}

// Stores the description and reads it back, so the box shows what the entry really holds. Vai and
// the save call it too, because a click or key can reach them while the box still has the focus.
void TFPnMultiple::CAUSALEExit() {
    if (multipla_.Scritture().empty()) return;
    multipla_.SetDescrizione(static_cast<std::size_t>(corrente_), CAUSALE->Text());
    CAUSALE->SetText(multipla_.Scritture()[static_cast<std::size_t>(corrente_)].Pn.CAUSALE());
}

// Back to the values: the entries stay for review until the next generation.
void TFPnMultiple::cxBackClick() {
    dati_.First();
    GrDati->SetSelectedIndex(1);
    if (GrDati->CanFocus()) GrDati->SetFocus();
}

// Enter or Tab on the last column of the last VAT line: the key goes on to the
// cell, whose text is written first, then the generation runs. The cell
// editor writes on Enter in a turn of its own queued after this key, so the
// generation waits one turn more.
void TFPnMultiple::GeneraDaTastiera(Word& key) {
    // Both conditions are needed: on an earlier line or column the key keeps its ordinary meaning
    // of moving on.
    if ((key != VK_RETURN && key != VK_TAB) || val_.IsEmpty() || val_.RecNo() != val_.RecordCount() ||
        GrValori->SelectedIndex() != GrValori->ColumnCount() - 1)
        return;
    // The window may be freed before a queued call runs. The lambdas therefore carry their own
    // copy of the flag and test it before touching any member, once per turn since the window can
    // also close between the two.
    Application().Post([this, vivo = vivo_] {
        if (!*vivo) return;
        Application().Post([this, vivo] {
            if (*vivo) cxGeneraScrittureClick();
        });
    });
}

// Passes the typed date to the model; a text that yields no date becomes the zero date. It is
// called again before generating, since the focus may still be in the box.
void TFPnMultiple::DATAREGExit() {
    const TDataNull d = Data(DATAREG->Text());
    multipla_.DataRegistrazione = d ? *d : zel::TDateTime{};
}

void TFPnMultiple::cxGeneraScrittureClick() {
    // Posting first sends the last typed cell through its change handler, so the generation works
    // with what is on screen. The asked values come before the VAT lines.
    if (InModifica(dati_)) dati_.Post();
    if (InModifica(val_)) val_.Post();
    DATAREGExit();
    std::string avviso;
    const bool fatto = multipla_.Genera(avviso);
    // The message is tested apart from the result, so a successful generation can bring a warning
    // too.
    if (!avviso.empty()) Avviso(avviso);
    // The new run may have fewer entries than the last, so the position returns to the first
    // before anything is shown.
    corrente_ = 0;
    MostraScrittura();
    MostraMarcatori();
    // Saving needs both a successful result and at least one entry.
    cxSalvaScritture->SetEnabled(fatto && !multipla_.Scritture().empty());
}

// Pending edits are stored before corrente_ changes, because the handlers use it to find the
// entry: posting after the move would put the text on the wrong one.
void TFPnMultiple::Vai(int i) {
    CAUSALEExit();  // a description typed stays with its entry
    if (InModifica(pnc_)) pnc_.Post();
    if (InModifica(auto_)) auto_.Post();
    const int n = static_cast<int>(multipla_.Scritture().size());
    if (n == 0) return;
    // Keeps the position inside the list: with three entries, 3 becomes 2 and -1 becomes 0, so the
    // buttons need no limits of their own.
    corrente_ = std::clamp(i, 0, n - 1);
    MostraScrittura();
}

void TFPnMultiple::btnPrimoClick() { Vai(0); }
void TFPnMultiple::btnPrecedenteClick() { Vai(corrente_ - 1); }
void TFPnMultiple::btnSeguenteClick() { Vai(corrente_ + 1); }
void TFPnMultiple::btnUltimoClick() { Vai(static_cast<int>(multipla_.Scritture().size()) - 1); }

// Brings in what is still being typed, writes the run, then deals with the self-invoice, the
// journal window and the closing. Steps after the write only warn when they fail, because the
// entries are already stored.
void TFPnMultiple::cxSalvaScrittureClick() {
    if (onTest_ || multipla_.Scritture().empty()) return;
    CAUSALEExit();
    if (InModifica(pnc_)) pnc_.Post();
    if (InModifica(auto_)) auto_.Post();
    int primo = 0;
    try {
        primo = multipla_.Salva();
    } catch (const std::exception& e) {
        // Nothing of the run was written: the entries stay here to be put right.
        Avviso(e.what());
        return;
    }
    if (const std::string a = multipla_.AvvisoAutofattura(); !a.empty()) Avviso(a);
    // The e-invoice is made from the committed document: a failure here leaves the run saved.
    if (multipla_.Autofattura().ID_DOC > 0) {
        // This text stands when no function is set to create the e-invoice. If there is one, its
        // answer replaces the text, and an empty answer shows nothing.
        std::string esito = "Le scritture e l'autofattura sono state salvate, ma il file XML da inviare a SDI non è "
                            "stato creato.";
        try {
            if (amb_.Autofattura) esito = amb_.Autofattura(multipla_.Autofattura());
        } catch (const std::exception& e) {
            esito = std::string("Autofattura non creata: ") + e.what();
        }
        if (!esito.empty()) Avviso(esito);
        if (StampaAutofattura->Checked()) StampaDocumento(multipla_.Autofattura().ID_DOC);
    }
    // The journal window is moved to the first saved entry only if it is already open and a key
    // was returned; it is not opened for this.
    if (auto* pn = dynamic_cast<TFPrimaNota*>(IstanzaFinestra("TFPrimaNota")); pn && primo > 0) pn->Apri(primo);
    onTest_ = true;  // saved: closing asks nothing
    Close();
}

// The self-invoice printed with its type's template, without the print dialog.
void TFPnMultiple::StampaDocumento(int idDoc) {
    TRepView* host = ModuloReport() ? ModuloReport()->RepView.get() : nullptr;
    // Printing is an extra after the save, so each failure here ends in a message and lets the
    // caller go on to close the window.
    if (!host) return Avviso("Stampa non disponibile");
    TRichiestaReport r;
    try {
        r.Report = TemplateDelDocumento(*host, amb_.Record, idDoc);
    } catch (const std::runtime_error& e) {
        return Avviso(e.what());
    }
    // The template receives the document through a variable: document 42 is passed as "ID_DOC=42".
    r.Variabili = {"ID_DOC=" + std::to_string(idDoc)};
    try {
        host->ReportStampa(r, 1, "");
    } catch (const std::exception&) {
        Avviso("errore nello stampare il report: " + r.Report);
    }
}

void TFPnMultiple::FormCloseQuery(bool& CanClose) {
    // CanClose keeps the value it came with when there is nothing to lose: test mode, a run
    // already saved, no entries, or no question function. Otherwise the answer decides.
    if (onTest_ || multipla_.Scritture().empty() || !amb_.Dialoghi.Domanda) return;
    CanClose = amb_.Dialoghi.Domanda("Chiudere la finestra senza inserire le scritture in contabilità?", "OK", "Annulla");
}

void TFPnMultiple::FormClose(TCloseAction& Action) { Action = caFree; }

}  // namespace zelvora
