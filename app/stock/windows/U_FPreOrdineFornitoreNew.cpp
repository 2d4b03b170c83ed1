/*
 * Shows proposed reorders by supplier and turns the accepted ones into supplier orders. FormShow
 * has proposta_ work out the proposal and lists its suppliers; moving to a supplier makes
 * MostraArticoli load that supplier's items. Both datasets are views: the field handlers write
 * edits back to proposta_, finding the entry by row position, so the datasets must keep the
 * proposal's order. carica_ silences those handlers while rows are being loaded. BordinaClick
 * generates the orders from proposta_, not from the grids, and closes the window.
 */
#include "app/stock/windows/U_FPreOrdineFornitoreNew.h"

#include "app/core/U_FunzioniGlobali.h"
#include "app/core/U_GlobaliDB.h"
#include "app/core/windows/U_RegistroFinestre.h"
#include "app/core/windows/U_ZelFunctionGriglie.h"
#include "app/stock/U_OrdiniFornitori.h"
#include "app/stock/windows/U_FOrdiniFornitori.h"
#include "app/stock/windows/U_FGiacenza.h"
#include "app/stock/windows/U_FRiepilogoOrdineCliente.h"
#include "app/stock/windows/U_FRiepilogoOrdineFornitore.h"
#include "platform/core/ScopeGuard.h"

ZEL_FORM(U_FPreOrdineFornitoreNew)

namespace zelvora {

using namespace zel::ui;
using zel::Currency;
using zel::db::FieldType;

namespace {
// The registration is a side effect of initialising this constant; the constructor mentions it so
// that it counts as used.
const bool registrata = (RegisterWindowClass(&TFPreOrdineFornitoreNew::Classe), true);

// SCEGLI is an integer used as a flag, with 0 for a supplier not chosen.
zel::db::FieldDefs CampiFornitori() {
    return {{"RAG", FieldType::String, 80}, {"SCEGLI", FieldType::Integer}};
}

// MostraArticoli loads these fields by position, so one added or moved here needs the same change
// in its LoadRow list.
zel::db::FieldDefs CampiArticoli() {
    return {{"CODN", FieldType::String, 20},    {"CODA", FieldType::String, 20},   {"DES", FieldType::String, 80},
            {"TAGLIA", FieldType::String, 30},  {"COLORE", FieldType::String, 30}, {"ALTRO", FieldType::String, 30},
            {"ACQ", FieldType::Numeric, 0, 4},  {"ORD_CLI", FieldType::Numeric, 0, 4},
            {"ORD_FOR", FieldType::Numeric, 0, 4}, {"GIACENZA", FieldType::Numeric, 0, 4},
            {"SCORTA", FieldType::Numeric, 0, 4}, {"RIORD", FieldType::Numeric, 0, 4},
            {"DA_ORDINARE", FieldType::Numeric, 0, 4}, {"ORDINA", FieldType::Integer}};
}
}  // namespace

const TWindowClass& TFPreOrdineFornitoreNew::Classe() {
    using T = TFPreOrdineFornitoreNew;
    // Built once, at the first call, and shared by later ones.
    static const TWindowClassOf<T> c = [] {
        TWindowClassOf<T> c("TFPreOrdineFornitoreNew", zel::forms::U_FPreOrdineFornitoreNew, "TShapedForm");
        c.On("FormShow", &T::FormShow).On("FormClose", &T::FormClose).On("BordinaClick", &T::BordinaClick).On("FormKeyDown", &T::FormKeyDown)
            .On("cxG_ARTICOLI_DA_ORDINAREButtonClick", &T::cxG_ARTICOLI_DA_ORDINAREButtonClick);
        c.Component("DsFornitori", &T::DsFornitori).Component("DsArticoli", &T::DsArticoli)
            .Component("cxGFornitori", &T::cxGFornitori).Component("cxG_ARTICOLI_DA_ORDINARE", &T::cxG_ARTICOLI_DA_ORDINARE)
            .Component("LabN", &T::LabN).Component("LabQ", &T::LabQ).Component("Bordina", &T::Bordina);
        return c;
    }();
    return c;
}

TFPreOrdineFornitoreNew::TFPreOrdineFornitoreNew(TComponent* AOwner, const TAmbienteMagazzino& amb)
    : TShapedForm(AOwner),
      amb_(amb),
      proposta_(amb_.Record, amb_.Decimali),
      fornitoriDs_(CampiFornitori()),
      articoliDs_(CampiArticoli()) {
    (void)registrata;
    // The component pointers are filled by loading the layout, so datasets, columns and handlers
    // are attached after it.
    LoadForm(*this, Classe());
    DsFornitori->SetDataSet(&fornitoriDs_);
    DsArticoli->SetDataSet(&articoliDs_);
    cxGFornitori->AddColumn("RAG", "Fornitore", 260);
    cxGFornitori->AddColumn("SCEGLI", "Ordina", 60);
    cxGFornitori->Columns(0).ReadOnly = true;
    TDBGrid& g = *cxG_ARTICOLI_DA_ORDINARE;
    // The current supplier's rows show when it changes.
    DsFornitori->OnDataChange = [this](TObject*) {
        // The comparison skips a reload when the change concerns the supplier whose items are
        // already shown.
        if (!carica_ && FornitoreCorrente() != fornitoreArticoli_) MostraArticoli();
    };
    fornitoriDs_.FieldByName("SCEGLI").SetOnChange([this](zel::db::Field f) {
        if (carica_) return;
        const int i = FornitoreCorrente();
        if (i < 0) return;
        proposta_.Scegli(static_cast<std::size_t>(i), !f.IsNull() && f.AsInteger() != 0);
        // The supplier is still the same, so OnDataChange would not reload. The items are shown
        // again here because the choice decides whether they can be edited.
        MostraArticoli();
    });
    // Maps the current item row to its entry in the proposal: supplier record 2 and item record 3
    // give entry 2 of Articoli(1). Null when there is no current row or the position lies past the
    // list.
    const auto riga = [this]() -> TArticoloDaOrdinare* {
        const int f = FornitoreCorrente(), r = articoliDs_.RecNo() - 1;
        if (f < 0 || r < 0) return nullptr;
        auto& v = proposta_.Articoli(static_cast<std::size_t>(f));
        return static_cast<std::size_t>(r) < v.size() ? &v[static_cast<std::size_t>(r)] : nullptr;
    };
    articoliDs_.FieldByName("DA_ORDINARE").SetOnChange([this, riga](zel::db::Field f) {
        if (carica_) return;
        // The entry is updated before the totals are shown, because they are computed from
        // proposta_; a cleared quantity counts as 0.
        if (TArticoloDaOrdinare* a = riga()) a->DA_ORDINARE = f.IsNull() ? Currency{} : f.AsCurrency();
        MostraTotali();
    });
    articoliDs_.FieldByName("ORDINA").SetOnChange([this, riga](zel::db::Field f) {
        if (carica_) return;
        if (TArticoloDaOrdinare* a = riga()) a->ORDINA = !f.IsNull() && f.AsInteger() != 0 ? 1 : 0;
        MostraTotali();
    });
    if (amb_.FileGriglie) fileGriglie_ = amb_.FileGriglie();
    // Without a file name the grid keeps the layout's own arrangement, and FormClose saves none.
    if (!fileGriglie_.empty()) ApriGriglia(g, "cxG_ARTICOLI_DA_ORDINARE", fileGriglie_);
}

TFPreOrdineFornitoreNew::~TFPreOrdineFornitoreNew() {
    // The datasets are destroyed before the base form is, so both sources release them here.
    if (DsFornitori) DsFornitori->SetDataSet(nullptr);
    if (DsArticoli) DsArticoli->SetDataSet(nullptr);
}

// Index of the current supplier in proposta_, or -1 when there is none. RecNo counts from 1, so
// record 3 is index 2.
int TFPreOrdineFornitoreNew::FornitoreCorrente() const {
    const int r = fornitoriDs_.RecNo() - 1;
    return r >= 0 && static_cast<std::size_t>(r) < proposta_.Fornitori().size() ? r : -1;
}

void TFPreOrdineFornitoreNew::FormShow() {
    PosizionaFinestra(*this);
    std::vector<std::string> errori;
    try {
        // Messages returned here do not stop the window: they are shown and the suppliers are
        // still listed. Only an exception closes it.
        errori = proposta_.Apri();
    } catch (const std::exception& e) {
        // No database to read from: nothing to propose.
        if (amb_.Record.Avviso) amb_.Record.Avviso(e.what());
        Close();
        return;
    }
    for (const std::string& e : errori)
        if (amb_.Record.Avviso) amb_.Record.Avviso(e);
    carica_ = true;
    {
        // The inner block ends the silence before MostraArticoli, which sets and clears the flag
        // for itself.
        zel::ScopeGuard fine([this] { carica_ = false; });
        fornitoriDs_.EmptyDataSet();
        for (const TFornitoreDaOrdinare& f : proposta_.Fornitori()) fornitoriDs_.LoadRow({f.RAG, f.SCEGLI});
        fornitoriDs_.First();
    }
    MostraArticoli();
}

void TFPreOrdineFornitoreNew::MostraArticoli() {
    const int f = FornitoreCorrente();
    // Recorded before the rows are loaded, so the data change handler sees this supplier as
    // already shown.
    fornitoreArticoli_ = f;
    carica_ = true;
    zel::ScopeGuard fine([this] { carica_ = false; });
    // Read before the rows are emptied, to keep the place. With record 4 current, record 4 is
    // selected again if at least 4 rows are loaded; with 3 rows the first is.
    const int prima = articoliDs_.RecNo();
    articoliDs_.EmptyDataSet();
    bool scelto = false;
    // With no current supplier the item grid stays empty and read-only.
    if (f >= 0) {
        const std::size_t k = static_cast<std::size_t>(f);
        scelto = proposta_.Fornitori()[k].SCEGLI != 0;
        for (const TArticoloDaOrdinare& a : proposta_.Articoli(k))
            articoliDs_.LoadRow({a.CODN, a.CODA, a.DES, a.TAGLIA, a.COLORE, a.ALTRO, a.ACQ, a.ORD_CLI, a.ORD_FOR,
                                 a.GIACENZA, a.SCORTA, a.RIORD, a.DA_ORDINARE, a.ORDINA});
    }
    if (prima > 0 && prima <= articoliDs_.RecordCount()) articoliDs_.SetRecNo(prima);
    else articoliDs_.First();
    // Quantity and choice are edited only for a chosen supplier.
    TDBGrid& g = *cxG_ARTICOLI_DA_ORDINARE;
    for (int i = 0; i < g.ColumnCount(); ++i) {
        const std::string& c = g.Columns(i).FieldName;
        g.Columns(i).ReadOnly = !scelto || (c != "DA_ORDINARE" && c != "ORDINA");
    }
    MostraTotali();
}

void TFPreOrdineFornitoreNew::MostraTotali() {
    const int f = FornitoreCorrente();
    // When f is -1 this value is meaningless; the conditions below use it only for a real
    // supplier.
    const std::size_t k = static_cast<std::size_t>(f);
    LabN->SetCaption(f < 0 ? "" : std::to_string(proposta_.N(k)));
    LabQ->SetCaption(f < 0 ? "" : proposta_.Q(k).ToFixed(2, ','));
}

void TFPreOrdineFornitoreNew::BordinaClick() {
    TVariabiliDB* v = amb_.VarDB ? amb_.VarDB() : nullptr;
    // The configured document name comes first; without one, the first order document name in the
    // database is taken. If there is none either, doc goes to Genera as it is.
    int doc = v ? v->DOC_FOR() : 0;
    if (doc <= 0) Lettura(amb_.Record.Connessione(), [&](zel::db::Transaction& tr) {
        const auto nomi = NomiDocumentoOrdine(tr);
        if (!nomi.empty()) doc = nomi.front().first;
    });
    const TEsitoPreOrdine e = proposta_.Genera(zel::Date(), doc, v ? v->ListinoFornitore() : 0);
    for (const std::string& m : e.Errori)
        if (amb_.Record.Avviso) amb_.Record.Avviso(m);
    // The registered instance is compared before editor_ is dereferenced, because that window may
    // have been closed in the meantime. An order with unsaved changes there is left in place.
    if (e.PrimoOrdine >= 1 && editor_ && IstanzaFinestra("TFOrdiniFornitori") == editor_ && !editor_->InModifica())
        editor_->Apri(e.PrimoOrdine);
    Close();
}

void TFPreOrdineFornitoreNew::FormKeyDown(Word& Key, TShiftState Shift) {
    // While a cell editor is open in either grid, Enter and Esc are left to the edit.
    for (TDBGrid* g : {cxGFornitori, cxG_ARTICOLI_DA_ORDINARE})
        if (g->CellEditor()) return;
    if (Key == VK_ESCAPE) {
        Key = 0;
        Close();
    } else if (Key == VK_RETURN) {
        // Enter moves on like Tab, and backwards with Shift; the key is consumed even when no next
        // control is found.
        if (TWinControl* n = FindNextControl(ActiveControl(), !Shift.Contains(ssShift))) SetActiveControl(n);
        Key = 0;
    }
}

// Returns 0 when no item is current; the button handlers act only on ids from 1 up.
int TFPreOrdineFornitoreNew::ArticoloCorrente() {
    const int f = FornitoreCorrente(), r = articoliDs_.RecNo() - 1;
    if (f < 0 || r < 0) return 0;
    const auto& v = proposta_.Articoli(static_cast<std::size_t>(f));
    return static_cast<std::size_t>(r) < v.size() ? v[static_cast<std::size_t>(r)].ID_AAA : 0;
}

// The buttons of the cells "Ord. Cli", "Ord. forn" and "Giacenza": the row is current.
void TFPreOrdineFornitoreNew::cxG_ARTICOLI_DA_ORDINAREButtonClick(TColumn& Column, int, int) {
    // Buttons are told apart by field name, so the order of the columns does not matter.
    if (Column.FieldName == "ORD_CLI") OrdCliClick();
    else if (Column.FieldName == "ORD_FOR") OrdForClick();
    else if (Column.FieldName == "GIACENZA") GiacenzaClick();
}

void TFPreOrdineFornitoreNew::OrdCliClick() {
    if (const int id = ArticoloCorrente(); id >= 1) ApriRiepilogoOrdineCliente(id);
}

void TFPreOrdineFornitoreNew::OrdForClick() {
    if (const int id = ArticoloCorrente(); id >= 1) ApriRiepilogoOrdineFornitore(id);
}

void TFPreOrdineFornitoreNew::GiacenzaClick() {
    const int id = ArticoloCorrente();
    if (id < 1) return;
    // The cast gives null when no window of this type comes back, and the click then does nothing.
    auto* f = dynamic_cast<TFRiepilogoGiacenza*>(CreaFinestraUnaVolta("TFRiepilogoGiacenza"));
    if (!f) return;
    f->Carica(id);
    f->Show();
}

void TFPreOrdineFornitoreNew::FormClose(TCloseAction& Action) {
    if (!fileGriglie_.empty()) {
        try {
            // A failed save is only reported: an exception leaving this method would skip setting
            // Action below.
            SalvaGriglia(*cxG_ARTICOLI_DA_ORDINARE, "cxG_ARTICOLI_DA_ORDINARE", fileGriglie_);
        } catch (const std::exception& e) {
            if (amb_.Record.Avviso) amb_.Record.Avviso("Disposizione della griglia non salvata: " + std::string(e.what()));
        }
    }
    // caFree destroys the form once it has closed, so a pointer to it must not be used afterwards.
    Action = caFree;
}

}  // namespace zelvora
