#pragma once
// TFGrigliaAnagrafica: "Tabella clienti" / "Tabella fornitori", opened by the
// table button of their card; "<<<" shows the chosen row in the card.
#include <functional>
#include <vector>

#include "app/core/windows/WindowsForms.h"
#include "app/records/U_LatoCliente.h"
#include "platform/ui/FormFile.h"
#include "platform/ui/StdCtrls.h"

namespace zelvora {

class TFGrigliaAnagrafica : public TShapedForm {
public:
    // `mostra` shows a key in the card.
    TFGrigliaAnagrafica(zel::ui::TComponent* AOwner, const TAmbienteRecord& amb, bool fornitori,
                        std::function<void(int)> mostra);
    static const zel::ui::TWindowClass& Classe();  // layout: U_GrigliaAnagrafica.zfm
    zel::ui::TEdit* edFiltro = nullptr;
    zel::ui::TCheckBox* cxCk = nullptr;
    zel::ui::TListBox* lbRighe = nullptr;
    void FiltroCambiato();
    void TrovaClick();
    void TastoGiu(zel::ui::Word& Key, zel::ui::TShiftState Shift);

private:
    TAmbienteRecord amb_;
    bool fornitori_;
    std::function<void(int)> mostra_;
    std::vector<TRigaTabellaAnagrafica> righe_;
};

}  // namespace zelvora
