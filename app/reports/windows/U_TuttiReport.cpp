/*
 * Drives the window over the report folder, whose path the constructor takes from the report
 * module and which every file access here starts from. The constructor fills the boxes, pictures
 * and privacy text before building the tree, and apertura_ keeps that filling from counting as the
 * user's edits. Area nodes get their templates on expansion, and the preview, print and design
 * commands act on the focused node through ReportPath. The two print options are passed on at each
 * click, while the privacy text waits for the window to close.
 */
#include "app/reports/windows/U_TuttiReport.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "app/core/U_FunzioniFile.h"
#include "app/core/U_GlobaliDB.h"
#include "app/core/windows/U_Messaggi.h"
#include "app/reports/U_ModuloReport.h"
#include "app/reports/U_RepView.h"
#include "app/reports/windows/U_ImportaReport.h"
#include "platform/core/Text.h"
#include "platform/ui/FileDialogs.h"

ZEL_FORM(U_TuttiReport)

namespace zelvora {

using namespace zel::ui;
namespace fs = std::filesystem;

namespace {
// The comma expression registers the class during static initialisation and then yields true, so
// the constant exists only for that side effect.
const bool registrata = (RegisterWindowClass(&TFTuttiReport::Classe), true);
}

const TWindowClass& TFTuttiReport::Classe() {
    using T = TFTuttiReport;
    // Built once, on the first call; the names bound here must match those used in the layout.
    static const TWindowClassOf<T> c = [] {
        TWindowClassOf<T> c("TFTuttiReport", zel::forms::U_TuttiReport, "TShapedForm");
        c.On("BtnDesignerClick", &T::BtnDesignerClick).On("BtnVideoClick", &T::BtnVideoClick)
            .On("BtnStampaClick", &T::BtnStampaClick).On("LogoClick", &T::LogoClick).On("SfondoClick", &T::SfondoClick)
            .On("PrivacyChange", &T::PrivacyChange).On("TastoGiu", &T::TastoGiu).On("FormClose", &T::FormClose)
            .On("FileTrascinati", &T::FileTrascinati).On("LogoDoppioClick", &T::LogoDoppioClick).On("SfondoDoppioClick", &T::SfondoDoppioClick);
        c.Component("Albero", &T::Albero)
            .Component("cxStampaLogo", &T::cxStampaLogo).Component("cxStampaSfondo", &T::cxStampaSfondo)
            .Component("cxPrivacy", &T::cxPrivacy).Component("ImgLogo", &T::ImgLogo).Component("ImgSfondo", &T::ImgSfondo);
        return c;
    }();
    return c;
}

TFTuttiReport::TFTuttiReport(TComponent* AOwner) : TShapedForm(AOwner) {
    (void)registrata;
    LoadForm(*this, Classe());
    TModuloReport* m = ModuloReport();
    // Names are appended to this path without a separator, so it must end with one. It stays empty
    // without a module or RepView.
    reportDir_ = m && m->RepView ? m->RepView->ReportDir() : std::string();
    // VarDB may be unset or return null; the two boxes then keep the state the layout gave them.
    if (TVariabiliDB* v = m && m->VarDB ? m->VarDB() : nullptr) {
        cxStampaLogo->SetChecked(v->StampaLogo() == 1);
        cxStampaSfondo->SetChecked(v->StampaSfondo() == 1);
    }
    // Each template row carries its own preview, print and design buttons.
    Albero->Columns() = {{"Nome", 340, true, {"Video", "Stampa", "Modifica"}}, {"Type", 20, false, {}}};
    Albero->ColumnsChanged();
    Albero->OnDblClick = [this](TObject*) { BtnDesignerClick(); };
    Albero->OnExpanding = [this](TObject*, TTreeListNode* n, bool&) { CaricaArea(n); };
    Albero->OnExpanded = [this](TObject*, TTreeListNode* n) { Albero->SetFocusedNode(n); };
    // The index follows the captions declared for the first column: 0 Video, 1 Stampa, 2 Modifica.
    // Reordering them means changing this switch too.
    Albero->OnButtonClick = [this](TObject*, TTreeListNode*, int, int bottone) {
        switch (bottone) {
            case 0: BtnVideoClick(); break;
            case 1: BtnStampaClick(); break;
            case 2: BtnDesignerClick(); break;
        }
    };
    MostraImmagine(*ImgLogo, "LogoAZ.jpg");
    MostraImmagine(*ImgSfondo, "SfondoAZ.jpg");
    // Read in binary, as it is written on closing, so line ends pass through unchanged.
    std::ifstream in(reportDir_ + "privacy.txt", std::ios::binary);
    if (in) {
        std::ostringstream s;
        s << in.rdbuf();
        cxPrivacy->SetText(s.str());
    }
    CreaAlberoReport();
    // From here on, changes to the boxes and the memo are the user's.
    apertura_ = false;
}

void TFTuttiReport::CreaAlberoReport() {
    std::vector<fs::path> aree;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(reportDir_, ec))
        if (e.is_directory(ec)) aree.push_back(e.path());
    std::sort(aree.begin(), aree.end());
    Albero->Clear();
    // An area's templates are read when its node is opened.
    for (const fs::path& a : aree) {
        // The second column tells the kinds of row apart: "0" for an area, "1" for a template.
        TTreeListNode* n = Albero->Add(nullptr, {a.filename().string(), "0"});
        std::error_code vuota;
        // is_empty also returns false when it fails, hence the second test: an unreadable folder
        // gets no expand mark.
        n->HasChildren = !fs::is_empty(a, vuota) && !vuota;
    }
    // Also reached when the folder has no areas; returning here keeps Items(0) below from being
    // asked of an empty tree.
    if (ec || reportDir_.empty() || aree.empty()) {
        MessaggioAttenzione("la cartella " + reportDir_ + " non è accessibile");
        return;
    }
    Albero->SetFocusedNode(Albero->Root().Items(0));
}

void TFTuttiReport::CaricaArea(TTreeListNode* area) {
    // Lets through only a top-level area not yet read. Clearing HasChildren next makes this hold
    // for an area without templates too, where Count stays 0.
    if (!area || area->Parent() != &Albero->Root() || !area->HasChildren || area->Count() > 0) return;
    area->HasChildren = false;
    std::vector<std::string> nomi;
    ElencoFile(reportDir_ + area->Text(0), nomi, Rext, false);
    std::sort(nomi.begin(), nomi.end());
    for (const std::string& r : nomi) Albero->Add(area, {r, "1"})->ShowButtons = true;
}

std::string TFTuttiReport::ReportPath() const {
    const TTreeListNode* n = Albero->FocusedNode();
    if (!n || n->Text(1) != "1" || !n->Parent()) return {};
    // With reportDir_ "Report/", area "01-Vendite" and row "Fattura.zrp" this gives
    // "Report/01-Vendite/Fattura.zrp".
    return reportDir_ + n->Parent()->Text(0) + "/" + n->Text(0);
}

void TFTuttiReport::BtnDesignerClick() {
    // The path is empty on an area row, so a double click there opens no designer.
    if (TModuloReport* m = ModuloReport(); m && !ReportPath().empty()) m->RepView->ReportModifica({ReportPath()});
}

void TFTuttiReport::BtnVideoClick() {
    if (TModuloReport* m = ModuloReport(); m && !ReportPath().empty()) m->RepView->ReportAnteprima({ReportPath()});
}

void TFTuttiReport::BtnStampaClick() {
    TModuloReport* m = ModuloReport();
    if (!m || ReportPath().empty()) return;
    try {
        m->RepView->ReportStampa({ReportPath()}, 1, "");
    } catch (const std::exception& e) {
        MessaggioAttenzione(std::string("non riesco a stampare\r\n") + e.what());
    }
}

void TFTuttiReport::LogoClick() {
    if (apertura_) return;
    TModuloReport* m = ModuloReport();
    if (TVariabiliDB* v = m && m->VarDB ? m->VarDB() : nullptr) v->SetStampaLogo(cxStampaLogo->Checked() ? 1 : 0);
}

void TFTuttiReport::SfondoClick() {
    if (apertura_) return;
    TModuloReport* m = ModuloReport();
    if (TVariabiliDB* v = m && m->VarDB ? m->VarDB() : nullptr) v->SetStampaSfondo(cxStampaSfondo->Checked() ? 1 : 0);
}

void TFTuttiReport::MostraImmagine(TImage& img, const std::string& nome) {
    // Cleared first, so a missing file doesn't leave the previous picture on show.
    img.Picture().Clear();
    std::error_code ec;
    if (reportDir_.empty() || !fs::is_regular_file(reportDir_ + nome, ec)) return;
    try {
        img.Picture().LoadFromFile(reportDir_ + nome);
    } catch (const std::exception&) {
        // An unreadable picture leaves the place empty, as a missing one does.
    }
}

void TFTuttiReport::ScegliImmagine(TImage& img, const std::string& nome) {
    if (reportDir_.empty()) return;
    TOpenDialog d(this);
    d.SetFilter("All (*.jpg;*.jpeg;*.bmp)|*.jpg;*.jpeg;*.bmp|JPEG Image File (*.jpg)|*.jpg|JPEG Image File (*.jpeg)|*.jpeg|Bitmaps (*.bmp)|*.bmp");
    d.SetOptions(ofHideReadOnly | ofFileMustExist | ofEnableSizing);
    if (!d.Execute()) return;
    try {
        ImpostaImmagineReport(d.FileName(), reportDir_, nome);
    } catch (const std::exception& e) {
        MessaggioAttenzione(e.what());
    }
    // Reloaded from the report folder even after a failure, so the window shows what the folder
    // holds, not what was chosen.
    MostraImmagine(img, nome);
}

void TFTuttiReport::LogoDoppioClick() {
    ScegliImmagine(*ImgLogo, "LogoAZ.jpg");
}

void TFTuttiReport::SfondoDoppioClick() {
    ScegliImmagine(*ImgSfondo, "SfondoAZ.jpg");
}

void TFTuttiReport::PrivacyChange() {
    if (!apertura_) privacyCambiata_ = true;
}

void TFTuttiReport::FileTrascinati(const std::vector<std::string>& files) {
    for (const std::string& f : files) {
        // The extension is upper-cased before comparing, so "a.zrp" and "A.ZRP" are treated alike.
        if (zel::UpperCase(fs::path(f).extension().string()) != EstensioneReport) continue;
        ApriImportaReport(f);
    }
}

void TFTuttiReport::TastoGiu(Word& key, TShiftState) {
    if (key == VK_ESCAPE) Close();
}

void TFTuttiReport::FormClose(TCloseAction& Action) {
    if (privacyCambiata_ && !reportDir_.empty()) {
        // The text goes to a temporary file that then replaces privacy.txt by renaming, so
        // privacy.txt itself is never open half written.
        std::string tmp = reportDir_ + "privacy.txt.tmp";
        {
            // The inner block closes the stream, flushing it, before the rename.
            std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
            out << cxPrivacy->Text();
        }
        std::error_code ec;
        fs::rename(tmp, reportDir_ + "privacy.txt", ec);
        if (ec) MessaggioAttenzione("Impossibile salvare privacy.txt: " + ec.message());
    }
    // The form is freed after closing, so pointers to it must not be used afterwards.
    Action = TCloseAction::caFree;
}

}  // namespace zelvora
