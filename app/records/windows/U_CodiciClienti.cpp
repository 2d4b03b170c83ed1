#include "app/records/windows/U_CodiciClienti.h"

#include "app/core/windows/U_ImportiDigitati.h"
#include "app/core/windows/U_Messaggi.h"
#include "platform/core/Text.h"

ZEL_FORM(U_CodiciClienti)

namespace zelvora {

using namespace zel::ui;

namespace {
const bool registrata = (RegisterWindowClass(&TFCodiciClienti::Classe), true);
std::optional<int> Numero(const TEdit* e) { return InteroDigitato(e->Text()); }
}  // namespace

const TWindowClass& TFCodiciClienti::Classe() {
    using T = TFCodiciClienti;
    static const TWindowClassOf<T> c = [] {
        TWindowClassOf<T> c("TFCodiciClienti", zel::forms::U_CodiciClienti, "TShapedForm");
        c.On("IntervalloClick", &T::IntervalloClick).On("NumeroCambiato", &T::NumeroCambiato)
            .On("NuovoClick", &T::NuovoClick).On("SalvaClick", &T::SalvaClick).On("CancellaClick", &T::CancellaClick)
            .On("TastoGiu", &T::TastoGiu);
        c.Component("lbIntervalli", &T::lbIntervalli).Component("edDescrizione", &T::edDescrizione)
            .Component("edParteFissa", &T::edParteFissa).Component("edDa", &T::edDa).Component("edA", &T::edA)
            .Component("lblTotale", &T::lblTotale);
        return c;
    }();
    return c;
}

TFCodiciClienti::TFCodiciClienti(TComponent* AOwner, const TAmbienteRecord& amb) : TShapedForm(AOwner), amb_(amb) {
    (void)registrata;
    LoadForm(*this, Classe());
    Rinfresca();
}

void TFCodiciClienti::Rinfresca() {
    righe_ = IntervalliCodici(amb_.Connessione());
    lbIntervalli->Items().Clear();
    for (const TIntervalloCodici& r : righe_)
        lbIntervalli->Items().Add(r.Descrizione + "  " + r.ParteFissa + "  " + std::to_string(r.Da) + " - " +
                                  std::to_string(r.A) + "  Totale " + std::to_string(r.Totale()));
}

void TFCodiciClienti::IntervalloClick() {
    const int i = lbIntervalli->ItemIndex();
    if (i < 0 || i >= static_cast<int>(righe_.size())) return;
    corrente_ = righe_[static_cast<std::size_t>(i)];
    edDescrizione->SetText(corrente_.Descrizione);
    edParteFissa->SetText(corrente_.ParteFissa);
    edDa->SetText(std::to_string(corrente_.Da));
    edA->SetText(std::to_string(corrente_.A));
}

void TFCodiciClienti::NumeroCambiato() {
    if (!lblTotale || !edDa || !edA) return;
    const auto da = Numero(edDa), a = Numero(edA);
    lblTotale->SetCaption(da && a ? "Totale " + std::to_string(TotaleIntervallo(*da, *a)) : std::string("Totale"));
}

void TFCodiciClienti::NuovoClick() {
    corrente_ = TIntervalloCodici{};
    for (TEdit* e : {edDescrizione, edParteFissa, edDa, edA}) e->SetText("");
}

void TFCodiciClienti::SalvaClick() {
    corrente_.Descrizione = zel::Trim(edDescrizione->Text());
    corrente_.ParteFissa = zel::Trim(edParteFissa->Text());
    if (!InteroDaCasella(*edDa, corrente_.Da, "Da numero") || !InteroDaCasella(*edA, corrente_.A, "A numero")) return;
    try {
        corrente_.ID = SalvaIntervallo(amb_.Connessione(), corrente_);
    } catch (const std::exception& e) {
        MessaggioAttenzione(std::string("Intervallo non salvato:\n") + e.what());
        return;
    }
    Rinfresca();
}

void TFCodiciClienti::CancellaClick() {
    if (corrente_.ID < 1) return;
    CancellaIntervallo(amb_.Connessione(), corrente_.ID);
    NuovoClick();
    Rinfresca();
}

void TFCodiciClienti::TastoGiu(Word& Key, TShiftState Shift) {
    if (Key == VK_ESCAPE) {
        Close();
    } else if (Key == VK_RETURN && !dynamic_cast<TListBox*>(ActiveControl())) {
        if (TWinControl* n = FindNextControl(ActiveControl(), !Shift.Contains(ssShift))) SetActiveControl(n);
        Key = 0;
    }
}

}  // namespace zelvora
