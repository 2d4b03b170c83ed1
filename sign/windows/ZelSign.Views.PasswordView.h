#pragma once
// The password of a protected certificate file: a masked field, "OK" and
// "Annulla". The text lives only in the field and in the answer.
#include <optional>
#include <string>

#include "platform/ui/FormFile.h"
#include "platform/ui/Forms.h"
#include "platform/ui/StdCtrls.h"

namespace ZelSign::Views {

class TPasswordView : public zel::ui::TForm {
public:
    explicit TPasswordView(zel::ui::TComponent* AOwner);
    static const zel::ui::TWindowClass& Classe();

    zel::ui::TLabel* lblPrompt = nullptr;
    zel::ui::TEdit* edtPassword = nullptr;
    zel::ui::TButton* btnOk = nullptr;
    zel::ui::TButton* btnCancel = nullptr;

    // Shows the dialog modally; the password typed, nothing when cancelled.
    static std::optional<std::string> Ask(zel::ui::TComponent* owner, const std::string& prompt);
};

}  // namespace ZelSign::Views
