#pragma once
// TFLiquidazioneTelematicaDettaglio: how a module's total of sales (VP2) or of
// purchases (VP3) is made up, per register, VAT type, causal and rate, with the
// sum in the footer. One window per request; nothing typed is saved.
#include <string>

#include "app/core/windows/WindowsForms.h"
#include "app/vat/windows/U_RegistriIva.h"
#include "platform/db/Dataset.h"
#include "platform/ui/DBCtrls.h"
#include "platform/ui/FormFile.h"

namespace zelvora {

class TFLiquidazioneTelematicaDettaglio : public TShapedForm {
public:
    TFLiquidazioneTelematicaDettaglio(zel::ui::TComponent* AOwner, const TAmbienteRegistriIva& amb);
    ~TFLiquidazioneTelematicaDettaglio() override;
    static const zel::ui::TWindowClass& Classe();  // layout: U_LiquidazioneTelematicaDettaglio.zfm

    zel::ui::TDBGrid* gDettaglio = nullptr;
    zel::ui::TDataSource* DsDettaglio = nullptr;

    // "A" sales, "P" purchases: the caption follows.
    void SetTipo(const std::string& t);
    void SetDAL(zel::TDateTime d) { dal_ = d; }
    void SetAL(zel::TDateTime d) { al_ = d; }
    // Reads the rows of the period and shows the window.
    void Apri();
    zel::db::Dataset& Dettaglio() { return dettaglio_; }

    void FormKeyDown(zel::ui::Word& Key, zel::ui::TShiftState Shift);
    void FormClose(zel::ui::TCloseAction& Action);

private:
    TAmbienteRegistriIva amb_;
    std::string tipo_ = "A";
    zel::TDateTime dal_{}, al_{};
    zel::db::Dataset dettaglio_;
};

}  // namespace zelvora
