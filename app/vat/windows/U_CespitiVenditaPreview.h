#pragma once
// TFCespitiVenditaPreview "Anteprima vendita": the movements a sale prepared in
// the movement window, their amounts editable; "Salva" writes them together.
// Shown modally by the movement window; one at a time, freed when closed.
#include <vector>

#include "app/core/windows/WindowsForms.h"
#include "app/records/U_Tipi_Per_Rec.h"
#include "app/vat/U_CespitiMovimento.h"
#include "platform/db/Dataset.h"
#include "platform/ui/DBCtrls.h"
#include "platform/ui/FormFile.h"
#include "platform/ui/StdCtrls.h"

namespace zelvora {

class TFCespitiVenditaPreview : public TShapedForm {
public:
    TFCespitiVenditaPreview(zel::ui::TComponent* AOwner, const TAmbienteRecord& amb);
    ~TFCespitiVenditaPreview() override;
    static const zel::ui::TWindowClass& Classe();  // layout: U_CespitiVenditaPreview.zfm

    zel::ui::TDataSource* DsAmmortamento = nullptr;
    zel::ui::TDBGrid* gAmmortamento = nullptr;
    zel::ui::TButton *btnSalva = nullptr, *btnAnnulla = nullptr;

    // A prepared row at the end of the list.
    void Aggiungi(const TRigaVenditaPreview& r);
    void btnSalvaClick();
    void btnAnnullaClick();
    void TastoGiu(zel::ui::Word& Key, zel::ui::TShiftState Shift);
    void FormClose(zel::ui::TCloseAction& Action);

    zel::db::Dataset& Righe() { return ammortamento_; }
    bool inGrid = false;

private:
    TAmbienteRecord amb_;
    std::vector<TRigaVenditaPreview> righe_;
    zel::db::Dataset ammortamento_;
};

void RegistraFinestraCespitiVenditaPreview();

}  // namespace zelvora
