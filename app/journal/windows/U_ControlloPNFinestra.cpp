/*
 * Runs the checks listed by ControlliPN over a date range and shows each result in one shared
 * list. The constructor makes a button for each check, and Controlla either opens the window the
 * check names or rebuilds lista_ and the grid columns for its result. It also sets corrente_, the
 * check to repeat after a correction, and documenti_, which decides whether a click on VAI goes to
 * the entry or posts the document again. FormShow starts with check 0, so the list has content as
 * soon as the window appears.
 */
#include "app/journal/windows/U_ControlloPNFinestra.h"

#include "app/core/windows/U_Messaggi.h"
#include "app/core/windows/U_RegistroFinestre.h"
#include "app/journal/windows/U_PN.h"
#include "platform/core/Format.h"
#include "platform/ui/Dialogs.h"

ZEL_FORM(U_ControlloPN)

namespace zelvora {

using namespace zel::ui;
using zel::db::FieldType;
using zel::db::Value;

namespace {
const bool registrata = (RegisterWindowClass(&TFControlloPN::Classe), true);

// Turns a value into list text by its stored type: amounts and doubles get two decimals, integers
// none, dates the date format. Null and types not tested here give an empty text.
std::string Testo(const Value& v) {
    if (v.IsNull()) return "";
    if (const auto* c = v.GetIf<zel::Currency>()) return zel::FormatCurr("#,##0.00", *c);
    if (const auto* d = v.GetIf<zel::TDateTime>()) return zel::DateToStr(*d);
    if (const auto* i = v.GetIf<std::int64_t>()) return std::to_string(*i);
    if (const auto* s = v.GetIf<std::string>()) return *s;
    if (const auto* f = v.GetIf<double>()) return zel::FormatFloat("#,##0.00", *f);
    return "";
}
}  // namespace

const TWindowClass& TFControlloPN::Classe() {
    using T = TFControlloPN;
    static const TWindowClassOf<T> c = [] {
        TWindowClassOf<T> c("TFControlloPN", zel::forms::U_ControlloPN, "TShapedForm");
        c.On("CancellaOrfaniClick", &T::CancellaOrfaniClick).On("CorreggiIvaClick", &T::CorreggiIvaClick)
            .On("FormShow", &T::FormShow).On("FormClose", &T::FormClose);
        c.Component("Pulsanti", &T::Pulsanti).Component("Titolo", &T::Titolo)
            .Component("BtnCancellaOrfani", &T::BtnCancellaOrfani).Component("BtnCorreggiIva", &T::BtnCorreggiIva)
            .Component("DsLista", &T::DsLista).Component("Lista", &T::Lista);
        return c;
    }();
    return c;
}

// The list starts without columns because they depend on the check; Controlla replaces the whole
// dataset each time.
TFControlloPN::TFControlloPN(TComponent* AOwner, const TAmbienteRecord& amb, zel::TDateTime inizio,
                             zel::TDateTime fine)
    : TShapedForm(AOwner), amb_(amb), inizio_(inizio), fine_(fine), lista_(zel::db::Dataset::CreateInMemory({})) {
    (void)registrata;
    LoadForm(*this, Classe());
    const auto& controlli = ControlliPN();
    for (std::size_t i = 0; i < controlli.size(); ++i) {
        auto* b = new TButton(this);
        b->SetParent(Pulsanti);
        // Buttons are stacked 30 pixels apart and are 26 high: index 0 sits at 4, index 2 at 64.
        b->SetBounds(3, 4 + static_cast<int>(i) * 30, Pulsanti->Width() - 6, 26);
        b->SetCaption(controlli[i].Pulsante);
        // The index is captured by value, since the loop variable is gone by the time the button
        // is clicked.
        b->OnClick = [this, i](TObject*) { Controlla(i); };
        Bottoni.push_back(b);
    }
    Lista->OnCellClick = [this](TColumn& c) {
        if (c.FieldName != "VAI") return;
        if (documenti_) Rigenera();
        else Vai();
    };
}

TFControlloPN::~TFControlloPN() {
    if (DsLista) DsLista->SetDataSet(nullptr);
}

void TFControlloPN::FormShow() { Controlla(0); }

void TFControlloPN::Controlla(std::size_t n) {
    // The reference is used to the end of the method, and at() throws if n is outside the list of
    // checks.
    const TControlloPN& c = ControlliPN().at(n);
    // A check with a window name has no list of its own. It returns before corrente_ is set, so
    // the list on show and the check to repeat stay as they were.
    if (*c.Finestra) {
        if (TForm* f = CreaFinestraUnaVolta(c.Finestra)) f->Show();
        else MessaggioAttenzione(std::string(c.Finestra + 1) + " non registrata");
        return;
    }
    corrente_ = n;
    Titolo->SetCaption(c.Pulsante);
    const TRisultatoControllo r = EseguiControlloPN(amb_, n, inizio_, fine_);
    // The list holds the check's columns as text, and the entry key it names.
    zel::db::FieldDefs campi{{"VAI", FieldType::String, 3}, {"ID", FieldType::Integer}};
    // VAI is already the first field, so a check that lists it too must not define it twice; the
    // row loop below skips it for the same reason.
    for (const TColonnaControllo& col : c.Colonne)
        if (std::string(col.Campo) != "VAI") campi.push_back({col.Campo, FieldType::String, 200});
    // Detached before lista_ is replaced and attached again once the rows are in, so the grid
    // never reads a half-built dataset.
    DsLista->SetDataSet(nullptr);
    Lista->ClearColumns();
    lista_ = zel::db::Dataset::CreateInMemory(campi);
    // The first result field tells what a row stands for: ID_DOC makes VAI read "Rigenera", ID_PN
    // makes it "<<<", and with anything else VAI is blank and ID null.
    documenti_ = !r.Campi.empty() && r.Campi[0] == "ID_DOC";
    const bool chiave = documenti_ || (!r.Campi.empty() && r.Campi[0] == "ID_PN");
    for (const auto& riga : r.Righe) {
        // A key that is null or not stored as a 64-bit integer leaves ID null, and Vai ignores
        // such a row.
        const auto* id = chiave ? riga[0].GetIf<std::int64_t>() : nullptr;
        std::vector<Value> v{std::string(!chiave ? "" : documenti_ ? "Rigenera" : "<<<"),
                             id ? Value(static_cast<int>(*id)) : Value()};
        for (const TColonnaControllo& col : c.Colonne) {
            if (std::string(col.Campo) == "VAI") continue;
            std::string t;
            // Columns are matched to result fields by name, not by position. A column without a
            // matching field stays empty, but its text is still added so that the row keeps its
            // length.
            for (std::size_t i = 0; i < r.Campi.size(); ++i)
                if (r.Campi[i] == col.Campo) t = Testo(riga[i]);
            v.emplace_back(t);
        }
        lista_.LoadRow(std::move(v));
    }
    lista_.First();
    DsLista->SetDataSet(&lista_);
    bool piede = false;
    for (const TColonnaControllo& col : c.Colonne) {
        TColumn& colonna = Lista->AddColumn(col.Campo, col.Titolo, 120);
        if (!col.Conteggio) continue;
        colonna.Summary = TSummaryKind::skCount;
        piede = true;
    }
    Lista->SetFooterVisible(piede);
    // The two correction buttons depend on the check's caption, so changing that text in
    // ControlliPN also means changing it here.
    BtnCancellaOrfani->SetVisible(std::string(c.Pulsante) == "Ricerca orfani");
    BtnCancellaOrfani->SetEnabled(!r.Righe.empty());
    BtnCorreggiIva->SetVisible(std::string(c.Pulsante) == "Iva nulla");
    if (r.Righe.empty()) MessaggioAttenzione(c.Vuoto);
}

void TFControlloPN::Vai() {
    if (lista_.IsEmpty()) return;
    const zel::db::Field id = lista_.FieldByName("ID");
    // Rows without a usable key have nowhere to go, and the click is ignored.
    if (id.IsNull() || id.AsInteger() < 1) return;
    auto* pn = dynamic_cast<TFPrimaNota*>(IstanzaFinestra("TFPrimaNota"));
    if (pn && pn->VaiAScrittura(id.AsInteger())) pn->SetFocus();
}

// The row's document posted again; its row leaves the list whatever the posting said.
void TFControlloPN::Rigenera() {
    if (lista_.IsEmpty()) return;
    const zel::db::Field id = lista_.FieldByName("ID");
    try {
        if (!id.IsNull()) RigeneraScritturaPN(amb_, id.AsInteger());
    } catch (const std::exception& e) {
        // A failed posting is shown as a message and does not leave the click handler as an
        // exception.
        MessaggioAttenzione(e.what());
    }
    lista_.Delete();
}

void TFControlloPN::CancellaOrfaniClick() {
    CancellaOrfaniPN(amb_);
    ShowMessage("Cancellato orfani!");
    // Runs the current check again so that the list reflects the deletion.
    Controlla(corrente_);
}

void TFControlloPN::CorreggiIvaClick() {
    if (lista_.IsEmpty()) return;
    Controlla(corrente_);
    ShowMessage("Fatto !");
}

void TFControlloPN::FormClose(TCloseAction& Action) { Action = caFree; }

}  // namespace zelvora
