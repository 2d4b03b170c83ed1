#pragma once
// TFCespitiImporta "Importa Cespiti": chosen assets of the previous fiscal year
// copied into the open one, each in a transaction of its own. Opened by the
// asset register; one at a time, freed when closed.
#include <vector>

#include "app/core/windows/WindowsForms.h"
#include "app/records/U_Tipi_Per_Rec.h"
#include "app/vat/U_CespitiImporta.h"
#include "platform/db/Dataset.h"
#include "platform/ui/DBCtrls.h"
#include "platform/ui/FormFile.h"
#include "platform/ui/StdCtrls.h"

namespace zelvora {

class TFCespitiImporta : public TShapedForm {
public:
    TFCespitiImporta(zel::ui::TComponent* AOwner, const TAmbienteRecord& amb);
    ~TFCespitiImporta() override;
    static const zel::ui::TWindowClass& Classe();  // layout: U_CespitiImporta.zfm

    zel::ui::TDataSource* DsCespiti = nullptr;
    zel::ui::TButton *btnApri = nullptr, *btnImporta = nullptr;
    zel::ui::TDBGrid* gCespiti = nullptr;

    void btnApriClick();
    void btnImportaClick();
    void FormClose(zel::ui::TCloseAction& Action);

    zel::db::Dataset& Cespiti() { return cespiti_; }

private:
    // Runs `lavoro` on the previous year's database; false (after the message) when it cannot be reached.
    bool AnnoPrima(const std::function<void(zel::db::Transaction&)>& lavoro);
    TAmbienteRecord amb_;
    std::vector<TCespiteAnnoPrima> righe_;
    zel::db::Dataset cespiti_;
};

void RegistraFinestraCespitiImporta();

}  // namespace zelvora
