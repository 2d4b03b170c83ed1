#pragma once
// TFrmCaricaReport: the template picker embedded in other windows: the templates
// of one report area, and print, preview and design of the chosen one through
// the report host (one copy, the default printer, no variables).
#include <string>

#include "platform/ui/ExtCtrls.h"
#include "platform/ui/FormFile.h"
#include "platform/ui/StdCtrls.h"

namespace zelvora {

class TFrmCaricaReport : public zel::ui::TPanel {
public:
    explicit TFrmCaricaReport(zel::ui::TComponent* AOwner);
    static const zel::ui::TWindowClass& Classe();  // layout: U_CaricaReport.zfm

    zel::ui::TListBox* ListaReport = nullptr;
    zel::ui::TButton *BtnStampa = nullptr, *BtnVideo = nullptr, *BtnDesigner = nullptr;

    // Lists the templates of the area's folder, none chosen. An area without a
    // folder lists nothing (never the templates of the area shown before).
    void CaricaReport(const std::string& R);
    // The chosen template's path ("" when none).
    const std::string& Report() const { return report_; }

    void ListaReportClick();
    // Print, preview, design of the chosen template; "Selezionare un report" without one.
    void Stampa();
    void Video();
    void Designer();
    void BtnStampaClick() { Stampa(); }
    void BtnVideoClick() { Video(); }
    void BtnDesignerClick() { Designer(); }

private:
    bool Scelto();
    std::string subDir_, report_;
};

}  // namespace zelvora
