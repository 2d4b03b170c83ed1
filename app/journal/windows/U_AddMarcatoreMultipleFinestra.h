#pragma once
// TFAddMarcatoreMultiple ("Aggiungi marcatore"): new markers for one automatism,
// named after their kind with the next free suffix.
#include "app/core/windows/WindowsForms.h"
#include "app/records/U_Tipi_Per_Rec.h"
#include "platform/ui/ExtCtrls.h"
#include "platform/ui/FormFile.h"
#include "platform/ui/StdCtrls.h"

namespace zelvora {

class TFAddMarcatoreMultiple : public TShapedForm {
public:
    TFAddMarcatoreMultiple(zel::ui::TComponent* AOwner, const TAmbienteRecord& amb);
    static const zel::ui::TWindowClass& Classe();  // layout: U_AddMarcatoreMultiple.zfm

    zel::ui::TRadioGroup* cxRadioGroup1 = nullptr;
    zel::ui::TLabel *lbl1 = nullptr, *lbl2 = nullptr, *lbl3 = nullptr, *lbl4 = nullptr;
    zel::ui::TEdit *ed1 = nullptr, *ed2 = nullptr, *ed3 = nullptr, *ed4 = nullptr;
    ZelBitBtn *btnSalva = nullptr, *btnAnnulla = nullptr;

    void SetID_CAUS_W(int id) { FID_CAUS_W = id; }
    // The kind chosen (1 to 6).
    int Tipo() const { return FMyMrk; }

    void cxRadioGroup1PropertiesEditValueChanged();
    void btnSalvaClick();
    void btnAnnullaClick();
    void FormKeyDown(zel::ui::Word& Key, zel::ui::TShiftState Shift);
    void FormCloseQuery(bool& CanClose);
    void FormClose(zel::ui::TCloseAction& Action);

private:
    TAmbienteRecord amb_;
    int FID_CAUS_W = 0, FMyMrk = 1;
};

}  // namespace zelvora
