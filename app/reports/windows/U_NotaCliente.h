#pragma once
// TFNotaCliente: the customer's note and whether it shows while selling; stored on close.
#include "app/core/windows/WindowsForms.h"
#include "platform/ui/FormFile.h"
#include "platform/ui/StdCtrls.h"

namespace zelvora {

class TFNotaCliente : public TShapedForm {
public:
    explicit TFNotaCliente(zel::ui::TComponent* AOwner);
    static const zel::ui::TWindowClass& Classe();  // layout: U_NotaCliente.zfm

    // Loads the customer's note when the key changes.
    void SetID_CLI(int id);

    zel::ui::TCheckBox* cxVisualizza = nullptr;
    zel::ui::TMemo* cxNota = nullptr;

    void TastoGiu(zel::ui::Word& key, zel::ui::TShiftState shift);
    void FormClose(zel::ui::TCloseAction& Action);

private:
    int id_ = 0;
};

// Shows the note of the customer (one popup, not modal) with the focus on the note.
TFNotaCliente* ApriNotaCliente(int ID_CLI);

}  // namespace zelvora
