#pragma once
// TFAttesa: the wait window of long operations, "Attendere prego" over a bar
// that moves every 100 ms; created once through the window registry ("TFAttesa"),
// shown, and closed by the operation when it is done.
#include "app/core/windows/WindowsForms.h"
#include "platform/ui/ComCtrls.h"
#include "platform/ui/ExtCtrls.h"
#include "platform/ui/FormFile.h"
#include "platform/ui/StdCtrls.h"

namespace zelvora {

class TFAttesa : public TShapedForm {
public:
    explicit TFAttesa(zel::ui::TComponent* AOwner);
    static const zel::ui::TWindowClass& Classe();  // layout: U_Attesa.zfm

    void TTimer();
    void FormClose(zel::ui::TCloseAction& Action);

    zel::ui::TProgressBar* cxBar = nullptr;
    zel::ui::TLabel* Cornicetta = nullptr;
    zel::ui::TTimer* T = nullptr;
    int N = 0;  // ticks so far
};

}  // namespace zelvora
