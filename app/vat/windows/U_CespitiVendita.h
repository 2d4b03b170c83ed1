#pragma once
// TFCespitiVendita "Vendita cespiti": purchased assets sold through a sales
// document made and saved in the document editor (its entry posts the sale),
// then per sold purchase the sale movement and the fund and gain-or-loss
// entries. Opened by the asset register; one at a time, freed when closed.
#include <memory>
#include <vector>

#include "app/core/windows/WindowsForms.h"
#include "app/records/U_Tipi_Per_Rec.h"
#include "app/vat/U_CespitiVendita.h"
#include "platform/db/Dataset.h"
#include "platform/ui/DBCtrls.h"
#include "platform/ui/FormFile.h"
#include "platform/ui/Popups.h"
#include "platform/ui/StdCtrls.h"

namespace zelvora {

class TPopupScheda;

class TFCespitiVendita : public TShapedForm {
public:
    TFCespitiVendita(zel::ui::TComponent* AOwner, const TAmbienteRecord& amb);
    ~TFCespitiVendita() override;
    static const zel::ui::TWindowClass& Classe();  // layout: U_CespitiVendita.zfm

    zel::ui::TDataSource* DsCespiti = nullptr;
    zel::ui::TComboBox* ID_NOMEDOC = nullptr;
    zel::ui::TDBPopupEdit* CLIENTE = nullptr;
    zel::ui::TEdit* DATDOC = nullptr;
    zel::ui::TButton* cxVendi = nullptr;
    zel::ui::TDBGrid* gCespiti = nullptr;

    // The candidates again, with their depreciation, residual and proposed price.
    void CaricaCespiti();
    void cxVendiClick();
    void TastoGiu(zel::ui::Word& Key, zel::ui::TShiftState Shift);
    void FormClose(zel::ui::TCloseAction& Action);

    zel::db::Dataset& Cespiti() { return cespiti_; }
    // The customer chosen (0: none) and its name.
    int ID_CLI = 0;
    std::string Cliente;

private:
    void SceltoCliente(int id);
    TAmbienteRecord amb_;
    std::vector<TCandidatoVendita> candidati_;
    std::vector<int> nomi_;
    zel::db::Dataset cespiti_;
    std::unique_ptr<TPopupScheda> cliente_;
    bool controllo_ = false;
};

void RegistraFinestraCespitiVendita();

}  // namespace zelvora
