/*
 * Shows the VAT registers of one kind in a grid and writes back the name and type of the row the
 * grid stands on. The five kind buttons all go through ApriGrigliaRegIva, which remembers the kind
 * in tipo_, reloads cds_ and leaves the grid locked. "Modifica" unlocks it; "Salva" posts the
 * typed row, stores it in a unit of work and reloads the same kind, which locks the grid again.
 */
#include "app/vat/windows/U_NomeRegistriIva.h"

#include "app/vat/U_NomeRegistriIva.h"
#include "platform/db/Transaction.h"

ZEL_FORM(U_NomeRegistriIva)

namespace zelvora {

using namespace zel::ui;

namespace {
// The comma expression registers the window class during static initialisation and yields true;
// the constructor mentions the constant only so that it counts as used.
const bool registrata = (RegisterWindowClass(&TFNomeRegistriIva::Classe), true);
}

const TWindowClass& TFNomeRegistriIva::Classe() {
    using T = TFNomeRegistriIva;
    static const TWindowClassOf<T> c = [] {
        TWindowClassOf<T> c("TFNomeRegistriIva", zel::forms::U_NomeRegistriIva, "TShapedForm");
        c.On("btnAcquisticlick", &T::btnAcquisticlick).On("btnVenditeclick", &T::btnVenditeclick)
            .On("btnCorrispettiviclick", &T::btnCorrispettiviclick).On("btnDifferitaclick", &T::btnDifferitaclick)
            .On("btnSpecialiclick", &T::btnSpecialiclick).On("btnModificaClick", &T::btnModificaClick)
            .On("btnSalvaClick", &T::btnSalvaClick).On("FormClose", &T::FormClose);
        c.Component("pnBottoni", &T::pnBottoni).Component("btnAcquisti", &T::btnAcquisti)
            .Component("btnVendite", &T::btnVendite).Component("btnCorrispettivi", &T::btnCorrispettivi)
            .Component("btnDifferita", &T::btnDifferita).Component("btnSpeciali", &T::btnSpeciali)
            .Component("gRegIva", &T::gRegIva).Component("DsRegIva", &T::DsRegIva)
            .Component("btnModifica", &T::btnModifica).Component("btnSalva", &T::btnSalva);
        return c;
    }();
    return c;
}

TFNomeRegistriIva::TFNomeRegistriIva(TComponent* AOwner, const TAmbienteRecord& amb) : TShapedForm(AOwner), amb_(amb) {
    (void)registrata;
    // The component pointers are null until the layout is loaded, so nothing may touch the grid,
    // the panel or the buttons before this call.
    LoadForm(*this, Classe());
    tipi_ = new TEditRepositoryItem(this, ekImageComboBox);
    gRegIva->AddColumn("REGISTRO", "Registro IVA", 300);
    TColumn& tipo = gRegIva->AddColumn("TIPO", "Tipo", 120);
    tipo.RepositoryItem = tipi_;
    DsRegIva->SetDataSet(&cds_);
    SetWidth(pnBottoni->Width() + 20);
    ApriGrigliaRegIva(1);
}

// The body runs while cds_ still exists; the base class, which goes after the members, must not
// find the data source pointing at a destroyed dataset.
TFNomeRegistriIva::~TFNomeRegistriIva() { DsRegIva->SetDataSet(nullptr); }

void TFNomeRegistriIva::ApriGrigliaRegIva(int tipo) {
    tipo_ = tipo;
    // A sales register moves between 2 and 5, a receipts one between 3 and 5.
    tipi_->Values.Clear();
    tipi_->Values.Add(tipo == 2 ? "2=Normale" : "3=Normale");
    tipi_->Values.Add("5=Speciale");
    gRegIva->Columns(1).Visible = TipoRegistroModificabile(tipo);
    gRegIva->ColumnsChanged();
    // Read into a local and moved into cds_ only after the reading has ended, so a failed read
    // leaves the former rows. The data source keeps pointing at the same cds_ and needs no new
    // binding.
    zel::db::Dataset nuovo;
    Lettura(amb_.Connessione(), [&](zel::db::Transaction& tr) { nuovo = CaricaRegistriIva(tr, tipo); });
    cds_ = std::move(nuovo);
    cds_.First();
    Modificabile(false);
}

// Columns, automatic editing and buttons switch together, so just one of "Modifica" and "Salva" is
// enabled at a time.
void TFNomeRegistriIva::Modificabile(bool si) {
    gRegIva->Columns(0).ReadOnly = !si;
    gRegIva->Columns(1).ReadOnly = !si;
    gRegIva->ColumnsChanged();
    DsRegIva->SetAutoEdit(si);
    btnModifica->SetEnabled(!si);
    btnSalva->SetEnabled(si);
}

void TFNomeRegistriIva::btnAcquisticlick() { ApriGrigliaRegIva(1); }
void TFNomeRegistriIva::btnVenditeclick() { ApriGrigliaRegIva(2); }
void TFNomeRegistriIva::btnCorrispettiviclick() { ApriGrigliaRegIva(3); }
void TFNomeRegistriIva::btnDifferitaclick() { ApriGrigliaRegIva(4); }
void TFNomeRegistriIva::btnSpecialiclick() { ApriGrigliaRegIva(5); }

void TFNomeRegistriIva::btnModificaClick() { Modificabile(true); }

void TFNomeRegistriIva::btnSalvaClick() {
    if (cds_.Active() && !cds_.IsEmpty()) {
        // A row still being edited is posted first, so that the fields read below carry what was
        // typed.
        if (cds_.State() != zel::db::DataSetState::Browse) cds_.Post();
        const zel::db::Field id = cds_.FieldByName("ID_REG"), nome = cds_.FieldByName("REGISTRO"),
                             tipo = cds_.FieldByName("TIPO");
        // Filled in two ways: by the reason SalvaRegistroIva returns, or by the text of an
        // exception. Left empty, the row was accepted and no message appears.
        std::optional<std::string> rifiuto;
        try {
            UnitaDiLavoro(amb_.Connessione(), [&](zel::db::Transaction& tr) {
                rifiuto = SalvaRegistroIva(tr, static_cast<int>(id.AsLargeInt()), nome.IsNull() ? "" : nome.AsString(),
                                           tipo.IsNull() ? 0 : static_cast<int>(tipo.AsLargeInt()));
            });
        } catch (const std::exception& e) {
            rifiuto = "Salvataggio del registro iva non riuscito:\n" + std::string(e.what());
        }
        if (rifiuto && amb_.Avviso) amb_.Avviso(*rifiuto);
    }
    // Saved or refused, the list shows what the database holds.
    ApriGrigliaRegIva(tipo_);
}

void TFNomeRegistriIva::FormClose(TCloseAction& Action) { Action = caFree; }

}  // namespace zelvora
