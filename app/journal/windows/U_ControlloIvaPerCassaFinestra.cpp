/*
 * Shows one journal entry with its VAT lines, due dates and payments, and writes nothing back.
 * SetID_PN does the work: it reads the four datasets into dati_, fills the edits from PN, builds
 * the grid columns from the fields found and then connects the data sources. It can be called
 * again on the same window to show another entry. The data sources point into dati_, so they are
 * detached before its content is replaced and attached again afterwards.
 */
#include "app/journal/windows/U_ControlloIvaPerCassaFinestra.h"

#include "platform/core/Format.h"

ZEL_FORM(U_ControlloIvaPerCassa)

namespace zelvora {

using namespace zel::ui;

namespace {
const bool registrata = (RegisterWindowClass(&TFControlloIvaPerCassa::Classe), true);

std::string Testo(const zel::db::Field& f) {
    if (f.IsNull()) return "";
    return f.AsString();
}

// One column per field; the amounts summed in the footer.
void Colonne(TDBGrid* g, zel::db::Dataset& d, int gruppo = -1) {
    // Without this, a second entry shown in the same window would add its columns after those of
    // the first.
    g->ClearColumns();
    for (const zel::db::FieldDef& f : d.GetFieldDefs()) {
        TColumn& c = g->AddColumn(f.name, f.name, 90);
        if (f.name == "IMPONIBILE" || f.name == "IMPOSTA" || f.name == "IMPORTO" || f.name == "IMPOR") {
            c.Summary = skSum;
            c.DisplayFormat = "#,##0.00";
        }
        // With the default of -1 the column stays out of the grouping; SetID_PN passes 0 for the
        // payments alone, which makes ID_IVA their first group level.
        if (f.name == "ID_IVA") c.GroupIndex = gruppo;
    }
}
}  // namespace

const TWindowClass& TFControlloIvaPerCassa::Classe() {
    using T = TFControlloIvaPerCassa;
    static const TWindowClassOf<T> c = [] {
        TWindowClassOf<T> c("TFControlloIvaPerCassa", zel::forms::U_ControlloIvaPerCassa, "TShapedForm");
        c.On("FormClose", &T::FormClose);
        c.Component("NREG", &T::NREG).Component("CAUSALE", &T::CAUSALE).Component("DATREG", &T::DATREG)
            .Component("NDOCALFA", &T::NDOCALFA).Component("SOGGETTO", &T::SOGGETTO)
            .Component("IVA_PER_CASSA", &T::IVA_PER_CASSA).Component("ID_PN", &T::ID_PN)
            .Component("DsREIV", &T::DsREIV).Component("DsSCADFA", &T::DsSCADFA)
            .Component("DsPAGAMENTI", &T::DsPAGAMENTI).Component("GridREIV", &T::GridREIV)
            .Component("GridSCADFA", &T::GridSCADFA).Component("GridPAGAMENTI", &T::GridPAGAMENTI);
        return c;
    }();
    return c;
}

TFControlloIvaPerCassa::TFControlloIvaPerCassa(TComponent* AOwner, const TAmbienteRecord& amb)
    : TShapedForm(AOwner), amb_(amb) {
    (void)registrata;
    LoadForm(*this, Classe());
}

TFControlloIvaPerCassa::~TFControlloIvaPerCassa() {
    for (TDataSource* d : {DsREIV, DsSCADFA, DsPAGAMENTI})
        if (d) d->SetDataSet(nullptr);
}

void TFControlloIvaPerCassa::SetID_PN(int ID) {
    FID_PN = ID;
    // The sources must not watch the datasets while the assignment below replaces them.
    for (TDataSource* d : {DsREIV, DsSCADFA, DsPAGAMENTI}) d->SetDataSet(nullptr);
    dati_ = LeggiIspezioneIvaPerCassa(amb_.Connessione(), ID);
    dati_.PN.First();
    // False when the key finds no entry: the edits are then blanked, so nothing of the previous
    // entry remains.
    const bool c = !dati_.PN.IsEmpty();
    for (TEdit* e : {NREG, CAUSALE, DATREG, NDOCALFA, SOGGETTO, IVA_PER_CASSA, ID_PN})
        e->SetText(c ? Testo(dati_.PN.FieldByName(e->Name())) : "");
    Colonne(GridREIV, dati_.REIV);
    Colonne(GridSCADFA, dati_.SCADFA);
    Colonne(GridPAGAMENTI, dati_.PAGAMENTI, 0);
    DsREIV->SetDataSet(&dati_.REIV);
    DsSCADFA->SetDataSet(&dati_.SCADFA);
    DsPAGAMENTI->SetDataSet(&dati_.PAGAMENTI);
}

void TFControlloIvaPerCassa::FormClose(TCloseAction& Action) { Action = caFree; }

}  // namespace zelvora
