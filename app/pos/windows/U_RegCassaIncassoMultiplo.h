#pragma once
// TFRegCassaIncassoMultiplo ("Incasso multiplo"): the receipt's total split over
// the payment kinds. Each amount typed updates "Residuo"; "Salda" gives the
// current row the residual; "incassa" pays only with nothing left over.
#include "app/core/windows/WindowsForms.h"
#include "app/pos/U_RegCassaModello.h"
#include "platform/db/Dataset.h"
#include "platform/ui/DBCtrls.h"
#include "platform/ui/FormFile.h"
#include "platform/ui/StdCtrls.h"

namespace zelvora {

class TFRegCassaIncassoMultiplo : public TShapedForm {
public:
    // `dimensione`: the grid's font size (the till's CassaDefaultSize).
    TFRegCassaIncassoMultiplo(zel::ui::TComponent* AOwner, int dimensione);
    ~TFRegCassaIncassoMultiplo() override;
    static const zel::ui::TWindowClass& Classe();  // layout: U_RegCassaIncassoMultiplo.zfm

    zel::ui::TLabel *Totale = nullptr, *Residuo = nullptr;
    zel::ui::TDataSource* DsIncassi = nullptr;
    zel::ui::TDBGrid* Griglia = nullptr;
    zel::ui::TButton *BtnSalda = nullptr, *BtnIncassa = nullptr, *BtnAnnulla = nullptr;

    // Binds the window to the receipt and loads one row per payment kind.
    void ImpostaModello(IIncassoMultiplo* modello);

    void BtnSaldaClick();
    void BtnIncassaClick();
    void BtnAnnullaClick();
    void FormClose(zel::ui::TCloseAction& Action);

private:
    void Mostra();

    IIncassoMultiplo* modello_ = nullptr;
    zel::db::Dataset incassi_;
    bool carica_ = false;
};

}  // namespace zelvora
