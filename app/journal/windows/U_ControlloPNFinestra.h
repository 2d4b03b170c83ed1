#pragma once
// TFControlloPN ("Controlli prima nota"): the journal checks, one button each; a
// check lists what it finds (or says it found nothing); "Vai" shows a listed entry
// in the journal-entry window; orphan lines can be deleted.
#include <vector>

#include "app/core/windows/WindowsForms.h"
#include "app/journal/U_ControlloPN.h"
#include "platform/db/Dataset.h"
#include "platform/ui/DBCtrls.h"
#include "platform/ui/ExtCtrls.h"
#include "platform/ui/FormFile.h"
#include "platform/ui/StdCtrls.h"

namespace zelvora {

class TFControlloPN : public TShapedForm {
public:
    // `inizio`, `fine`: the fiscal year the date check compares with.
    TFControlloPN(zel::ui::TComponent* AOwner, const TAmbienteRecord& amb, zel::TDateTime inizio, zel::TDateTime fine);
    ~TFControlloPN() override;
    static const zel::ui::TWindowClass& Classe();  // layout: U_ControlloPN.zfm

    zel::ui::TPanel* Pulsanti = nullptr;
    zel::ui::TLabel* Titolo = nullptr;
    zel::ui::TButton *BtnCancellaOrfani = nullptr, *BtnCorreggiIva = nullptr;
    zel::ui::TDataSource* DsLista = nullptr;
    zel::ui::TDBGrid* Lista = nullptr;

    // Runs check `n` (its index among the checks) and shows its list.
    void Controlla(std::size_t n);
    void CancellaOrfaniClick();
    void CorreggiIvaClick();
    void FormShow();
    void FormClose(zel::ui::TCloseAction& Action);
    std::vector<zel::ui::TButton*> Bottoni;

private:
    void Vai();
    void Rigenera();
    TAmbienteRecord amb_;
    zel::TDateTime inizio_, fine_;
    zel::db::Dataset lista_;
    std::size_t corrente_ = 0;
    bool documenti_ = false;
};

}  // namespace zelvora
