#pragma once
// The fiscal-year set-up that a company without a fiscal-year start offers when
// its settings load (a new company's first start): the start date, 1 January of
// the current year unless changed; OK stores it (the end follows twelve months
// later), "Annulla" leaves the company without one.
#include <optional>

#include "app/core/windows/WindowsForms.h"
#include "platform/core/DateTime.h"
#include "platform/ui/FormFile.h"
#include "platform/ui/StdCtrls.h"

namespace zelvora {

class TZelBmp;

class TFInizioEsercizio : public TShapedForm {
public:
    TFInizioEsercizio(zel::ui::TComponent* AOwner, TZelBmp* bmp = nullptr);
    static const zel::ui::TWindowClass& Classe();  // layout: U_InizioEsercizio.zfm

    zel::ui::TLabel* Label1 = nullptr;
    zel::ui::TLabel* Label2 = nullptr;
    zel::ui::TEdit* EdInizio = nullptr;
    ZelBitBtn* BtnOk = nullptr;
    ZelBitBtn* BtnAnnulla = nullptr;

    // OK with a readable date closes the window; another text is refused with a message.
    void BtnOkClick();
    void BtnAnnullaClick();
    // Enter is OK; Esc is "Annulla".
    void TastoGiu(zel::ui::Word& key, zel::ui::TShiftState shift);

    // The date taken by OK.
    std::optional<zel::TDateTime> Inizio;
};

// Shows the set-up modally: the start the user confirmed, or nothing.
std::optional<zel::TDateTime> ChiediInizioEsercizio(TZelBmp* bmp = nullptr);

}  // namespace zelvora
