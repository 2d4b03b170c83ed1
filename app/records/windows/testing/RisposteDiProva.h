#pragma once
// The user at the modal windows of a window test: the program's message boxes
// are answered with their first button and their texts kept; any other modal
// form runs `passo` (when set) and is cancelled unless it closed itself.
#include <functional>
#include <string>
#include <vector>

#include "app/core/windows/U_Messaggi.h"
#include "platform/ui/Forms.h"

namespace zelvora::test {

class TRisposteDiProva : public zel::ui::IModalRunner {
public:
    std::vector<std::string> testi;
    std::function<void(zel::ui::TForm&)> passo;
    void RunModal(zel::ui::TForm& form) override {
        if (auto* d = dynamic_cast<TMsgDlg*>(&form)) {
            testi.push_back(d->Msg->Caption());
            d->Ok->Click();
            return;
        }
        if (passo) passo(form);
        if (form.ModalResult() == zel::ui::mrNone) form.SetModalResult(zel::ui::mrCancel);
    }
    void EndModal(zel::ui::TForm&) override {}
};

}  // namespace zelvora::test
