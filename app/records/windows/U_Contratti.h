#pragma once
// TFContratti: the contracts of one customer or supplier with the contract being
// edited, opened from their cards' utility through apriContratti (one window,
// shown without waiting, freed when closed).
#include <vector>

#include "app/core/windows/U_ZelFunctionApri.h"
#include "app/core/windows/WindowsForms.h"
#include "app/records/U_ObjContratti.h"
#include "platform/ui/FormFile.h"
#include "platform/ui/StdCtrls.h"

namespace zelvora {

class TFContratti : public TShapedForm, public IFinestraContratti {
public:
    TFContratti(zel::ui::TComponent* AOwner, const TAmbienteRecord& amb);
    static const zel::ui::TWindowClass& Classe();  // layout: U_Contratti.zfm
    zel::ui::TLabel* lblSoggetto = nullptr;
    zel::ui::TEdit *edSoggetto = nullptr, *CONTRATTO = nullptr, *DATA = nullptr, *NUMERO = nullptr;
    zel::ui::TCheckBox* TERMINATO = nullptr;
    zel::ui::TMemo* NOTE = nullptr;
    zel::ui::TListBox* lbContratti = nullptr;

    // The subject: a customer (idCli > 0) or a supplier, with its name.
    void SetSoggetto(int idCli, int idFor, const std::string& nome);
    // The subject by key, its name read (nothing when it is already the subject).
    void SetID_CLI(int id) override;
    void SetID_FOR(int id) override;
    void FormClose(zel::ui::TCloseAction& Action);
    void ContrattoClick();
    void NuovoClick();
    void SalvaClick();
    void CancellaClick();
    void TastoGiu(zel::ui::Word& Key, zel::ui::TShiftState Shift);

private:
    void Rinfresca();
    TAmbienteRecord amb_;
    int idCli_ = 0, idFor_ = 0;
    std::string nome_;
    std::vector<TContratto> contratti_;
    TContratto corrente_;
};

}  // namespace zelvora
