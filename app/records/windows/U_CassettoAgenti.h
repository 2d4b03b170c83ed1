#pragma once
// TFCassettoAgenti: the agent network, opened by the agent card's drawer button.
#include <vector>

#include "app/core/windows/WindowsForms.h"
#include "app/records/U_Provvigioni.h"
#include "platform/ui/FormFile.h"
#include "platform/ui/StdCtrls.h"

namespace zelvora {

class TFCassettoAgenti : public TShapedForm {
public:
    TFCassettoAgenti(zel::ui::TComponent* AOwner, const TAmbienteRecord& amb);
    static const zel::ui::TWindowClass& Classe();  // layout: U_CassettoAgenti.zfm
    zel::ui::TListBox* lbRete = nullptr;
    zel::ui::TComboBox* cbAgente = nullptr;
    zel::ui::TEdit* edProvv = nullptr;
    void NodoClick();
    void PadreClick();   // a new root node
    void FiglioClick();  // a new node under the chosen one
    void SalvaClick();
    void CancellaClick();
    void TastoGiu(zel::ui::Word& Key, zel::ui::TShiftState Shift);

private:
    void Carica();
    TAmbienteRecord amb_;
    std::vector<TNodoRete> rete_;
    std::vector<std::pair<int, std::string>> agenti_;
    TNodoRete corrente_;
};

}  // namespace zelvora
