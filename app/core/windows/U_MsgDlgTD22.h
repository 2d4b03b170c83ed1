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
    static const zel::ui::TWindowClass& Classe();  // layout: U_MsgDlgTD22.zfm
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

// Created hidden at start-up; nullptr once it was shown and closed.
extern TMsgDlgTd22* MsgDlgTd22;

}  // namespace zelvora
