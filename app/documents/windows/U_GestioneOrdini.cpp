/*
 * Reads an order file into two in-memory datasets and shows them in a grid of orders and a grid of
 * lines. Both the open dialog and outside callers go through SetOrdineDb, which empties the
 * window, reads the file, builds the columns and attaches the sources last. The sources point into
 * file_, so Scollega must run before file_ is replaced or destroyed.
 */
#include "app/documents/windows/U_GestioneOrdini.h"
#include "app/core/windows/U_TastiNavigatore.h"

#include "app/core/windows/U_Messaggi.h"
#include "app/core/windows/U_RegistroFinestre.h"

ZEL_FORM(U_GestioneOrdini)

namespace zelvora {

using namespace zel::ui;

namespace {
// The comma operator discards the call's result and yields true, so the registration can run as
// the initializer of a constant.
const bool registrata = (RegisterWindowClass(&TFGestioneOrdini::Classe), true);
}  // namespace

void RegistraGestioneOrdini() {
    RegistraFinestra("TFGestioneOrdini", [](TComponent* owner) -> TForm* { return new TFGestioneOrdini(owner); });
}

const TWindowClass& TFGestioneOrdini::Classe() {
    using T = TFGestioneOrdini;
    static const TWindowClassOf<T> c = [] {
        TWindowClassOf<T> c("TFGestioneOrdini", zel::forms::U_GestioneOrdini, "TShapedForm");
        c.On("OrdineDbClick", &T::OrdineDbClick).On("TastoGiu", &T::TastoGiu).On("FormClose", &T::FormClose);
        c.Component("cxOrdineDb", &T::cxOrdineDb).Component("BtnOrdineDb", &T::BtnOrdineDb)
            .Component("DsOrdini", &T::DsOrdini).Component("DsRighe", &T::DsRighe)
            .Component("GrOrdini", &T::GrOrdini).Component("GrRighe", &T::GrRighe)
            .Component("dlgOrdine", &T::dlgOrdine);
        return c;
    }();
    return c;
}

TFGestioneOrdini::TFGestioneOrdini(TComponent* AOwner) : TShapedForm(AOwner) {
    (void)registrata;
    LoadForm(*this, Classe());
}

TFGestioneOrdini::~TFGestioneOrdini() { Scollega(); }

// Detaches the sources before overwriting file_, whose datasets they point to. The columns go too,
// since Colonne only appends and a second file would otherwise double them.
void TFGestioneOrdini::Scollega() {
    if (DsOrdini) DsOrdini->SetDataSet(nullptr);
    if (DsRighe) DsRighe->SetDataSet(nullptr);
    if (GrOrdini) GrOrdini->ClearColumns();
    if (GrRighe) GrRighe->ClearColumns();
    file_ = TFileOrdine{};
}

void TFGestioneOrdini::Colonne(TDBGrid& g, const zel::db::Dataset& ds, const std::vector<std::string>& campi) {
    // A field the file lacks gets no column: asked for DES and NOTE with only DES present, it adds
    // one column 200 wide.
    for (const std::string& c : campi)
        if (ds.FindField(c) >= 0) g.AddColumn(c, c, c == "CLIENTE" || c == "DES" || c == "NOTE" ? 200 : 80);
    g.ColumnsChanged();
}

void TFGestioneOrdini::OrdineDbClick() {
    if (dlgOrdine->Execute()) SetOrdineDb(dlgOrdine->FileName());
}

void TFGestioneOrdini::SetOrdineDb(const std::string& percorso) {
    // The path already shown is not read again. After a failed read FOrdineDb is empty, so the
    // same path can be retried.
    if (percorso == FOrdineDb) return;
    Scollega();
    FOrdineDb.clear();
    try {
        file_ = ApriFileOrdine(percorso);
    } catch (const EFileOrdine& e) {
        cxOrdineDb->SetText("");
        MessaggioAttenzione(e.what());
        return;
    }
    FOrdineDb = percorso;
    cxOrdineDb->SetText(percorso);
    Colonne(*GrOrdini, file_.Ordini, ColonneOrdini());
    Colonne(*GrRighe, file_.Righe, ColonneRigheOrdine());
    file_.Ordini.First();
    file_.Righe.First();
    DsOrdini->SetDataSet(&file_.Ordini);
    DsRighe->SetDataSet(&file_.Righe);
}

void TFGestioneOrdini::TastoGiu(Word& Key, TShiftState Shift) {
    TastiFinestra(*this, {GrOrdini, GrRighe}, Key, Shift);
}

void TFGestioneOrdini::FormClose(TCloseAction& Action) { Action = caFree; }

}  // namespace zelvora
