#pragma once
// TFSpese: the expenses and discounts of payment terms and the web payment text,
// opened by the payment-term card's drawer button.
#include <vector>

#include "app/core/windows/WindowsForms.h"
#include "app/records/recPAGAMEN.h"
#include "platform/ui/FormFile.h"
#include "platform/ui/StdCtrls.h"

namespace zelvora {

class TFSpese : public TShapedForm {
public:
    TFSpese(zel::ui::TComponent* AOwner, const TAmbienteRecord& amb);
    static const zel::ui::TWindowClass& Classe();  // layout: U_Spese.zfm
    zel::ui::TListBox* lbSpese = nullptr;
    zel::ui::TEdit *SPESE = nullptr, *IMP_SPESE = nullptr, *PERC_SPES_PAG = nullptr;
    zel::ui::TComboBox* SPE_SCO = nullptr;
    zel::ui::TMemo* TAG = nullptr;
    void SpesaClick();
    void ImportoCambiato();
    void PercentualeCambiata();
    void SalvaClick();
    void CancellaClick();
    void SalvaTagClick();
    void TastoGiu(zel::ui::Word& Key, zel::ui::TShiftState Shift);

private:
    void Rinfresca();
    TAmbienteRecord amb_;
    std::vector<TSpesa> spese_;
    int corrente_ = -1;
    bool cambio_ = false;  // the two amount boxes clear each other once
};

}  // namespace zelvora
