#pragma once
// TFClienteAggiuntivi: every CCC_AGG row of one customer, opened by the customer
// card's "Dati aggiuntivi relazione uno a molti" button.
#include <vector>

#include "app/core/windows/WindowsForms.h"
#include "app/records/U_DatiAggiuntivi.h"
#include "platform/ui/ExtCtrls.h"
#include "platform/ui/FormFile.h"
#include "platform/ui/StdCtrls.h"

namespace zelvora {

class TFClienteAggiuntivi : public TShapedForm {
public:
    TFClienteAggiuntivi(zel::ui::TComponent* AOwner, const TAmbienteRecord& amb);
    static const zel::ui::TWindowClass& Classe();  // layout: U_ClienteAggiuntivi.zfm
    zel::ui::TListBox* lbRighe = nullptr;
    zel::ui::TScrollBox* sbCampi = nullptr;
    std::vector<zel::ui::TEdit*> Campi;  // one per user column
    // The customer (nothing happens for the one already shown).
    void SetCliente(int idCli, const std::string& rag);
    void RigaClick();
    void NuovoClick();
    void SalvaClick();
    void CancellaClick();
    void TastoGiu(zel::ui::Word& Key, zel::ui::TShiftState Shift);

private:
    void Carica();
    TAmbienteRecord amb_;
    int idCli_ = 0, riga_ = 0;
    std::vector<TColonnaAggiuntiva> colonne_;
    std::vector<TRigaAggiuntiva> righe_;
};

}  // namespace zelvora
