/*
 * Declares the window that lists the records and edits one in text fields. The component pointers
 * stay null until the constructor loads the layout.
 */
#pragma once
// TFAccreditiAddebiti: the credits and debits of the sales documents (AD).
#include <vector>

#include "app/core/windows/WindowsForms.h"
#include "app/records/U_AccreditiAddebiti.h"
#include "platform/ui/FormFile.h"
#include "platform/ui/StdCtrls.h"

namespace zelvora {

class TFAccreditiAddebiti : public TShapedForm {
public:
    TFAccreditiAddebiti(zel::ui::TComponent* AOwner, const TAmbienteRecord& amb);
    static const zel::ui::TWindowClass& Classe();  // layout: U_AccreditiAddebiti.zfm
    zel::ui::TListBox* lbRighe = nullptr;
    zel::ui::TEdit *DES = nullptr, *PER = nullptr, *CCO = nullptr, *PR = nullptr, *TIPO_RITENUTA = nullptr,
                   *COD_TC = nullptr;
    zel::ui::TLabel* lblSottoconto = nullptr;
    void RigaClick();
    void NuovoClick();
    void SalvaClick();
    void CancellaClick();
    void TastoGiu(zel::ui::Word& Key, zel::ui::TShiftState Shift);

private:
    void Rinfresca();
    TAmbienteRecord amb_;
    // Same order as the lines of lbRighe; refill both together.
    std::vector<TAccreditoAddebito> righe_;
    // The record behind the fields; CancellaClick ignores it while its ID_AD is below 1.
    TAccreditoAddebito corrente_;
};

}  // namespace zelvora
