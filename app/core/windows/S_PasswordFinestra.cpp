#include "app/core/windows/S_PasswordFinestra.h"

#include "app/core/windows/U_ZelFunctionGriglie.h"
#include "app/core/U_ZelRisorseGrafiche.h"

namespace zelvora {

using namespace zel::ui;

TFinestraPassword::TFinestraPassword(TComponent* AOwner, TZelBmp* bmp) : TShapedForm(AOwner) {
    SetName("FPassword");
    SetCaption("Password");
    SetBorderStyle(TFormBorderStyle::bsSingle);
    SetBorderIcons(biSystemMenu);
    SetPosition(poDesktopCenter);
    SetBounds(0, 0, 360, 230);
    SetKeyPreview(true);

    auto etichetta = [this](const char* nome, const char* testo, int left, int top) {
        auto* l = new TLabel(this);
        l->SetName(nome);
        l->SetParent(this);
        l->SetBounds(left, top, 120, 13);
        l->SetCaption(testo);
        return l;
    };
    Label1 = etichetta("Label1", "Nome utente", 16, 40);
    Label2 = etichetta("Label2", "Nome server", 16, 68);
    Label3 = etichetta("Label3", "Password", 16, 96);
    labUserName = etichetta("labUserName", "", 120, 40);
    labServer = etichetta("labServer", "", 120, 68);

    cxServer_name = new TEdit(this);
    cxServer_name->SetName("cxServer_name");
    cxServer_name->SetParent(this);
    cxServer_name->SetBounds(120, 64, 220, 21);
    cxServer_name->SetVisible(false);
    cxServer_name->SetEnabled(false);

    cxPassword = new TEdit(this);
    cxPassword->SetName("cxPassword");
    cxPassword->SetParent(this);
    cxPassword->SetBounds(120, 92, 220, 21);
    cxPassword->SetPasswordChar(U'*');
    Label3->SetFocusControl(cxPassword);

    LabMaiuscole = etichetta("LabMaiuscole", "tasto Bloc Maiusc attivo !", 120, 118);
    LabMaiuscole->SetColor(clRed);
    LabMaiuscole->SetTransparent(false);
    LabMaiuscole->SetVisible(false);

    ricorda = new TCheckBox(this);
    ricorda->SetName("ricorda");
    ricorda->SetParent(this);
    ricorda->SetCaption("Ricorda la password per i prossimi accessi");
    ricorda->SetBounds(16, 140, 324, 17);

    BtnOk = new ZelBitBtn(this);
    BtnOk->SetName("BtnOk");
    BtnOk->SetParent(this);
    BtnOk->SetCaption("OK");
    BtnOk->SetBounds(128, 192, 104, 25);
    if (bmp) ZelOKBot(*BtnOk, *bmp);
    BtnOk->Disegna();
    BtnOk->OnClick = [this](TObject*) { BtnOkClick(); };

    OnKeyDown = [this](TObject*, Word& key, TShiftState) {
        if (Dialogo) FormKeyDown(*Dialogo);
        if (key == VK_RETURN) {
            key = 0;
            BtnOkClick();
        }
    };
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
    if (Modal()) SetModalResult(mrOk);
}

TPromptPassword::~TPromptPassword() {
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
    finestra_->Dialogo = nullptr;
    if (r != mrOk) return false;
    finestra_->Scarica(dialogo);
    return true;
}

}  // namespace zelvora
