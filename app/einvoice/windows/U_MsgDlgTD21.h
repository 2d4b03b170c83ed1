#pragma once
// The dialog that asks for the extra data of a TD21 document before its e-invoice
// is built: the kind of the other management data (F24 when paid with an F24 form)
// and the number of the supplier's invoice it refers to.
#include <optional>

#include "app/core/windows/U_Messaggi.h"
#include "app/einvoice/S_FatturaPA.h"
#include "platform/ui/StdCtrls.h"

namespace zelvora {

class TMsgDlgTd21 : public TShapedForm {
public:
    explicit TMsgDlgTd21(zel::ui::TComponent* AOwner);
    ~TMsgDlgTd21() override;
    static const zel::ui::TWindowClass& Classe();  // layout: U_MsgDlgTD21.zfm
    zel::ui::TLabel* Testo = nullptr;
    zel::ui::TLabel* Label1 = nullptr;
    zel::ui::TLabel* Label2 = nullptr;
    zel::ui::TEdit* Edit1 = nullptr;
    zel::ui::TEdit* Edit2 = nullptr;
    ZelBitBtn* Ok = nullptr;
    ZelBitBtn* No = nullptr;
    void OKClick();
    void NOClick();
    void TastoGiu(zel::ui::Word& key, zel::ui::TShiftState shift);
    void FormClose(zel::ui::TCloseAction& Action);
};

// Created on demand; nullptr once it was shown and closed.
extern TMsgDlgTd21* MsgDlgTd21;

// Shows the dialog modally (creating it when needed) and answers its texts, or
// nothing when the user chose "Annulla": the builders' TD21 question.
std::optional<TDatiTD21> ChiediDatiTD21(zel::ui::TComponent* owner);

}  // namespace zelvora
