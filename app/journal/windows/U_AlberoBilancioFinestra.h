#pragma once
// TFAlberoBilancio ("Albero bilancio"): the trial balance of the fiscal year as a
// tree of account-code prefixes as it stands at opening; ">>>" on an account opens
// its account card over the fiscal year.
#include "app/core/windows/WindowsForms.h"
#include "app/journal/U_AlberoBilancio.h"
#include "platform/ui/DBCtrls.h"
#include "platform/ui/FormFile.h"
#include "platform/ui/StdCtrls.h"

namespace zelvora {

class TFAlberoBilancio : public TShapedForm {
public:
    TFAlberoBilancio(zel::ui::TComponent* AOwner, const TAmbienteRecord& amb, zel::TDateTime inizio,
                     zel::TDateTime fine);
    static const zel::ui::TWindowClass& Classe();  // layout: U_AlberoBilancio.zfm

    zel::ui::TEdit *Da = nullptr, *Al = nullptr;
    zel::ui::TTreeList* ALBERO = nullptr;
    zel::ui::TLabel *TotDare = nullptr, *TotAvere = nullptr, *TotSaldo = nullptr;
    // The rows behind the tree, in its order.
    std::vector<TRigaAlberoBilancio> Righe;

    // The account card of the focused account (codes of more than 5 characters).
    void SchedaContabilePropertiesButtonClick();
    void FormKeyDown(zel::ui::Word& Key, zel::ui::TShiftState Shift);
    void FormClose(zel::ui::TCloseAction& Action);

private:
    void Carica(zel::TDateTime inizio, zel::TDateTime fine);
    TAmbienteRecord amb_;
};

}  // namespace zelvora
