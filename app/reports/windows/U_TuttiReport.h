#pragma once
// TFTuttiReport: "Configurazione report": every template of every area (preview,
// print, design), whether documents print the logo and the background, and the
// privacy notice every report prints (privacy.txt of the report folder);
// templates dropped on it are imported.
#include <string>
#include <vector>

#include "app/core/windows/WindowsForms.h"
#include "platform/ui/DBCtrls.h"
#include "platform/ui/ExtCtrls.h"
#include "platform/ui/FormFile.h"
#include "platform/ui/StdCtrls.h"

namespace zelvora {

class TFTuttiReport : public TShapedForm {
public:
    explicit TFTuttiReport(zel::ui::TComponent* AOwner);
    static const zel::ui::TWindowClass& Classe();  // layout: U_TuttiReport.zfm

    // Rebuilds the tree from the report folder: one node per area folder, its
    // templates read when the node is opened.
    void CreaAlberoReport();
    // The focused template's path (empty for an area folder).
    std::string ReportPath() const;

    zel::ui::TTreeList* Albero = nullptr;
    zel::ui::TCheckBox *cxStampaLogo = nullptr, *cxStampaSfondo = nullptr;
    zel::ui::TMemo* cxPrivacy = nullptr;
    zel::ui::TImage *ImgLogo = nullptr, *ImgSfondo = nullptr;

    // A template row's buttons "Modifica", "Video", "Stampa"; the designer also
    // opens with a double click on the tree (an area folder opens nothing).
    void BtnDesignerClick();
    void BtnVideoClick();
    void BtnStampaClick();
    void LogoClick();
    void SfondoClick();
    // A double click on the logo or the background chooses the picture every report prints.
    void LogoDoppioClick();
    void SfondoDoppioClick();
    void PrivacyChange();
    // Templates dropped on the window go to the import window (the last one
    // stays there); other files are ignored.
    void FileTrascinati(const std::vector<std::string>& files);
    void TastoGiu(zel::ui::Word& key, zel::ui::TShiftState shift);
    void FormClose(zel::ui::TCloseAction& Action);

private:
    void CaricaArea(zel::ui::TTreeListNode* area);
    void ScegliImmagine(zel::ui::TImage& img, const std::string& nome);
    void MostraImmagine(zel::ui::TImage& img, const std::string& nome);
    std::string reportDir_;
    bool apertura_ = true, privacyCambiata_ = false;
};

}  // namespace zelvora
