#pragma once
// TFCodiciClienti: the customer code ranges, opened by the customer card's
// "Codice EAN cliente" button: a list edited in its grid through "Modifica",
// "Nuovo" and "Salva"; each row is written when it is posted, each deletion at once.
#include <memory>

#include "app/core/windows/U_ZelBtns.h"
#include "app/core/windows/WindowsForms.h"
#include "app/records/U_DatiAggiuntivi.h"
#include "app/records/windows/U_EditSalvaGriglia.h"
#include "platform/db/Dataset.h"
#include "platform/ui/DBCtrls.h"
#include "platform/ui/FormFile.h"
#include "platform/ui/StdCtrls.h"

namespace zelvora {

class TFCodiciClienti : public TShapedForm {
public:
    TFCodiciClienti(zel::ui::TComponent* AOwner, const TAmbienteRecord& amb);
    ~TFCodiciClienti() override;
    static const zel::ui::TWindowClass& Classe();  // layout: U_CodiciClienti.zfm
    ZelBitBtn *btnEdit = nullptr, *btnSalva = nullptr, *btnNuovo = nullptr;
    zel::ui::TButton* btnCancella = nullptr;
    zel::ui::TDataSource* DsIntervalli = nullptr;
    zel::ui::TDBGrid* Griglia = nullptr;
    void CancellaClick();
    void TastoGiu(zel::ui::Word& Key, zel::ui::TShiftState Shift);

private:
    void Rinfresca();
    // The row being posted goes to the database first; a refused write keeps it in edit.
    void ScriviRiga();
    TAmbienteRecord amb_;
    zel::db::Dataset intervalli_;
    std::unique_ptr<TEditSalvaGriglia> editSalva_;
};

}  // namespace zelvora
