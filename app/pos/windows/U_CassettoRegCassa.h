#pragma once
// TFCassettoRegCassa ("Opzioni registratore di cassa"): which register this
// workstation's till uses, the automatic new row and the report without a
// register, stored when the window closes; "Chiusura giornaliera" opens the
// list of the day's closures.
#include <vector>

#include "app/core/windows/WindowsForms.h"
#include "platform/ui/FormFile.h"
#include "platform/ui/StdCtrls.h"

namespace zelvora {

class TFRegistratoreCassa;
class TVariabiliINI;
class TSQLConnection;

class TFCassettoRegCassa : public TShapedForm {
public:
    TFCassettoRegCassa(zel::ui::TComponent* AOwner, TSQLConnection& dati, TVariabiliINI* ini);
    ~TFCassettoRegCassa() override;
    static const zel::ui::TWindowClass& Classe();  // layout: U_CassettoRegCassa.zfm

    zel::ui::TComboBox* Cassa = nullptr;
    zel::ui::TCheckBox *NuovaRiga = nullptr, *StampaReport = nullptr;
    zel::ui::TButton* btnChiusuraGiornaliera = nullptr;

    // The classic till that opened the window (its title follows the register).
    void SetFrm(TFRegistratoreCassa* f) { frm_ = f != nullptr; }

    void btnChiusuraGiornalieraClick();
    void FormClose(zel::ui::TCloseAction& Action);

private:
    TVariabiliINI* ini_ = nullptr;
    bool frm_ = false;
    std::vector<int> casse_;
};

}  // namespace zelvora
