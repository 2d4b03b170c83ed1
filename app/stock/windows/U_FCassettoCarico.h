#pragma once
// TFCassettoCarico: the goods receipt's preferences ("Preferenze carico"): the
// automatic price-list update and the default row quantity, both company
// settings written at once.
#include "app/core/windows/U_ApriFinestre.h"
#include "app/core/windows/WindowsForms.h"
#include "app/stock/windows/U_AmbienteMagazzino.h"
#include "platform/ui/FormFile.h"
#include "platform/ui/StdCtrls.h"

namespace zelvora {

class TFCassettoCarico : public TShapedForm {
public:
    TFCassettoCarico(zel::ui::TComponent* AOwner, const TAmbienteMagazzino& amb);
    static const zel::ui::TWindowClass& Classe();  // layout: U_FCassettoCarico.zfm

    zel::ui::TCheckBox* Automatico = nullptr;
    zel::ui::TEdit* QuantitaDefault = nullptr;

    void AutomaticoClick();
    void QuantitaExit();
    // The user's own fields of the receipts and of their rows.
    void CampiTestataClick() { ApriCampiAggiuntivi("CARICO"); }
    void CampiDettaglioClick() { ApriCampiAggiuntivi("CARICO_DET"); }

private:
    TAmbienteMagazzino amb_;
    bool carica_ = true;
};

}  // namespace zelvora
