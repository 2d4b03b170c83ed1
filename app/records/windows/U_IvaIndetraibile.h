#pragma once
// TFIvaIndetraibile: moves the non-deductible VAT of a purchase entry onto the
// entry's cost accounts (the journal-entry form hands over its lines and the
// non-deductible total; "OK" changes the lines, anything else leaves them).
#include <vector>

#include "app/core/windows/WindowsForms.h"
#include "app/records/U_RegolePagamentiIva.h"
#include "platform/ui/FormFile.h"
#include "platform/ui/StdCtrls.h"

namespace zelvora {

class TFIvaIndetraibile : public TShapedForm {
public:
    explicit TFIvaIndetraibile(zel::ui::TComponent* AOwner);
    static const zel::ui::TWindowClass& Classe();  // layout: U_IvaIndetraibile.zfm
    zel::ui::TListBox *lbCosti = nullptr, *lbProposta = nullptr;
    zel::ui::TButton* BtnOk = nullptr;

    // Shows the window modally when the entry has costs to take the VAT; true when
    // the lines were changed ("OK").
    bool Imposta(std::vector<TRigaIndetraibile>& righe, zel::Currency ivaIndet);
    void IncludiClick();
    void AvantiClick();
    void OkClick();
    void AnnullaClick();

private:
    void MostraCosti();
    std::vector<TRigaIndetraibile>* righe_ = nullptr;
    zel::Currency iva_;
    std::vector<std::size_t> candidati_;
    std::vector<bool> inclusi_;
    std::vector<TRigaIndetraibile> proposta_;
};

}  // namespace zelvora
