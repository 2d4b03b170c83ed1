/*
 * Edits which accounting causal goes with each kind of asset posting. The constructor fills lista_
 * with the causals on offer, builds the grid columns and calls Apri, which loads the rows into
 * causali_ and locks them. The edit button unlocks the rows and sets PuoiChiudere to false; a
 * successful save sets it back, and PuoChiudere consults it to refuse closing.
 */
#include "app/vat/windows/U_CESPITI_CAUSALI.h"

#include "app/core/windows/U_Messaggi.h"
#include "app/core/windows/U_RegistroFinestre.h"
#include "app/records/U_ModuliCondivisi.h"
#include "app/vat/U_CespitiCausali.h"
#include "platform/db/Statement.h"
#include "platform/ui/Popups.h"
#include "platform/db/Transaction.h"

ZEL_FORM(U_CESPITI_CAUSALI)

namespace zelvora {

using namespace zel::ui;
using zel::db::FieldType;
using zel::db::Value;

namespace {
const bool registrata = (RegisterWindowClass(&TFCESPITI_CAUSALI::Classe), true);
}  // namespace

void RegistraFinestraCespitiCausali() {
    RegistraFinestra("TFCESPITI_CAUSALI", [](TComponent* owner) -> TForm* {
        return new TFCESPITI_CAUSALI(owner, AmbienteRecordCondiviso());
    });
}

const TWindowClass& TFCESPITI_CAUSALI::Classe() {
    using T = TFCESPITI_CAUSALI;
    static const TWindowClassOf<T> c = [] {
        TWindowClassOf<T> c("TFCESPITI_CAUSALI", zel::forms::U_CESPITI_CAUSALI, "TShapedForm");
        c.On("btnEditClick", &T::btnEditClick).On("btnSalvaClick", &T::btnSalvaClick)
            .On("PuoChiudere", &T::PuoChiudere).On("FormClose", &T::FormClose);
        c.Component("DsCausali", &T::DsCausali).Component("btnEdit", &T::btnEdit).Component("btnSalva", &T::btnSalva)
            .Component("gCausali", &T::gCausali);
        return c;
    }();
    return c;
}

TFCESPITI_CAUSALI::TFCESPITI_CAUSALI(TComponent* AOwner, const TAmbienteRecord& amb)
    : TShapedForm(AOwner),
      amb_(amb),
      lista_(zel::db::Dataset::CreateInMemory({{"ID_CAUS", FieldType::Integer}, {"DESCON", FieldType::String, 30}})) {
    (void)registrata;
    LoadForm(*this, Classe());
    if (amb_.Dati) {
        try {
            Lettura(amb_.Connessione(), [&](zel::db::Transaction& tr) {
                // Keys of 0 or less are not offered; 0 is what the save passes for a row without a
                // causal.
                zel::db::Statement st(tr, "SELECT ID_CAUS, DESCON FROM CAUS WHERE ID_CAUS > 0 ORDER BY DESCON");
                while (st.Next()) lista_.LoadRow({st.GetInt(0), st.IsNull(1) ? Value() : Value(st.GetString(1))});
            });
        } catch (const std::exception& e) {
            MessaggioAttenzione(e.what());
        }
    }
    lista_.First();
    dsLista_ = new TDataSource(this);
    dsLista_->SetDataSet(&lista_);
    lkCausale_ = new TEditRepositoryItem(this, ekLookupComboBox);
    lkCausale_->SetKeyField("ID_CAUS");
    lkCausale_->SetListField("DESCON");
    lkCausale_->SetListSource(dsLista_);
    lkCausale_->SetImmediatePost(true);
    TColumn& s = gCausali->AddColumn("SCRITTURA", "", 260);
    s.ReadOnly = true;
    gCausali->AddColumn("ID_CAUS", "Causali contabili", 240).RepositoryItem = lkCausale_;
    gCausali->ColumnsChanged();
    Apri();
    btnEdit->SetEnabled(true);
    btnSalva->SetEnabled(false);
}

// The data sources belong to the form as components, while causali_ and lista_ are members
// destroyed before the base part. Detaching here leaves no source pointing at a destroyed dataset.
TFCESPITI_CAUSALI::~TFCESPITI_CAUSALI() {
    DsCausali->SetDataSet(nullptr);
    dsLista_->SetDataSet(nullptr);
}

void TFCESPITI_CAUSALI::Apri() {
    zel::db::Dataset d;
    if (amb_.Dati) Lettura(amb_.Connessione(), [&](zel::db::Transaction& tr) { d = CaricaCausaliCespiti(tr); });
    causali_ = std::move(d);
    if (causali_.Active())
        causali_.FieldByName("ID_CAUS").SetOnChange([this](zel::db::Field f) {
            std::string des;
            if (!f.IsNull() && lista_.Locate("ID_CAUS", Value(f.AsInteger())))
                des = lista_.FieldByName("DESCON").AsString();
            causali_.FieldByName("DESCON").SetValue(des.empty() ? Value() : Value(des));
        });
    DsCausali->SetDataSet(&causali_);
    DsCausali->SetAutoEdit(false);
}

void TFCESPITI_CAUSALI::btnEditClick() {
    btnEdit->SetEnabled(false);
    btnSalva->SetEnabled(true);
    DsCausali->SetAutoEdit(true);
    PuoiChiudere = false;
}

// Every kind's causal in one transaction.
void TFCESPITI_CAUSALI::btnSalvaClick() {
    // A row still open in the grid is posted first, so that the loop reads its final causal.
    if (causali_.State() != zel::db::DataSetState::Browse && causali_.Active()) causali_.Post();
    try {
        UnitaDiLavoro(amb_.Connessione(), [&](zel::db::Transaction& tr) {
            // The loop writes each row, changed or not, and an exception on one ends the whole
            // save.
            for (causali_.First(); !causali_.Eof(); causali_.Next()) {
                const zel::db::Field c = causali_.FieldByName("ID_CAUS");
                SalvaCausaleCespiti(tr, causali_.FieldByName("ID_CESPITI_CAUSALI").AsInteger(), c.IsNull() ? 0 : c.AsInteger());
            }
        });
    } catch (const std::exception& e) {
        MessaggioAttenzione("Salvataggio delle causali non riuscito:\n" + std::string(e.what()));
        // Returning here keeps the edit state: the save button stays enabled for another try and
        // PuoiChiudere stays false.
        return;
    }
    btnEdit->SetEnabled(true);
    btnSalva->SetEnabled(false);
    DsCausali->SetAutoEdit(false);
    PuoiChiudere = true;
}

void TFCESPITI_CAUSALI::PuoChiudere(bool& CanClose) {
    CanClose = PuoiChiudere;
    if (!CanClose) MessaggioAttenzione("Salvare prima di chiudere");
}

void TFCESPITI_CAUSALI::FormClose(TCloseAction& Action) { Action = caFree; }

}  // namespace zelvora
