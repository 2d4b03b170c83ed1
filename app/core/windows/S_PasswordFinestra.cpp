/*
 * Implements the login window and the prompt that shows it modally. The class table binds names in
 * the form file to handlers and fields. The prompt copies the login data into the controls on
 * first use, runs the window and copies the entries back when it ends with mrOk; meanwhile the
 * window points at the caller's data for the Caps Lock warning.
 */
#include "app/core/windows/S_PasswordFinestra.h"

#include "app/core/windows/U_ZelFunctionGriglie.h"
#include "app/core/U_ZelRisorseGrafiche.h"

ZEL_FORM(S_PasswordFinestra)

namespace zelvora {

using namespace zel::ui;

namespace {
const bool registrata = (RegisterWindowClass(&TFinestraPassword::Classe), true);
}  // namespace

const TWindowClass& TFinestraPassword::Classe() {
    using T = TFinestraPassword;
    static const TWindowClassOf<T> c = [] {
        TWindowClassOf<T> c("TFinestraPassword", zel::forms::S_PasswordFinestra, "TShapedForm");
        c.On("TastoGiu", &T::TastoGiu).On("BtnOkClick", &T::BtnOkClick);
        for (auto [nome, campo] : std::initializer_list<std::pair<const char*, TLabel* T::*>>{
                 {"Label1", &T::Label1}, {"Label2", &T::Label2}, {"Label3", &T::Label3},
                 {"labUserName", &T::labUserName}, {"labServer", &T::labServer}, {"LabMaiuscole", &T::LabMaiuscole}})
            c.Component(nome, campo);
        c.Component("cxServer_name", &T::cxServer_name).Component("cxPassword", &T::cxPassword)
            .Component("ricorda", &T::ricorda).Component("BtnOk", &T::BtnOk);
        return c;
    }();
    return c;
}

TFinestraPassword::TFinestraPassword(TComponent* AOwner, TZelBmp* bmp) : TShapedForm(AOwner) {
    (void)registrata;
    LoadForm(*this, Classe());
    // BtnOk is null until LoadForm has filled the fields listed in Classe(), so the button work
    // has to follow it.
    if (bmp) ZelOKBot(*BtnOk, *bmp);
    BtnOk->Disegna();
}

void TFinestraPassword::TastoGiu(Word& key, TShiftState) {
    if (Dialogo) FormKeyDown(*Dialogo);
    if (key == VK_RETURN) {
        // Clearing the key marks Enter as handled before the window closes.
        key = 0;
        BtnOkClick();
    }
}

void TFinestraPassword::Carica(const TFPassword& d) {
    labUserName->SetCaption(d.labUserName);
    labServer->SetCaption(d.labServer);
    labServer->SetVisible(!d.ServerModificabile);
    cxServer_name->SetVisible(d.ServerModificabile);
    cxServer_name->SetEnabled(d.ServerModificabile);
    cxServer_name->SetText(d.cxServer_name);
    cxPassword->SetText(d.cxPassword);
    ricorda->SetChecked(d.ricorda);
    LabMaiuscole->SetVisible(d.LabMaiuscole);
}

void TFinestraPassword::Scarica(TFPassword& d) const {
    d.cxServer_name = cxServer_name->Text();
    d.cxPassword = cxPassword->Text();
    d.ricorda = ricorda->Checked();
}

void TFinestraPassword::FormKeyDown(TFPassword& d) {
    d.FormKeyDown();
    LabMaiuscole->SetVisible(d.LabMaiuscole);
}

void TFinestraPassword::BtnOkClick() {
    // Outside a modal run there is no result to set, so the click does nothing.
    if (Modal()) SetModalResult(mrOk);
}

TPromptPassword::~TPromptPassword() {
    // The window is created without an owner, so the prompt has to free it; the pointer is still
    // null if no password was asked for.
    if (finestra_) finestra_->Free();
}

bool TPromptPassword::Chiedi(TFPassword& dialogo) {
    if (!finestra_) finestra_ = CreateForm<TFinestraPassword>(nullptr, bmp_);
    // The first time the window shows the dialog's fields; afterwards it keeps
    // what the user typed, as a dialog that stayed open would.
    if (primaVolta_) {
        finestra_->Carica(dialogo);
        primaVolta_ = false;
    }
    finestra_->Dialogo = &dialogo;
    finestra_->FormKeyDown(dialogo);
    finestra_->SetActiveControl(finestra_->cxPassword);
    const TModalResult r = finestra_->ShowModal();
    // Cleared on OK and on cancel alike, as the window outlives this call and the caller's data
    // may not.
    finestra_->Dialogo = nullptr;
    if (r != mrOk) return false;
    finestra_->Scarica(dialogo);
    return true;
}

}  // namespace zelvora
