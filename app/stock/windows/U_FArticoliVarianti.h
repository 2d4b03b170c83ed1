#pragma once
// TFArticoliVarianti: every parent item with its live children as a tree; "<<<"
// (or Enter) shows a node's item (a child's parent) on the open item card;
// "Manutenzione varianti articoli" asks, then runs the variant repair in one
// transaction and reloads the tree.
#include <map>

#include "app/core/windows/U_ZelBtns.h"
#include "app/core/windows/WindowsForms.h"
#include "app/stock/windows/U_AmbienteMagazzino.h"
#include "platform/ui/DBCtrls.h"
#include "platform/ui/FormFile.h"

namespace zelvora {

class TFArticoliVarianti : public TShapedForm {
public:
    TFArticoliVarianti(zel::ui::TComponent* AOwner, const TAmbienteMagazzino& amb);
    static const zel::ui::TWindowClass& Classe();  // layout: U_FArticoliVarianti.zfm

    zel::ui::TTreeList* cxTree = nullptr;
    ZelBitBtn *cxVai = nullptr, *cxManutenzione = nullptr;

    void FormClose(zel::ui::TCloseAction& Action);
    void cxTreeKeyDown(zel::ui::Word& Key, zel::ui::TShiftState Shift);
    void cxVaiClick();
    void cxManutenzioneClick();
    void Carica();

private:
    void ApriArticolo();
    TAmbienteMagazzino amb_;
    std::map<int, int> padreDi_;  // node key -> its ID_PADRE
};

}  // namespace zelvora
