/*
 * Shows the credit and debit records in a list box and edits one of them at a time in plain text
 * fields. Rinfresca reads the records into righe_ and the list; a click copies one into corrente_
 * and from there into the fields. Saving goes the other way, from fields to corrente_ to the
 * database, and then reads the list again. The ID_AD held in corrente_ ties a save or a deletion
 * to its record, so the handlers must keep it in step with what the fields show.
 */
#include "app/records/windows/U_AccreditiAddebiti.h"

#include "app/core/windows/U_Messaggi.h"
#include "app/records/U_RigaScheda.h"
#include "platform/core/Text.h"

ZEL_FORM(U_AccreditiAddebiti)

namespace zelvora {

using namespace zel::ui;

namespace {
// The comma expression calls RegisterWindowClass for its effect and yields true for the constant.
// It passes the address of Classe, not its result.
const bool registrata = (RegisterWindowClass(&TFAccreditiAddebiti::Classe), true);
}

const TWindowClass& TFAccreditiAddebiti::Classe() {
    using T = TFAccreditiAddebiti;
    static const TWindowClassOf<T> c = [] {
        TWindowClassOf<T> c("TFAccreditiAddebiti", zel::forms::U_AccreditiAddebiti, "TShapedForm");
        c.On("RigaClick", &T::RigaClick).On("NuovoClick", &T::NuovoClick).On("SalvaClick", &T::SalvaClick)
            .On("CancellaClick", &T::CancellaClick).On("TastoGiu", &T::TastoGiu);
        c.Component("lbRighe", &T::lbRighe).Component("DES", &T::DES).Component("PER", &T::PER).Component("CCO", &T::CCO)
            .Component("PR", &T::PR).Component("TIPO_RITENUTA", &T::TIPO_RITENUTA).Component("COD_TC", &T::COD_TC)
            .Component("lblSottoconto", &T::lblSottoconto);
        return c;
    }();
    return c;
}

TFAccreditiAddebiti::TFAccreditiAddebiti(TComponent* AOwner, const TAmbienteRecord& amb) : TShapedForm(AOwner), amb_(amb) {
    (void)registrata;
    // LoadForm has to come first: the component pointers start as nullptr, and Rinfresca uses
    // lbRighe at once.
    LoadForm(*this, Classe());
    Rinfresca();
}

void TFAccreditiAddebiti::Rinfresca() {
    // righe_ and the list lines are rebuilt together in the same order, which lets RigaClick use
    // the list index on righe_.
    righe_ = AccreditiAddebiti(amb_.Connessione());
    lbRighe->Items().Clear();
    for (const TAccreditoAddebito& r : righe_)
        lbRighe->Items().Add(r.DES + "  " + TestoValore(zel::db::Value(r.PER), TTipoColonna::Valuta) + "%  " +
                             r.Sottoconto() + "  " + r.PR + " " + r.TIPO_RITENUTA + " " + r.COD_TC);
}

void TFAccreditiAddebiti::RigaClick() {
    const int i = lbRighe->ItemIndex();
    if (i < 0 || i >= static_cast<int>(righe_.size())) return;
    corrente_ = righe_[static_cast<std::size_t>(i)];
    DES->SetText(corrente_.DES);
    PER->SetText(TestoValore(zel::db::Value(corrente_.PER), TTipoColonna::Valuta));
    CCO->SetText(corrente_.CCO);
    PR->SetText(corrente_.PR);
    TIPO_RITENUTA->SetText(corrente_.TIPO_RITENUTA);
    COD_TC->SetText(corrente_.COD_TC);
    lblSottoconto->SetCaption(corrente_.Sottoconto());
}

void TFAccreditiAddebiti::NuovoClick() {
    // A fresh record drops the ID_AD of the row shown before, so the next save does not carry it.
    corrente_ = TAccreditoAddebito{};
    for (TEdit* e : {DES, PER, CCO, PR, TIPO_RITENUTA, COD_TC}) e->SetText("");
    lblSottoconto->SetCaption("");
}

void TFAccreditiAddebiti::SalvaClick() {
    corrente_.DES = zel::Trim(DES->Text());
    corrente_.CCO = zel::Trim(CCO->Text());
    corrente_.PR = zel::Trim(PR->Text());
    corrente_.TIPO_RITENUTA = zel::Trim(TIPO_RITENUTA->Text());
    corrente_.COD_TC = zel::Trim(COD_TC->Text());
    try {
        // Read inside the try, so a percentage text that raises an exception is reported like a
        // refused save and the list is not reloaded.
        const zel::db::Value v = ValoreTesto(PER->Text(), {"PER", TTipoColonna::Valuta, 0});
        corrente_.PER = *v.GetIf<zel::Currency>();
        // The returned id is kept: a second save without a new click works on the same record.
        corrente_.ID_AD = SalvaAccreditoAddebito(amb_.Connessione(), corrente_);
    } catch (const std::exception& e) {
        MessaggioAttenzione(std::string("Accredito/addebito non salvato:\n") + e.what());
        return;
    }
    Rinfresca();
}

void TFAccreditiAddebiti::CancellaClick() {
    // Nothing to delete for a record without an id, as after NuovoClick.
    if (corrente_.ID_AD < 1) return;
    CancellaAccreditoAddebito(amb_.Connessione(), corrente_.ID_AD);
    NuovoClick();
    Rinfresca();
}

void TFAccreditiAddebiti::TastoGiu(Word& Key, TShiftState Shift) {
    if (Key == VK_ESCAPE) {
        Close();
    } else if (Key == VK_RETURN) {
        if (TWinControl* n = FindNextControl(ActiveControl(), !Shift.Contains(ssShift))) SetActiveControl(n);
        // Enter moves the focus forward, Shift+Enter back; clearing Key marks the keystroke as
        // used.
        Key = 0;
    }
}

}  // namespace zelvora
