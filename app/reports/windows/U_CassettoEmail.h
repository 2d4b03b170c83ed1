/*
 * Declares a form with two states: modifica_ turns true in ModificaClick and false again in
 * SalvaClick, and PuoChiudere reads it to hold the window open.
 */
#pragma once
// TFCassettoEmail: whether the company logs its sent mail, and this workstation's
// sender account.
#include <vector>

#include "app/core/U_ZelFunctionBase.h"
#include "app/core/windows/WindowsForms.h"
#include "platform/ui/FormFile.h"
#include "platform/ui/StdCtrls.h"

namespace zelvora {

class TFCassettoEmail : public TShapedForm {
public:
    explicit TFCassettoEmail(zel::ui::TComponent* AOwner);
    static const zel::ui::TWindowClass& Classe();  // layout: U_CassettoEmail.zfm

    zel::ui::TCheckBox* cxSalva = nullptr;
    zel::ui::TComboBox* cxPredefinita = nullptr;
    zel::ui::TButton *BtnModifica = nullptr, *BtnSalva = nullptr;
    bool InModifica() const { return modifica_; }

    void ModificaClick();
    void SalvaClick();
    void TastoGiu(zel::ui::Word& key, zel::ui::TShiftState shift);
    void PuoChiudere(bool& CanClose);
    void FormClose(zel::ui::TCloseAction& Action);

private:
    void Stato(bool modifica);
    // Same order as the lines of cxPredefinita, whose item index picks the account here.
    std::vector<TVoce> conti_;
    // Changed only through Stato, which keeps the controls in step.
    bool modifica_ = false;
};

}  // namespace zelvora
