/*
 * Edits the customer code ranges in a grid over an in-memory dataset. The constructor loads the
 * layout, hooks the dataset's events and fills it through Rinfresca; from then on editing goes
 * through TEditSalvaGriglia, and posting a row fires ScriviRiga, which writes to the database
 * before the post goes on. CancellaClick also goes to the database first and touches the grid only
 * afterwards. The dataset is just the screen's copy, so both paths have to keep it in step with
 * the stored ranges.
 */
#include "app/records/windows/U_CodiciClienti.h"

#include "app/core/windows/U_Main.h"
#include "app/core/windows/U_Messaggi.h"
#include "platform/core/Text.h"

ZEL_FORM(U_CodiciClienti)

namespace zelvora {

using namespace zel::ui;
using zel::db::FieldType;
using zel::db::Value;

namespace {
const bool registrata = (RegisterWindowClass(&TFCodiciClienti::Classe), true);

int Intero(const zel::db::Dataset& d, const char* campo) {
    const zel::db::Field f = d.FieldByName(campo);
    // A null counts as 0: a row not yet saved has ID 0, and a range with only its start typed is
    // totalled with 0 as its end.
    return f.IsNull() ? 0 : f.AsInteger();
}
}  // namespace

const TWindowClass& TFCodiciClienti::Classe() {
    using T = TFCodiciClienti;
    static const TWindowClassOf<T> c = [] {
        TWindowClassOf<T> c("TFCodiciClienti", zel::forms::U_CodiciClienti, "TShapedForm");
        c.On("CancellaClick", &T::CancellaClick).On("TastoGiu", &T::TastoGiu);
        c.Component("btnEdit", &T::btnEdit).Component("btnSalva", &T::btnSalva).Component("btnNuovo", &T::btnNuovo)
            .Component("btnCancella", &T::btnCancella).Component("DsIntervalli", &T::DsIntervalli)
            .Component("Griglia", &T::Griglia);
        return c;
    }();
    return c;
}

TFCodiciClienti::TFCodiciClienti(TComponent* AOwner, const TAmbienteRecord& amb)
    : TShapedForm(AOwner),
      amb_(amb),
      intervalli_(zel::db::FieldDefs{{"ID_CCC_CODC", FieldType::Integer},
                                     {"CCC_CODC", FieldType::String, 100},
                                     {"PARTE_FISSA", FieldType::String, 7},
                                     {"DA_N", FieldType::Integer},
                                     {"A_N", FieldType::Integer},
                                     {"TOT", FieldType::Integer}}) {
    (void)registrata;
    // The component pointers are null until LoadForm has run, so the grid, the source and the
    // buttons can be used only below this line.
    LoadForm(*this, Classe());
    Griglia->AddColumn("CCC_CODC", "Descrizione", 260);
    Griglia->AddColumn("PARTE_FISSA", "Parte fissa", 80);
    Griglia->AddColumn("DA_N", "Da numero", 80);
    Griglia->AddColumn("A_N", "A numero", 80);
    Griglia->AddColumn("TOT", "Totale", 70).ReadOnly = true;
    Griglia->ColumnsChanged();
    // Shared by both bounds: a change to either one recalculates TOT from the two current values,
    // which is why that column is read-only.
    const auto totale = [this](zel::db::Field) {
        intervalli_.FieldByName("TOT").SetValue(Value(TotaleIntervallo(Intero(intervalli_, "DA_N"), Intero(intervalli_, "A_N"))));
    };
    intervalli_.FieldByName("DA_N").SetOnChange(totale);
    intervalli_.FieldByName("A_N").SetOnChange(totale);
    intervalli_.BeforePost = [this](zel::db::Dataset&) { ScriviRiga(); };
    DsIntervalli->SetDataSet(&intervalli_);
    Rinfresca();
    editSalva_ = std::make_unique<TEditSalvaGriglia>(*btnEdit, *btnSalva, btnNuovo, *DsIntervalli, *Griglia,
                                                     FormMain ? FormMain->ZelBmp() : nullptr);
}

TFCodiciClienti::~TFCodiciClienti() {
    // The grid helper goes first, while the buttons, source and grid it was given still exist. The
    // dataset is a member and dies before the form's components, so the source must let go of it
    // here.
    editSalva_.reset();
    intervalli_.BeforePost = nullptr;
    if (DsIntervalli) DsIntervalli->SetDataSet(nullptr);
}

void TFCodiciClienti::Rinfresca() {
    DsIntervalli->DisableControls();
    intervalli_.EmptyDataSet();
    for (const TIntervalloCodici& r : IntervalliCodici(amb_.Connessione()))
        intervalli_.LoadRow({Value(r.ID), Value(r.Descrizione), Value(r.ParteFissa), Value(r.Da), Value(r.A),
                             Value(r.Totale())});
    intervalli_.First();
    DsIntervalli->EnableControls();
}

void TFCodiciClienti::ScriviRiga() {
    TIntervalloCodici r;
    r.ID = Intero(intervalli_, "ID_CCC_CODC");
    r.Descrizione = zel::Trim(intervalli_.FieldByName("CCC_CODC").AsString());
    r.ParteFissa = zel::UpperCase(zel::Trim(intervalli_.FieldByName("PARTE_FISSA").AsString()));
    r.Da = Intero(intervalli_, "DA_N");
    r.A = Intero(intervalli_, "A_N");
    r.ID = SalvaIntervallo(amb_.Connessione(), r);
    // The key goes back into the row, otherwise CancellaClick would still read 0 for a new range
    // and leave it in the database.
    intervalli_.FieldByName("ID_CCC_CODC").SetValue(Value(r.ID));
    intervalli_.FieldByName("PARTE_FISSA").SetValue(Value(r.ParteFissa));
}

void TFCodiciClienti::CancellaClick() {
    if (editSalva_->InModifica() || intervalli_.IsEmpty()) return;
    try {
        // A row without a key was never written, so it only leaves the grid. When the database
        // refuses the deletion, the return below keeps the row on screen.
        if (const int id = Intero(intervalli_, "ID_CCC_CODC"); id > 0) CancellaIntervallo(amb_.Connessione(), id);
    } catch (const std::exception& e) {
        MessaggioAttenzione(std::string("Intervallo non cancellato:\n") + e.what());
        return;
    }
    intervalli_.Delete();
}

void TFCodiciClienti::TastoGiu(Word& Key, TShiftState Shift) {
    // Inside the grid or one of its cells, Enter and Escape belong to the grid. Elsewhere Enter
    // moves to the next control, or to the previous one with Shift.
    if (Griglia->Focused() || Griglia->CellEditor()) return;
    if (Key == VK_ESCAPE) {
        Close();
    } else if (Key == VK_RETURN) {
        if (TWinControl* n = FindNextControl(ActiveControl(), !Shift.Contains(ssShift))) SetActiveControl(n);
        Key = 0;
    }
}

}  // namespace zelvora
