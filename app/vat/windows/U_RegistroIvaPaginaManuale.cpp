/*
 * Changes one final-print row through an explicit edit state. The form opens read-only on its own
 * copy of the row; btnModificaClick unlocks the fields, and btnSalvaClick parses them, passes a
 * new row to the save callback and closes. Stato switches the controls together, and the enabled
 * state of btnSalva doubles as the flag that makes FormCloseQuery refuse to close during an edit.
 */
#include "app/vat/windows/U_RegistroIvaPaginaManuale.h"

#include "app/core/windows/U_Messaggi.h"
#include "app/core/windows/U_RegistroFinestre.h"
#include "app/core/windows/U_TastiNavigatore.h"
#include "platform/core/Text.h"

ZEL_FORM(U_RegistroIvaPaginaManuale)

namespace zelvora {

using namespace zel::ui;

namespace {
const bool registrata = (RegisterWindowClass(&TFRegistroIvaPaginaManuale::Classe), true);

// Takes digits only, after trimming, so blanks and signs are refused and v is left unchanged. Nine
// digits at most keep std::stoi within a 32-bit int: 999999999 fits, while a ten-digit number may
// not.
bool Intero(const std::string& t, int& v) {
    const std::string s = zel::Trim(t);
    if (s.empty() || s.size() > 9 || s.find_first_not_of("0123456789") != std::string::npos) return false;
    v = std::stoi(s);
    return true;
}
}  // namespace

const TWindowClass& TFRegistroIvaPaginaManuale::Classe() {
    using T = TFRegistroIvaPaginaManuale;
    static const TWindowClassOf<T> c = [] {
        TWindowClassOf<T> c("TFRegistroIvaPaginaManuale", zel::forms::U_RegistroIvaPaginaManuale, "TShapedForm");
        c.On("btnModificaClick", &T::btnModificaClick).On("btnSalvaClick", &T::btnSalvaClick)
            .On("FormCloseQuery", &T::FormCloseQuery).On("FormKeyDown", &T::FormKeyDown);
        c.Component("lblRegistro", &T::lblRegistro).Component("INIZIO_PAG", &T::INIZIO_PAG)
            .Component("FINE_PAG", &T::FINE_PAG).Component("ABILITA", &T::ABILITA)
            .Component("btnModifica", &T::btnModifica).Component("btnSalva", &T::btnSalva);
        return c;
    }();
    return c;
}

TFRegistroIvaPaginaManuale::TFRegistroIvaPaginaManuale(TComponent* AOwner, const TRigaPagine& riga,
                                                       std::function<void(const TRigaPagine&)> salva)
    : TShapedForm(AOwner), riga_(riga), salva_(std::move(salva)) {
    (void)registrata;
    LoadForm(*this, Classe());
    lblRegistro->SetCaption(riga_.REGISTRO + " - " + riga_.PERIODO);
    INIZIO_PAG->SetText(std::to_string(riga_.INIZIO_PAG));
    FINE_PAG->SetText(std::to_string(riga_.FINE_PAG));
    ABILITA->SetChecked(riga_.ABILITA != 0);
    Stato(false);
}

void TFRegistroIvaPaginaManuale::Stato(bool modifica) {
    INIZIO_PAG->SetReadOnly(!modifica);
    FINE_PAG->SetReadOnly(!modifica);
    ABILITA->SetEnabled(modifica);
    btnModifica->SetEnabled(!modifica);
    btnSalva->SetEnabled(modifica);
}

void TFRegistroIvaPaginaManuale::btnModificaClick() { Stato(true); }

void TFRegistroIvaPaginaManuale::btnSalvaClick() {
    // The work is done on a copy, so a bad number or a failed save leaves riga_ as it was and the
    // form still in edit.
    TRigaPagine r = riga_;
    if (!Intero(INIZIO_PAG->Text(), r.INIZIO_PAG) || !Intero(FINE_PAG->Text(), r.FINE_PAG)) {
        MessaggioAttenzione("Numero di pagina non valido.");
        return;
    }
    // Any nonzero value was shown as checked, but a checked box is written back as 1.
    r.ABILITA = ABILITA->Checked() ? 1 : 0;
    try {
        salva_(r);
    } catch (const std::exception& e) {
        MessaggioAttenzione("Salvataggio non riuscito:\n" + std::string(e.what()));
        return;
    }
    riga_ = r;
    // Must come before the modal result: while btnSalva is enabled, FormCloseQuery would refuse
    // the close.
    Stato(false);
    SetModalResult(mrOk);
}

void TFRegistroIvaPaginaManuale::FormCloseQuery(bool& CanClose) {
    if (btnSalva->Enabled()) {
        MessaggioAttenzione("Salvare le modifiche prima di chiudere la finestra !");
        CanClose = false;
    }
}

void TFRegistroIvaPaginaManuale::FormKeyDown(Word& Key, TShiftState Shift) {
    TastiFinestra(*this, nullptr, Key, Shift);
}

}  // namespace zelvora
