#pragma once
// TFZelIntelligence: the business-intelligence export's settings (the folder the
// data are copied to), stored in Zelvora.ini when the window closes.
#include "app/core/windows/U_ZelBtns.h"
#include "app/core/windows/WindowsForms.h"
#include "platform/ui/ComCtrls.h"
#include "platform/ui/ExtCtrls.h"
#include "platform/ui/FormFile.h"
#include "platform/ui/StdCtrls.h"

namespace zelvora {

class TZelBmp;

class TFZelIntelligence : public TShapedForm {
public:
    // `fileIni`: the workstation's Zelvora.ini; `scambioDir`: the default folder.
    TFZelIntelligence(zel::ui::TComponent* AOwner, std::string fileIni, const std::string& scambioDir, TZelBmp* bmp);
    static const zel::ui::TWindowClass& Classe();  // layout: U_ZelIntelligence.zfm

    void FormShow();
    void FormClose(zel::ui::TCloseAction& Action);
    void BtnOkClick();
    void BtnAnnullaClick();

    zel::ui::TImage* Image1 = nullptr;
    zel::ui::TDateTimePicker* Ora = nullptr;
    zel::ui::TEdit *Utente = nullptr, *Password = nullptr, *cxDir = nullptr;
    ZelBitBtn *BtnOk = nullptr, *BtnAnnulla = nullptr;

private:
    std::string fileIni_;
    std::string letta_;  // the folder as it was when the window opened
};

}  // namespace zelvora
