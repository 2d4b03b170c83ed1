#pragma once
// TFRegCassaIncassoMultiplo ("Incasso multiplo"): the receipt's total split over
// the payment kinds. Each amount typed updates "Residuo"; "Salda" gives the
// current row the residual; "incassa" pays only with nothing left over.
#include <string>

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
    // The touch keypad: "0" to "9", "." (the decimal key) and "Enter"; it types
    // into the current row's amount.
    zel::ui::TButton* Tasto(const std::string& caption) const;

    // Binds the window to the receipt and loads one row per payment kind.
    void ImpostaModello(IIncassoMultiplo* modello);

    void TastoClick(zel::ui::TObject* Sender);
    void BtnSaldaClick();
    void BtnIncassaClick();
    void BtnAnnullaClick();
    void FormClose(zel::ui::TCloseAction& Action);

private:
    void Mostra();

    IIncassoMultiplo* modello_ = nullptr;
    zel::db::Dataset incassi_;
    bool carica_ = false;
    std::string tastiera_;  // what the keypad typed on row `rigaTastiera_`
    int rigaTastiera_ = -1;
};

}  // namespace zelvora
