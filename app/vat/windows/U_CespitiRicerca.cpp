/*
 * Searches assets by exact filter values and lists the matches in a grid. The constructor loads
 * the choice lists, fills the combo boxes and pairs each box with its list in filtri_. A filter
 * change runs Cerca, which maps the chosen texts back to typed values, queries with them and moves
 * the result into cds_, the dataset bound to the grid. Clicking the first column passes the
 * current row's id to the register window when it is open.
 */
#include "app/vat/windows/U_CespitiRicerca.h"

#include "app/core/windows/U_RegistroFinestre.h"
#include "app/core/windows/U_TastiNavigatore.h"
#include "app/vat/windows/U_Cespiti.h"

ZEL_FORM(U_CespitiRicerca)

namespace zelvora {

using namespace zel::ui;

namespace {
// The comma expression registers the window class during static initialisation and yields true;
// the constructor mentions the constant so that it counts as used.
const bool registrata = (RegisterWindowClass(&TFCespitiRicerca::Classe), true);

void Riempi(TComboBox* c, const std::vector<TVoceFiltroCespiti>& voci) {
    c->Items().Clear();
    for (const TVoceFiltroCespiti& v : voci) c->Items().Add(v.Testo);
}
}  // namespace

const TWindowClass& TFCespitiRicerca::Classe() {
    using T = TFCespitiRicerca;
    // Built on the first call and shared by later ones.
    static const TWindowClassOf<T> c = [] {
        TWindowClassOf<T> c("TFCespitiRicerca", zel::forms::U_CespitiRicerca, "TShapedForm");
        c.On("FiltroChange", &T::FiltroChange).On("FiltroKeyDown", &T::FiltroKeyDown)
            .On("lblCategoriaClick", &T::lblCategoriaClick).On("TastoGiu", &T::TastoGiu).On("FormClose", &T::FormClose);
        c.Component("lblCategoria", &T::lblCategoria).Component("cbCategoria", &T::cbCategoria)
            .Component("cbDescrizione", &T::cbDescrizione).Component("cbCespite", &T::cbCespite)
            .Component("cbContoAmm", &T::cbContoAmm).Component("cbContoFondo", &T::cbContoFondo)
            .Component("cbContoAmmAnt", &T::cbContoAmmAnt).Component("cbContoFondoAnt", &T::cbContoFondoAnt)
            .Component("cbAmmortamento", &T::cbAmmortamento).Component("cbEntrata", &T::cbEntrata)
            .Component("cbAliqOrd", &T::cbAliqOrd).Component("cbAliqAcc", &T::cbAliqAcc)
            .Component("DsCerca", &T::DsCerca).Component("cxGCespiti", &T::cxGCespiti);
        return c;
    }();
    return c;
}

TFCespitiRicerca::TFCespitiRicerca(TComponent* AOwner, const TAmbienteRecord& amb) : TShapedForm(AOwner), amb_(amb) {
    (void)registrata;
    // The control pointers are null until this call fills them, so all the code that touches a
    // combo box, the grid or the data source has to follow it.
    LoadForm(*this, Classe());
    // Read once per window: values stored later become choices only when the window is opened
    // again. filtri_ points at the vectors inside liste_, so liste_ must stay in place as long as
    // the window lives.
    Lettura(amb_.Connessione(), [&](zel::db::Transaction& tr) { liste_ = CaricaListeRicercaCespiti(tr); });
    // The order the search reads them in.
    filtri_ = {{cbCategoria, &liste_.Categoria},           {cbDescrizione, &liste_.Descrizione},
               {cbCespite, &liste_.Cespite},               {cbContoAmm, &liste_.ContoAmmortamento},
               {cbContoFondo, &liste_.ContoFondoAmm},      {cbContoAmmAnt, &liste_.ContoAmmAnticipato},
               {cbContoFondoAnt, &liste_.ContoFondoAmmAnt}, {cbAmmortamento, &liste_.Ammortamento},
               {cbEntrata, &liste_.EntrataFunzione},       {cbAliqOrd, &liste_.AliqOrdinaria},
               {cbAliqAcc, &liste_.AliqAccelerata}};
    for (auto& [c, voci] : filtri_) Riempi(c, *voci);

    TColumn& vai = cxGCespiti->AddColumn("ID_CES", "<<<", 40);
    // The cell shows a marker instead of the id, while the field keeps the real value for
    // ApriCespite. The footer of this column counts the rows.
    vai.OnGetText = [](const zel::db::Field& f) { return f.IsNull() ? std::string() : std::string("<<<"); };
    vai.Summary = skCount;
    cxGCespiti->AddColumn("ENTRATAFUNZIONE", "Entrata in funzione", 90).DisplayFormat = "dd/mm/yyyy";
    cxGCespiti->AddColumn("DESCRIZIONE", "Descrizione", 200);
    cxGCespiti->AddColumn("ALIQORDINARIA", "Aliq. Ordinario", 70);
    cxGCespiti->AddColumn("ALIQACCELERATA", "Aliq. Accel.", 70);
    cxGCespiti->AddColumn("TIPOAMMORTAMENTO", "Tipo Amm.", 80).OnGetText = [](const zel::db::Field& f) {
        return f.IsNull() ? std::string() : TipoAmmortamentoRicerca(static_cast<int>(f.AsLargeInt()));
    };
    for (auto [campo, des, titolo] :
         {std::tuple{"CCO_CONTOAMMORTAMENTO", "DES_CONTOAMMORTAMENTO", "C. ammortamento"},
          std::tuple{"CCO_CONTOFONDOAMM", "DES_CONTOFONDOAMM", "C. fondo ammortamento"},
          std::tuple{"CCO_CONTOAMMANTICIPATO", "DES_CONTOAMMANTICIPATO", "C. amm. anticipato"},
          std::tuple{"CCO_CONTOFONDOAMMANT", "DES_CONTOFONDOAMMANT", "C. fondo amm. anticipato"},
          std::tuple{"CCO_CESPITE", "DES_CESPITE", "C. cespite"}, std::tuple{"CCO_CAT", "DES_CAT", "c. categoria cespite"}}) {
        // The code and the description of its column, read from the row being painted.
        TColumn& c = cxGCespiti->AddColumn(campo, titolo, 150);
        // The closure outlives the loop, so it owns a copy of the description's field name. A code
        // "12" described as "Mobili" is shown as "12 - Mobili"; with a null description only "12 -
        // " remains, and a null code gives an empty cell.
        c.OnGetText = [this, des = std::string(des)](const zel::db::Field& f) {
            if (f.IsNull()) return std::string();
            const zel::db::Field d = cds_.FieldByName(des);
            return f.AsString() + " - " + (d.IsNull() ? std::string() : d.AsString());
        };
    }
    cxGCespiti->SetFooterVisible(true);
    cxGCespiti->OnCellClick = [this](TColumn& c) {
        if (c.FieldName == "ID_CES") ApriCespite();
    };
    cxGCespiti->OnEnter = [this](TObject*) { inGrid = true; };
    cxGCespiti->OnExit = [this](TObject*) { inGrid = false; };
    DsCerca->SetDataSet(&cds_);
}

// The dataset is a member and is destroyed right after this body, so the data source has to let go
// of it first.
TFCespitiRicerca::~TFCespitiRicerca() { DsCerca->SetDataSet(nullptr); }

// Matches by text and not by item index, so any text equal to a choice counts. If two choices
// share a text, the first one wins. The pointer returned leads into liste_ and must not be freed.
const zel::db::Value* TFCespitiRicerca::Valore(TComboBox* c) const {
    if (c->Text().empty()) return nullptr;
    for (const auto& [box, voci] : filtri_) {
        if (box != c) continue;
        for (const TVoceFiltroCespiti& v : *voci)
            if (v.Testo == c->Text()) return &v.Valore;
    }
    return nullptr;
}

void TFCespitiRicerca::Cerca() {
    TFiltriCespiti f;
    // A filter is set only when the chosen value holds the expected type; a null or differently
    // typed value is ignored and does not narrow the search. The number, date and rate filters
    // below follow the same rule.
    auto testo = [this](TComboBox* c, std::optional<std::string>& p) {
        if (const zel::db::Value* v = Valore(c); v && v->GetIf<std::string>()) p = *v->GetIf<std::string>();
    };
    testo(cbCategoria, f.CCO_CAT);
    testo(cbDescrizione, f.DESCRIZIONE);
    testo(cbCespite, f.CCO_CESPITE);
    testo(cbContoAmm, f.CCO_CONTOAMMORTAMENTO);
    testo(cbContoFondo, f.CCO_CONTOFONDOAMM);
    testo(cbContoAmmAnt, f.CCO_CONTOAMMANTICIPATO);
    testo(cbContoFondoAnt, f.CCO_CONTOFONDOAMMANT);
    if (const zel::db::Value* v = Valore(cbAmmortamento); v && v->GetIf<std::int64_t>())
        f.TIPOAMMORTAMENTO = static_cast<int>(*v->GetIf<std::int64_t>());
    if (const zel::db::Value* v = Valore(cbEntrata); v && v->GetIf<zel::TDateTime>()) f.ENTRATAFUNZIONE = *v->GetIf<zel::TDateTime>();
    if (const zel::db::Value* v = Valore(cbAliqOrd); v && v->GetIf<zel::Currency>()) f.ALIQORDINARIA = *v->GetIf<zel::Currency>();
    if (const zel::db::Value* v = Valore(cbAliqAcc); v && v->GetIf<zel::Currency>()) f.ALIQACCELERATA = *v->GetIf<zel::Currency>();
    // The query fills a local dataset first, so if it throws, the earlier results stay on screen.
    // Moving into cds_ keeps the object that the data source and the column handlers refer to.
    zel::db::Dataset nuovo;
    Lettura(amb_.Connessione(), [&](zel::db::Transaction& tr) { nuovo = CercaCespiti(tr, f); });
    cds_ = std::move(nuovo);
    cds_.First();
}

void TFCespitiRicerca::FiltroChange(TObject*) { Cerca(); }

void TFCespitiRicerca::FiltroKeyDown(TObject* Sender, Word& Key, TShiftState) {
    if (Key != VK_DELETE) return;
    if (auto* c = dynamic_cast<TComboBox*>(Sender)) {
        // Both are cleared because Valore looks at the text alone: a text left behind would keep
        // filtering. Zeroing Key marks the key as handled.
        c->SetItemIndex(-1);
        c->SetText("");
        Key = 0;
        Cerca();
    }
}

void TFCespitiRicerca::lblCategoriaClick() { Cerca(); }

// Ends silently when there is no row, when the id is null or below 1, or when no register window
// is found; it does not open one itself.
void TFCespitiRicerca::ApriCespite() {
    if (!cds_.Active() || cds_.IsEmpty()) return;
    const zel::db::Field id = cds_.FieldByName("ID_CES");
    if (id.IsNull() || id.AsLargeInt() < 1) return;
    auto* registro = dynamic_cast<TFCespiti*>(IstanzaFinestra("TFCespiti"));
    if (!registro) return;
    registro->MostraCespite(static_cast<int>(id.AsLargeInt()));
}

void TFCespitiRicerca::TastoGiu(Word& Key, TShiftState Shift) {
    // While the focus is in the grid its keys are left to it; elsewhere they go to the shared
    // window key handling. The flag is kept by the grid's OnEnter and OnExit.
    if (inGrid) return;
    TastiFinestra(*this, nullptr, Key, Shift);
}

void TFCespitiRicerca::FormClose(TCloseAction& Action) { Action = caFree; }

}  // namespace zelvora
