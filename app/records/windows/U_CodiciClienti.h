#pragma once
// TFCodiciClienti: the customer code ranges, opened by the customer card's
// "Codice EAN cliente" button.
#include <vector>

#include "app/core/windows/WindowsForms.h"
#include "app/records/U_DatiAggiuntivi.h"
#include "platform/ui/FormFile.h"
#include "platform/ui/StdCtrls.h"

namespace zelvora {

class TFCodiciClienti : public TShapedForm {
public:
    TFCodiciClienti(zel::ui::TComponent* AOwner, const TAmbienteRecord& amb);
    static const zel::ui::TWindowClass& Classe();  // layout: U_CodiciClienti.zfm
    zel::ui::TListBox* lbIntervalli = nullptr;
    zel::ui::TEdit *edDescrizione = nullptr, *edParteFissa = nullptr, *edDa = nullptr, *edA = nullptr;
    zel::ui::TLabel* lblTotale = nullptr;
    void IntervalloClick();
    void NumeroCambiato();
    void NuovoClick();
    void SalvaClick();
    void CancellaClick();
    void TastoGiu(zel::ui::Word& Key, zel::ui::TShiftState Shift);

private:
    void Rinfresca();
    TAmbienteRecord amb_;
    std::vector<TIntervalloCodici> righe_;
    TIntervalloCodici corrente_;
};

}  // namespace zelvora
