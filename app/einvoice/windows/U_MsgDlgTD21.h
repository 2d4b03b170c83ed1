#pragma once
// The dialog that asks for the extra data of a TD21 document before its e-invoice
// is built (the TD22 dialog's fields, its own text).
#include <optional>

#include "app/core/windows/U_MsgDlgTD22.h"
#include "app/einvoice/S_FatturaPA.h"

namespace zelvora {

class TMsgDlgTd21 : public TMsgDlgDatiTD {
public:
    explicit TMsgDlgTd21(zel::ui::TComponent* AOwner);
    ~TMsgDlgTd21() override;
    static const zel::ui::TWindowClass& Classe();  // layout: U_MsgDlgTD21.zfm
};

// Created on demand; nullptr once it was shown and closed.
extern TMsgDlgTd21* MsgDlgTd21;

// Shows the dialog modally (creating it when needed) and answers its texts, or
// nothing when the user chose "Annulla": the builders' TD21 question.
std::optional<TDatiTD21> ChiediDatiTD21(zel::ui::TComponent* owner);

}  // namespace zelvora
