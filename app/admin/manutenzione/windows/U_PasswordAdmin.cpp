/*
 * Asks for the administrator password and closes with the verdict. OK and Enter both lead to
 * Verifica, which leaves the result in Frisposta and ends the modal loop; PasswordAdminProvata
 * then reads Frisposta and the typed text before the window is freed. The Caps Lock warning is
 * refreshed at each key event handled here.
 */
#include "app/admin/manutenzione/windows/U_PasswordAdmin.h"

#include "app/admin/manutenzione/S_Manutenzione.h"
#include "app/core/windows/U_Messaggi.h"

ZEL_FORM(U_PasswordAdmin)

namespace zelvora {

using namespace zel::ui;

namespace {
const bool registrata = (RegisterWindowClass(&TFPasswordAdmin::Classe), true);
}  // namespace

const TWindowClass& TFPasswordAdmin::Classe() {
    using T = TFPasswordAdmin;
    static const TWindowClassOf<T> c = [] {
        TWindowClassOf<T> c("TFPasswordAdmin", zel::forms::U_PasswordAdmin, "TShapedForm");
        c.On("BtnOkClick", &T::BtnOkClick).On("BtnAnnullaClick", &T::BtnAnnullaClick)
            .On("FormKeyDown", &T::FormKeyDown).On("cxPasswordKeyUp", &T::cxPasswordKeyUp);
        c.Component("labTitolo1", &T::labTitolo1).Component("labTitolo2", &T::labTitolo2)
            .Component("labMaiusc", &T::labMaiusc).Component("cxPassword", &T::cxPassword)
            .Component("BtnOk", &T::BtnOk).Component("BtnAnnulla", &T::BtnAnnulla);
        return c;
    }();
    return c;
}

TFPasswordAdmin::TFPasswordAdmin(TComponent* AOwner, const TAmbienteManutenzione& amb)
    : TShapedForm(AOwner), amb_(amb) {
    (void)registrata;
    LoadForm(*this, Classe());
    cxPassword->SetText("");
    Frisposta = false;
    AggiornaMaiuscole();
}

// Without a CapsLock function in the environment the warning stays hidden.
void TFPasswordAdmin::AggiornaMaiuscole() { labMaiusc->SetVisible(amb_.CapsLock && amb_.CapsLock()); }

// One attempt per showing: a wrong password or an error also closes the window, with mrCancel,
// after the message.
void TFPasswordAdmin::Verifica() {
    TVarGlob* g = amb_.VarGlob ? amb_.VarGlob() : nullptr;
    // Either function may be missing from the environment; default parameters and an empty stored
    // password then take their place.
    const zel::db::ServiceParams servizio = amb_.ServizioAdmin ? amb_.ServizioAdmin() : zel::db::ServiceParams{};
    try {
        Frisposta = VerificaPasswordAdmin(servizio, cxPassword->Text(), g ? g->PwSYSDBA() : std::string());
        if (!Frisposta) MessaggioAttenzione("Password errata !");
    } catch (const std::exception& e) {
        Frisposta = false;
        MessaggioAttenzione(e.what());
    }
    SetModalResult(Frisposta ? mrOk : mrCancel);
}

void TFPasswordAdmin::BtnOkClick() { Verifica(); }

void TFPasswordAdmin::BtnAnnullaClick() {
    Frisposta = false;
    SetModalResult(mrCancel);
}

void TFPasswordAdmin::FormKeyDown(Word& key, TShiftState) {
    // Refreshed on key down and again on key up, so the label follows a press of Caps Lock itself.
    AggiornaMaiuscole();
    if (key == VK_ESCAPE) {
        key = 0;
        BtnAnnullaClick();
    }
}

void TFPasswordAdmin::cxPasswordKeyUp(Word& key, TShiftState) {
    AggiornaMaiuscole();
    // Enter is handled on release, and only in the password field.
    if (key == VK_RETURN) {
        key = 0;
        Verifica();
    }
}

std::optional<std::string> PasswordAdminProvata(const TAmbienteManutenzione& amb) {
    // Made as the registry makes its windows.
    Owned<TFPasswordAdmin> f(new TFPasswordAdmin(&Application(), amb));
    f->ShowModal();
    // Frisposta starts false, so a window closed without any button also gives nothing.
    if (!f->Frisposta) return std::nullopt;
    return f->cxPassword->Text();
}

bool ChiediPasswordAdmin(const TAmbienteManutenzione& amb) { return PasswordAdminProvata(amb).has_value(); }

}  // namespace zelvora
