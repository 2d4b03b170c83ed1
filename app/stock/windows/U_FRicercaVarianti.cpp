/*
 * Lists the variants of a parent item, narrowed by three selectors, and collects a quantity for
 * the ones wanted. SetID_PADRE loads the values of the selectors and starts the first search;
 * cxAltroPropertiesChange then repeats it from the current choices and refills the in-memory
 * dataset behind the grid. cxInserisciClick reads the quantities back from that dataset and passes
 * them to the destination, so SetDestinazione must be called before it for the rows to arrive
 * anywhere.
 */
#include "app/stock/windows/U_FRicercaVarianti.h"

#include "app/core/U_FunzioniGlobali.h"
#include "platform/db/Transaction.h"

ZEL_FORM(U_FRicercaVarianti)

namespace zelvora {

using namespace zel::ui;

namespace {
// The comma expression registers the class during static initialisation and yields true for the
// constant; the constructor's cast to void merely refers to it.
const bool registrata = (RegisterWindowClass(&TFRicercaVarianti::Classe), true);

// The order of these fields matters, because cxAltroPropertiesChange loads its rows by position.
zel::db::FieldDefs Campi() {
    using zel::db::FieldType;
    return {{"ID_AAA", FieldType::Integer}, {"CODN", FieldType::String}, {"CODA", FieldType::String},
            {"ALTRO", FieldType::String},   {"COLORE", FieldType::String}, {"TAGLIA", FieldType::String},
            {"COD_COLORE", FieldType::Integer}, {"Q", FieldType::Numeric, 0, 4}};
}
}  // namespace

const TWindowClass& TFRicercaVarianti::Classe() {
    using T = TFRicercaVarianti;
    static const TWindowClassOf<T> c = [] {
        TWindowClassOf<T> c("TFRicercaVarianti", zel::forms::U_FRicercaVarianti, "TShapedForm");
        c.On("FormClose", &T::FormClose).On("FormKeyDown", &T::FormKeyDown)
            .On("cxAltroPropertiesChange", &T::cxAltroPropertiesChange).On("cxInserisciClick", &T::cxInserisciClick)
            .On("cxAnnullaClick", &T::cxAnnullaClick);
        c.Component("cxAltro", &T::cxAltro).Component("cxTaglia", &T::cxTaglia).Component("cxColore", &T::cxColore)
            .Component("DsRisultato", &T::DsRisultato).Component("Griglia", &T::Griglia)
            .Component("cxInserisci", &T::cxInserisci).Component("cxAnnulla", &T::cxAnnulla);
        return c;
    }();
    return c;
}

TFRicercaVarianti::TFRicercaVarianti(TComponent* AOwner, const TAmbienteMagazzino& amb)
    : TShapedForm(AOwner), amb_(amb), risultato_(Campi()) {
    (void)registrata;
    LoadForm(*this, Classe());
    DsRisultato->SetDataSet(&risultato_);
    Griglia->AddColumn("ALTRO", "Modello", 120).ReadOnly = true;
    Griglia->AddColumn("COLORE", "Colore", 120).ReadOnly = true;
    Griglia->AddColumn("TAGLIA", "Taglia", 100).ReadOnly = true;
    Griglia->AddColumn("Q", "Q.tà", 70).DisplayFormat = "0.##";
    // Paints the colour cell with the variant's own colour and picks a contrasting text colour. A
    // null COD_COLORE keeps the normal style.
    Griglia->OnGetContentStyle = [](const zel::db::Dataset& r, const TColumn* c, TCellStyle& s) {
        if (!c || c->FieldName != "COLORE" || r.FieldByName("COD_COLORE").IsNull()) return;
        s.Color = static_cast<TColor>(r.FieldByName("COD_COLORE").AsInteger());
        s.TextColor = ColoreTestoContrasto(s.Color);
    };
}

// risultato_ is a member and is destroyed before the base form, so the data source must let go of
// it here.
TFRicercaVarianti::~TFRicercaVarianti() {
    if (DsRisultato) DsRisultato->SetDataSet(nullptr);
}

void TFRicercaVarianti::FormClose(TCloseAction& Action) { Action = caFree; }

void TFRicercaVarianti::Riempi(TComboBox* c, const std::vector<TNomeVariante>& v) {
    c->Items().Clear();
    for (const TNomeVariante& x : v) c->Items().Add(x.Nome);
    c->SetItemIndex(-1);
}

// Turns the selected position into an ID, relying on Riempi having added the names in the order of
// v. Nothing selected (-1) or a position past the end gives 0.
int TFRicercaVarianti::Scelto(const TComboBox* c, const std::vector<TNomeVariante>& v) {
    const int i = c->ItemIndex();
    return i >= 0 && static_cast<std::size_t>(i) < v.size() ? v[static_cast<std::size_t>(i)].ID : 0;
}

void TFRicercaVarianti::SetID_PADRE(int ID_AAA) {
    padre_ = ID_AAA;
    Lettura(amb_.Record.Connessione(), [&](zel::db::Transaction& tr) {
        altri_ = ValoriFigli(tr, ID_AAA, "ID_ALTRO");
        taglie_ = ValoriFigli(tr, ID_AAA, "ID_TAGLIA");
        colori_ = ValoriFigli(tr, ID_AAA, "ID_COLORI");
    });
    Riempi(cxAltro, altri_);
    Riempi(cxTaglia, taglie_);
    Riempi(cxColore, colori_);
    cxAltroPropertiesChange();
}

// Also the common refresh for SetID_PADRE and FormKeyDown. A selector with no choice contributes 0
// to the search.
void TFRicercaVarianti::cxAltroPropertiesChange() {
    std::vector<TFiglioTrovato> figli;
    Lettura(amb_.Record.Connessione(), [&](zel::db::Transaction& tr) {
        figli = CercaVarianti(tr, padre_, Scelto(cxTaglia, taglie_), Scelto(cxColore, colori_), Scelto(cxAltro, altri_));
    });
    risultato_.EmptyDataSet();  // typed quantities go with the search
    // A negative COD_COLORE is stored as null, the case the grid's style handler skips. Q starts
    // null, meaning no quantity typed.
    for (const TFiglioTrovato& f : figli)
        risultato_.LoadRow({f.ID_AAA, f.CODN, f.CODA, f.ALTRO, f.COLORE, f.TAGLIA,
                            f.COD_COLORE < 0 ? zel::db::Value() : zel::db::Value(f.COD_COLORE), zel::db::Value()});
    risultato_.First();
}

void TFRicercaVarianti::FormKeyDown(Word& Key, TShiftState) {
    if (Key != VK_DELETE) return;
    // Delete is consumed when one of the selectors has the focus; elsewhere, as in the grid, it
    // passes through unchanged.
    for (TComboBox* c : {cxAltro, cxTaglia, cxColore})
        if (ActiveControl() == c) {
            c->SetItemIndex(-1);
            cxAltroPropertiesChange();
            Key = 0;
        }
}

void TFRicercaVarianti::cxInserisciClick() {
    // A quantity still being edited is not yet in the row, so it is posted before the rows are
    // read.
    if (risultato_.State() != zel::db::DataSetState::Browse) risultato_.Post();
    std::vector<TQuantitaVariante> righe;
    for (int r = 1; r <= risultato_.RecordCount(); ++r)
        risultato_.ReadRow(r, [&](const zel::db::Dataset& d) {
            const zel::db::Field q = d.FieldByName("Q");
            // Rows with no quantity, zero or a negative one are left out: of null, 0 and 2.5 just
            // the last is passed on.
            if (!q.IsNull() && q.AsCurrency() > zel::Currency{})
                righe.push_back({d.FieldByName("ID_AAA").AsInteger(), q.AsCurrency()});
        });
    // With no rows or no destination the window simply closes. The destination is not owned here
    // and must still exist at this point.
    if (destinazione_ && !righe.empty()) destinazione_->VariantiCaricate(righe);
    Close();
}

void TFRicercaVarianti::cxAnnullaClick() { Close(); }

}  // namespace zelvora
