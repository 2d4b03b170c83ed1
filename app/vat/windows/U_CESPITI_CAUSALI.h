#pragma once
// TFCESPITI_CAUSALI "Causali per registrazioni cespiti": which accounting causal
// each kind of asset posting uses. "Edit" unlocks the list, "Salva" writes it;
// it does not close unsaved. Opened by the asset register; one at a time.
#include "app/core/windows/WindowsForms.h"
#include "app/records/U_Tipi_Per_Rec.h"
#include "platform/db/Dataset.h"
#include "platform/ui/DBCtrls.h"
#include "platform/ui/FormFile.h"
#include "platform/ui/StdCtrls.h"

namespace zelvora {

class TFCESPITI_CAUSALI : public TShapedForm {
public:
    TFCESPITI_CAUSALI(zel::ui::TComponent* AOwner, const TAmbienteRecord& amb);
    ~TFCESPITI_CAUSALI() override;
    static const zel::ui::TWindowClass& Classe();  // layout: U_CESPITI_CAUSALI.zfm

    zel::ui::TDataSource* DsCausali = nullptr;
    zel::ui::TButton *btnEdit = nullptr, *btnSalva = nullptr;
    zel::ui::TDBGrid* gCausali = nullptr;

    void btnEditClick();
    void btnSalvaClick();
    void PuoChiudere(bool& CanClose);
    void FormClose(zel::ui::TCloseAction& Action);

    zel::db::Dataset& Causali() { return causali_; }
    bool PuoiChiudere = true;

private:
    void Apri();
    TAmbienteRecord amb_;
    zel::db::Dataset causali_, lista_;
    zel::ui::TDataSource* dsLista_ = nullptr;
    zel::ui::TEditRepositoryItem* lkCausale_ = nullptr;
};

void RegistraFinestraCespitiCausali();

}  // namespace zelvora
