#pragma once
// TFContrattiGestione: assigns a contract to, or removes it from, the ticked
// journal entries of a VAT register, in one transaction.
#include <set>
#include <vector>

#include "app/core/windows/WindowsForms.h"
#include "app/records/U_ObjContratti.h"
#include "platform/ui/FormFile.h"
#include "platform/ui/StdCtrls.h"

namespace zelvora {

class TFContrattiGestione : public TShapedForm {
public:
    TFContrattiGestione(zel::ui::TComponent* AOwner, const TAmbienteRecord& amb);
    static const zel::ui::TWindowClass& Classe();  // layout: U_ContrattiGestione.zfm
    zel::ui::TComboBox *cxTSOGG = nullptr, *cxContratti = nullptr, *cbContratto = nullptr;
    zel::ui::TListBox* lbRegistrazioni = nullptr;
    zel::ui::TButton* btnAzione = nullptr;
    void FiltroCambiato();
    void ContrattoCambiato();
    void ScegliClick();
    void AzioneClick();
    void TastoGiu(zel::ui::Word& Key, zel::ui::TShiftState Shift);

private:
    void Carica();
    int ContrattoScelto() const;
    TAmbienteRecord amb_;
    std::vector<int> contratti_;  // keys of cbContratto's items (0: none)
    std::vector<TRegistrazioneContratto> righe_;
    std::set<int> scelti_;
};

}  // namespace zelvora
