#pragma once
// TFNotaCliente: the customer's note and whether it shows while selling; stored on close.
// The same window shows a customer's or supplier's journal note (MostraNotaSoggetto).
#include "app/core/U_ObjComuni.h"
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
    // The journal note of customer ('C') or supplier ('F') `id` over `dati`, stored on close.
    void ImpostaNotaPrimaNota(TSQLConnection& dati, char tipo, int id);
    // The customer's production note over `dati`, stored on close.
    void ImpostaNotaProduzione(TSQLConnection& dati, int ID_CLI);

    zel::ui::TCheckBox* cxVisualizza = nullptr;
    zel::ui::TMemo* cxNota = nullptr;

    void TastoGiu(zel::ui::Word& key, zel::ui::TShiftState shift);
    void FormClose(zel::ui::TCloseAction& Action);

private:
    int id_ = 0;
    TSQLConnection* datiPN_ = nullptr;  // set: the journal note
    char tipoPN_ = 0;  // 'P': the production note
};

// Shows the note of the customer (one popup, not modal) with the focus on the note.
TFNotaCliente* ApriNotaCliente(int ID_CLI);
// The journal note of a customer ('C') or supplier ('F') chosen in an entry, shown modally.
void MostraNotaSoggetto(TSQLConnection& dati, char tipo, int id);
// The production note of a customer (its own popup, not modal) with the focus on the note.
TFNotaCliente* ApriNotaProduzione(TSQLConnection& dati, int ID_CLI);

}  // namespace zelvora
