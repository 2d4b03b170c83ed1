#pragma once
// TFEtichetteCarico: the labels of a goods receipt. One line per received row
// with its number of labels (the quantity, rounded), changed by the user; "OK"
// fills the label table and opens the label print window.
#include <vector>

#include "app/core/windows/U_ZelBtns.h"
#include "app/core/windows/WindowsForms.h"
#include "app/stock/U_CaricoMerci.h"
#include "app/stock/windows/U_AmbienteMagazzino.h"
#include "platform/ui/FormFile.h"
#include "platform/ui/StdCtrls.h"

namespace zelvora {

class TFEtichetteCarico : public TShapedForm {
public:
    TFEtichetteCarico(zel::ui::TComponent* AOwner, const TAmbienteMagazzino& amb);
    static const zel::ui::TWindowClass& Classe();  // layout: U_FEtichetteCarico.zfm

    zel::ui::TListBox* ListaRighe = nullptr;
    zel::ui::TEdit* NE = nullptr;
    ZelBitBtn *BtnOk = nullptr, *BtnAnnulla = nullptr;

    void Prepara(std::vector<TEtichetta> righe);
    const std::vector<TEtichetta>& Righe() const { return righe_; }
    void RigaClick();
    void NEExit();
    void OkClick();
    void AnnullaClick();

private:
    void Elenca();
    TAmbienteMagazzino amb_;
    std::vector<TEtichetta> righe_;
    std::vector<std::string> descrizioni_;
};

}  // namespace zelvora
