#pragma once
// TFAliquoteIvaCassetto: which VAT rates are offered for items, opened by the
// VAT-rate card's drawer button.
#include <vector>

#include "app/core/windows/WindowsForms.h"
#include "app/records/U_RegolePagamentiIva.h"
#include "platform/ui/FormFile.h"
#include "platform/ui/StdCtrls.h"

namespace zelvora {

class TFAliquoteIvaCassetto : public TShapedForm {
public:
    TFAliquoteIvaCassetto(zel::ui::TComponent* AOwner, const TAmbienteRecord& amb);
    static const zel::ui::TWindowClass& Classe();  // layout: U_AliquoteIvaCassetto.zfm
    zel::ui::TListBox* lbAliquote = nullptr;
    zel::ui::TButton *btnEdit = nullptr, *btnSalva = nullptr, *btnSpunta = nullptr;
    void EditClick();
    void SalvaClick();
    void SpuntaClick();
    void PuoChiudere(bool& CanClose);
    void TastoGiu(zel::ui::Word& Key, zel::ui::TShiftState Shift);

private:
    void Mostra();
    void Stato();
    TAmbienteRecord amb_;
    std::vector<TIvaArticoli> righe_;
    bool modifica_ = false;
};

}  // namespace zelvora
