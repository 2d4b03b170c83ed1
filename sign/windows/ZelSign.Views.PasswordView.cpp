/*
 * Asks for a password in a modal form and hands the text back to the caller. Classe ties the
 * form's component names to the fields, and LoadForm needs that table in the constructor; Ask can
 * then use the fields at once.
 */
#include "sign/windows/ZelSign.Views.PasswordView.h"

ZEL_FORM(PasswordView)

namespace ZelSign::Views {

using namespace zel::ui;

const TWindowClass& TPasswordView::Classe() {
    static const TWindowClassOf<TPasswordView> c = [] {
        TWindowClassOf<TPasswordView> c("TPasswordView", zel::forms::PasswordView, "TForm");
        c.Component("lblPrompt", &TPasswordView::lblPrompt)
            .Component("edtPassword", &TPasswordView::edtPassword)
            .Component("btnOk", &TPasswordView::btnOk)
            .Component("btnCancel", &TPasswordView::btnCancel);
        return c;
    }();
    return c;
}

namespace {
const bool registrata = (RegisterWindowClass(&TPasswordView::Classe), true);
}

TPasswordView::TPasswordView(TComponent* AOwner) : TForm(AOwner) {
    (void)registrata;
    LoadForm(*this, Classe());
}

std::optional<std::string> TPasswordView::Ask(TComponent* owner, const std::string& prompt) {
    TPasswordView dlg(owner);  // owner: a window, or none
    dlg.lblPrompt->SetCaption(prompt);
    dlg.SetActiveControl(dlg.edtPassword);
    std::optional<std::string> out;
    // Only OK fills out, so an empty password that was confirmed returns "" and differs from a
    // cancelled dialog.
    if (dlg.ShowModal() == mrOk) out = dlg.edtPassword->Text();
    // Clears the field on both paths, before the form is destroyed.
    dlg.edtPassword->SetText("");
    return out;
}

}  // namespace ZelSign::Views
