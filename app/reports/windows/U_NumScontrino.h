#pragma once
// TFNumScontrino: the till receipt's number and date carried into an electronic invoice.
#include <optional>
#include <string>

#include "app/core/windows/WindowsForms.h"
#include "platform/core/DateTime.h"
#include "platform/ui/FormFile.h"
#include "platform/ui/StdCtrls.h"

namespace zelvora {

class TFNumScontrino : public TShapedForm {
public:
    explicit TFNumScontrino(zel::ui::TComponent* AOwner);
    static const zel::ui::TWindowClass& Classe();  // layout: U_NumScontrino.zfm

    zel::ui::TEdit *cxNumero = nullptr, *cxData = nullptr;
    zel::ui::TButton* BtnOk = nullptr;

    std::string Numero() const;                  // trimmed
    std::string DataDb() const;                  // "yyyy-mm-dd", "" when not a date
    void TastoGiu(zel::ui::Word& key, zel::ui::TShiftState shift);
};

struct TScontrino {
    std::string Numero, Data;  // Data as "yyyy-mm-dd"
};
// Asks for the receipt (modal); the answer as the invoice builder stores it.
TScontrino ChiediScontrino();

}  // namespace zelvora
