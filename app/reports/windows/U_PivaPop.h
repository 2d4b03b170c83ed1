#pragma once
// TFPivaPop: asks for a customer's missing VAT number or fiscal code.
#include "app/core/windows/WindowsForms.h"
#include "platform/ui/FormFile.h"
#include "platform/ui/StdCtrls.h"

namespace zelvora {

class TFPivaPop : public TShapedForm {
public:
    explicit TFPivaPop(zel::ui::TComponent* AOwner);
    static const zel::ui::TWindowClass& Classe();  // layout: U_PivaPop.zfm

    void SetID_CLI(int id);

    zel::ui::TEdit *cxRag = nullptr, *cxPiva = nullptr, *cxCfis = nullptr;
    zel::ui::TButton *BtnVerifica = nullptr, *BtnOk = nullptr, *BtnAnnulla = nullptr;

    void VerificaClick();
    void OkClick();
    void AnnullaClick();
    void TastoGiu(zel::ui::Word& key, zel::ui::TShiftState shift);

private:
    int id_ = 0;
};

// The popup for EsistePiva: shown modally for the customer.
void ApriPivaPop(int ID_CLI);

}  // namespace zelvora
