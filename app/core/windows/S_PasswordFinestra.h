#pragma once
// The database login window: user name, server, the masked password, the Caps
// Lock warning, "Ricorda la password per i prossimi accessi" and OK (or Enter).
// It is the IPasswordPrompt of the login logic TFPassword: each request shows the
// window until OK or closing; the window keeps what was typed between attempts.
#include <string>

#include "app/core/S_Password.h"
#include "app/core/windows/WindowsForms.h"
#include "platform/ui/FormFile.h"
#include "platform/ui/StdCtrls.h"

namespace zelvora {

class TZelBmp;

class TFinestraPassword : public TShapedForm {
public:
    TFinestraPassword(zel::ui::TComponent* AOwner, TZelBmp* bmp = nullptr);
    static const zel::ui::TWindowClass& Classe();  // layout: S_PasswordFinestra.zfm

    zel::ui::TLabel* Label1 = nullptr;  // "Nome utente"
    zel::ui::TLabel* Label2 = nullptr;  // "Nome server"
    zel::ui::TLabel* Label3 = nullptr;  // "Password"
    zel::ui::TLabel* labUserName = nullptr;
    zel::ui::TLabel* labServer = nullptr;
    zel::ui::TEdit* cxServer_name = nullptr;
    zel::ui::TEdit* cxPassword = nullptr;
    zel::ui::TLabel* LabMaiuscole = nullptr;
    zel::ui::TCheckBox* ricorda = nullptr;
    ZelBitBtn* BtnOk = nullptr;

    // Shows the fields of `dialogo` (and takes them back after OK).
    void Carica(const TFPassword& dialogo);
    void Scarica(TFPassword& dialogo) const;
    void BtnOkClick();
    // Refreshes the Caps Lock warning from `dialogo`.
    void FormKeyDown(TFPassword& dialogo);
    // Keys of the window: the Caps Lock warning follows, Enter is OK.
    void TastoGiu(zel::ui::Word& key, zel::ui::TShiftState shift);

    TFPassword* Dialogo = nullptr;  // while shown
};

// The prompt of the login: one window for the whole login, freed with the prompt.
class TPromptPassword : public IPasswordPrompt {
public:
    explicit TPromptPassword(TZelBmp* bmp = nullptr) : bmp_(bmp) {}
    ~TPromptPassword() override;
    bool Chiedi(TFPassword& dialogo) override;
    TFinestraPassword* Finestra() const { return finestra_; }

private:
    TZelBmp* bmp_;
    TFinestraPassword* finestra_ = nullptr;
    bool primaVolta_ = true;
};

}  // namespace zelvora
