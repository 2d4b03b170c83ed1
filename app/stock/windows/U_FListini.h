#pragma once
// TFListini ("Listini"): the price-list prints, the templates of report area
// "20" with print, preview and design of the chosen one.
#include <string>

#include "app/core/windows/WindowsForms.h"
#include "app/reports/windows/U_CaricaReport.h"
#include "platform/ui/ExtCtrls.h"
#include "platform/ui/FormFile.h"

namespace zelvora {

class TFListini : public TShapedForm {
public:
    explicit TFListini(zel::ui::TComponent* AOwner);
    static const zel::ui::TWindowClass& Classe();  // layout: U_FListini.zfm

    // Lists the templates of the group's area, the first one chosen.
    void CaricaReport(const std::string& gruppo);

    zel::ui::TPanel* PannelloReport = nullptr;
    TFrmCaricaReport* FrmCaricaReport1 = nullptr;

    void TastoGiu(zel::ui::Word& key, zel::ui::TShiftState shift);
    void FormClose(zel::ui::TCloseAction& Action);
};

}  // namespace zelvora
