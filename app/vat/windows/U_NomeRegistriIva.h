#pragma once
// TFNomeRegistriIva "Registri iva": renames the VAT registers of each kind and
// moves sales and daily-receipts registers to and from the special ones. Opened
// modally by "Impostazioni" of "Iva periodica"; freed when closed.
#include "app/core/windows/WindowsForms.h"
#include "app/records/U_Tipi_Per_Rec.h"
#include "platform/db/Dataset.h"
#include "platform/ui/Buttons.h"
#include "platform/ui/DBCtrls.h"
#include "platform/ui/ExtCtrls.h"
#include "platform/ui/FormFile.h"
#include "platform/ui/Popups.h"
#include "platform/ui/StdCtrls.h"

namespace zelvora {

class TFNomeRegistriIva : public TShapedForm {
public:
    TFNomeRegistriIva(zel::ui::TComponent* AOwner, const TAmbienteRecord& amb);
    ~TFNomeRegistriIva() override;
    static const zel::ui::TWindowClass& Classe();  // layout: U_NomeRegistriIva.zfm

    zel::ui::TPanel* pnBottoni = nullptr;
    zel::ui::TSpeedButton *btnAcquisti = nullptr, *btnVendite = nullptr, *btnCorrispettivi = nullptr,
                          *btnDifferita = nullptr, *btnSpeciali = nullptr;
    zel::ui::TDBGrid* gRegIva = nullptr;
    zel::ui::TDataSource* DsRegIva = nullptr;
    zel::ui::TButton *btnModifica = nullptr, *btnSalva = nullptr;

    void btnAcquisticlick();
    void btnVenditeclick();
    void btnCorrispettiviclick();
    void btnDifferitaclick();
    void btnSpecialiclick();
    // The navigator's edit button: the name and type become editable.
    void btnModificaClick();
    // The navigator's post button: the current row is saved (or refused with the reason).
    void btnSalvaClick();
    void FormClose(zel::ui::TCloseAction& Action);

    // The registers of kind `tipo` (the values of TRegIva).
    void ApriGrigliaRegIva(int tipo);
    int Tipo() const { return tipo_; }

private:
    void Modificabile(bool si);

    TAmbienteRecord amb_;
    zel::db::Dataset cds_;
    zel::ui::TEditRepositoryItem* tipi_ = nullptr;
    int tipo_ = 1;
};

}  // namespace zelvora
