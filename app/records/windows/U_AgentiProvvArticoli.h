#pragma once
// TFAgentiProvvArticoli: an agent's own commissions on items, opened by the
// agent card's table button.
#include <vector>

#include "app/core/windows/WindowsForms.h"
#include "app/records/U_Provvigioni.h"
#include "platform/ui/FormFile.h"
#include "platform/ui/StdCtrls.h"

namespace zelvora {

class TFAgentiProvvArticoli : public TShapedForm {
public:
    TFAgentiProvvArticoli(zel::ui::TComponent* AOwner, const TAmbienteRecord& amb);
    static const zel::ui::TWindowClass& Classe();  // layout: U_AgentiProvvArticoli.zfm
    zel::ui::TLabel* lblAgente = nullptr;
    zel::ui::TListBox* lbArticoli = nullptr;
    zel::ui::TEdit* edProvv = nullptr;
    void ImpostaAgente(int idAge, const std::string& nome);
    void RigaClick();
    void SalvaClick();
    void CancellaClick();
    void TuttiClick();
    void VendutiClick();
    void CancellaTuttiClick();
    void TastoGiu(zel::ui::Word& Key, zel::ui::TShiftState Shift);

private:
    void Carica();
    TAmbienteRecord amb_;
    int idAge_ = 0;
    std::vector<TProvvArticolo> righe_;
};

}  // namespace zelvora
