#pragma once
// The dialog that asks for the extra data of a TD22 document: the kind of the
// other management data (F24 when paid with an F24 form) and the number of the
// supplier's invoice it refers to.
#include "app/core/windows/U_Messaggi.h"
#include "platform/ui/StdCtrls.h"

namespace zelvora {

class TMsgDlgTd22 : public TShapedForm {
public:
    explicit TMsgDlgTd22(zel::ui::TComponent* AOwner);
    ~TMsgDlgTd22() override;
    zel::ui::TLabel* Testo;
    zel::ui::TLabel* Label1;
    zel::ui::TLabel* Label2;
    zel::ui::TEdit* Edit1;
    zel::ui::TEdit* Edit2;
    ZelBitBtn* Ok;
    ZelBitBtn* No;
    void OKClick();
    void NOClick();
};

// Created hidden at start-up; nullptr once it was shown and closed.
extern TMsgDlgTd22* MsgDlgTd22;

}  // namespace zelvora
