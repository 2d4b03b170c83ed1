#pragma once
// TFTest ("ZelFinestra"): the developer's test window, a numeric keypad whose keys
// append to a large display ("Cancel" empties it, "Enter" does nothing).
#include "app/core/windows/WindowsForms.h"
#include "platform/ui/FormFile.h"
#include "platform/ui/StdCtrls.h"

namespace zelvora {

class TFTest : public TShapedForm {
public:
    explicit TFTest(zel::ui::TComponent* AOwner);
    static const zel::ui::TWindowClass& Classe();  // layout: U_Test.zfm

    void TastoClick(zel::ui::TObject* Sender);
    void TastoCancelClick();
    void FormClose(zel::ui::TCloseAction& Action);

    zel::ui::TLabel* Display = nullptr;
};

}  // namespace zelvora
