#pragma once
// TFPreAmmortamentoCespiti "Anteprima scritture ammortamento": the depreciation
// run of every asset or of one, previewed; its button writes the entries and
// the instalments. Opened by the asset register; one at a time, freed when closed.
#include "app/core/windows/WindowsForms.h"
#include "app/records/U_Tipi_Per_Rec.h"
#include "app/vat/U_PreAmmortamentoCespiti.h"
#include "platform/db/Dataset.h"
#include "platform/ui/DBCtrls.h"
#include "platform/ui/FormFile.h"
#include "platform/ui/StdCtrls.h"

namespace zelvora {

class TFPreAmmortamentoCespiti : public TShapedForm {
public:
    TFPreAmmortamentoCespiti(zel::ui::TComponent* AOwner, const TAmbienteRecord& amb);
    ~TFPreAmmortamentoCespiti() override;
    static const zel::ui::TWindowClass& Classe();  // layout: U_PreAmmortamentoCespiti.zfm

    zel::ui::TDataSource* DsScritture = nullptr;
    zel::ui::TDBGrid* gScritture = nullptr;
    zel::ui::TLabel* lblInfo = nullptr;
    zel::ui::TButton* btnInserisci = nullptr;

    // The preview of asset P_ID_CES, of every asset with 0.
    void GeneraAnteprima(int P_ID_CES);
    void btnInserisciClick();
    void TastoGiu(zel::ui::Word& Key, zel::ui::TShiftState Shift);
    void FormClose(zel::ui::TCloseAction& Action);

    zel::db::Dataset& Scritture() { return scritture_; }

private:
    void Scrivi();
    TAmbienteRecord amb_;
    std::vector<TRigaAnteprimaAmmortamento> righe_;
    zel::db::Dataset scritture_;
};

void RegistraFinestraPreAmmortamentoCespiti();

}  // namespace zelvora
