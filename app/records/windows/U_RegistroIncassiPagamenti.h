#pragma once
// TFRegistroIncassiPagamenti: the instalments of the collections or payments
// register and their exclusion.
#include <vector>

#include "app/core/windows/WindowsForms.h"
#include "app/records/U_RegistroIncassiPagamenti.h"
#include "platform/ui/FormFile.h"
#include "platform/ui/StdCtrls.h"

namespace zelvora {

class TFRegistroIncassiPagamenti : public TShapedForm {
public:
    TFRegistroIncassiPagamenti(zel::ui::TComponent* AOwner, const TAmbienteRecord& amb);
    static const zel::ui::TWindowClass& Classe();  // layout: U_RegistroIncassiPagamenti.zfm
    zel::ui::TComboBox* rgIncassiPagamenti = nullptr;
    zel::ui::TLabel* lblSoggetto = nullptr;
    zel::ui::TListBox* lbRate = nullptr;
    // The fiscal year's start ("escludi documenti anni precedenti"); today's year by default.
    zel::TDateTime InizioEsercizio;
    void TipoCambiato();
    void EscludiClick();
    void EscludiTuttoClick();
    void IncludiTuttoClick();
    void AnniPrecedentiClick();
    void TastoGiu(zel::ui::Word& Key, zel::ui::TShiftState Shift);

private:
    void Carica();
    void Escludi(const std::vector<int>& ids, bool escludi);
    TAmbienteRecord amb_;
    std::vector<TRataRegistro> rate_;
};

}  // namespace zelvora
