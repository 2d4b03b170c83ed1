#pragma once
// TFAlberoPrimaNota ("Albero PrimaNota -Finestra di prova in beta-"): the journal
// entries as a tree, collections and payments under the entry they settle, with
// the repair of those links ("Sistema Riferimenti").
#include "app/core/windows/WindowsForms.h"
#include "app/journal/U_AlberoPrimaNota.h"
#include "platform/ui/DBCtrls.h"
#include "platform/ui/FormFile.h"
#include "platform/ui/StdCtrls.h"

namespace zelvora {

class TFAlberoPrimaNota : public TShapedForm {
public:
    TFAlberoPrimaNota(zel::ui::TComponent* AOwner, const TAmbienteRecord& amb);
    static const zel::ui::TWindowClass& Classe();  // layout: U_AlberoPrimaNota.zfm

    zel::ui::TTreeList* Albero = nullptr;

    // The tree read again from the entries.
    void Carica();
    void cxSistemaClick();
    void FormClose(zel::ui::TCloseAction& Action);

private:
    TAmbienteRecord amb_;
};

}  // namespace zelvora
