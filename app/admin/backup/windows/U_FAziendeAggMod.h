#pragma once
// The "Nome Azienda" dialog: a new company made from the template Az0, or a new
// name for an existing one, thin over the company rules (TFAziendeAggMod of
// U_AziendeAggMod, whose name the window class carries).
#include "app/admin/backup/U_AziendeAggMod.h"
#include "app/admin/backup/windows/U_AmbienteBackup.h"
#include "app/core/windows/U_ZelBtns.h"
#include "app/core/windows/WindowsForms.h"
#include "platform/ui/FormFile.h"
#include "platform/ui/StdCtrls.h"

namespace zelvora {

class TFinestraAziendeAggMod : public TShapedForm {
public:
    TFinestraAziendeAggMod(zel::ui::TComponent* AOwner, const TAmbienteFinestreBackup& amb);
    static const zel::ui::TWindowClass& Classe();  // layout: U_FAziendeAggMod.zfm

    // stInsert (the default): a new company; SetnAzienda then stEdit: a rename.
    void SetStato(TStato s) { regole_.SetStato(s); }
    void SetnAzienda(int n);

    void BtnOkClick();
    void BtnAnnullaClick();
    void FormKeyDown(zel::ui::Word& Key, zel::ui::TShiftState Shift);
    void FormClose(zel::ui::TCloseAction& Action);

    zel::ui::TEdit* Nome = nullptr;
    ZelBitBtn *BtnOk = nullptr, *BtnAnnulla = nullptr;

private:
    TFAziendeAggMod regole_;
};

}  // namespace zelvora
