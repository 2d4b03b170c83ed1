/*
 * A panel that lists the report templates of one area and prints, previews or edits the chosen one
 * through the shared report host. CaricaReport has to run first: it finds the area's folder and
 * fills the list. A click then stores the full path in report_, which the three actions pass on.
 */
#include "app/reports/windows/U_CaricaReport.h"

#include <algorithm>

#include "app/core/U_FunzioniFile.h"
#include "app/core/windows/U_Messaggi.h"
#include "app/reports/U_ModuloReport.h"
#include "app/reports/windows/U_Stampa.h"

ZEL_FORM(U_CaricaReport)

namespace zelvora {

using namespace zel::ui;

namespace {
const bool registrata = (RegisterWindowClass(&TFrmCaricaReport::Classe), true);
}

const TWindowClass& TFrmCaricaReport::Classe() {
    using T = TFrmCaricaReport;
    static const TWindowClassOf<T> c = [] {
        TWindowClassOf<T> c("TFrmCaricaReport", zel::forms::U_CaricaReport, "TPanel");
        c.On("ListaReportClick", &T::ListaReportClick).On("BtnStampaClick", &T::BtnStampaClick)
            .On("BtnVideoClick", &T::BtnVideoClick).On("BtnDesignerClick", &T::BtnDesignerClick);
        c.Component("ListaReport", &T::ListaReport).Component("BtnStampa", &T::BtnStampa)
            .Component("BtnVideo", &T::BtnVideo).Component("BtnDesigner", &T::BtnDesigner);
        return c;
    }();
    return c;
}

TFrmCaricaReport::TFrmCaricaReport(TComponent* AOwner) : TPanel(AOwner) {
    (void)registrata;
    LoadForm(*this, Classe());
}

// Clearing report_ along with the list keeps a choice made in the previous area from being used in
// the new one. Without a host, or without a folder for the area, the list stays empty.
void TFrmCaricaReport::CaricaReport(const std::string& R) {
    ListaReport->Items().Clear();
    report_.clear();
    TModuloReport* m = ModuloReport();
    subDir_ = m && m->RepView ? CartellaArea(m->RepView->ReportDir(), R) : std::string();
    std::vector<std::string> nomi;
    if (!subDir_.empty()) ElencoFile(subDir_, nomi, Rext, false);
    std::sort(nomi.begin(), nomi.end());
    for (const std::string& n : nomi) ListaReport->Items().Add(n);
    ListaReport->SetItemIndex(-1);
}

void TFrmCaricaReport::ListaReportClick() {
    const int i = ListaReport->ItemIndex();
    // Folder and name are joined as they are, so subDir_ has to end with a separator.
    if (i >= 0 && i < ListaReport->Items().Count()) report_ = subDir_ + ListaReport->Items()[i];
}

// Looks at the stored path, not at the list's selection, and warns the user itself, so callers
// just return.
bool TFrmCaricaReport::Scelto() {
    if (!report_.empty()) return true;
    MessaggioAttenzione("Selezionare un report");
    return false;
}

void TFrmCaricaReport::Stampa() {
    if (!Scelto()) return;
    TModuloReport* m = ModuloReport();
    if (!m || !m->RepView) return;
    try {
        // One copy, with an empty queue name because the panel offers no choice of printer. Errors
        // thrown while printing become a message here.
        m->RepView->ReportStampa({report_, {}, {}, false}, 1, std::string());
    } catch (const std::exception& e) {
        MessaggioAttenzione(std::string("non riesco a stampare\r\n") + e.what());
    }
}

void TFrmCaricaReport::Video() {
    if (!Scelto()) return;
    if (TModuloReport* m = ModuloReport(); m && m->RepView) m->RepView->ReportAnteprima({report_, {}, {}, false});
}

void TFrmCaricaReport::Designer() {
    if (!Scelto()) return;
    if (TModuloReport* m = ModuloReport(); m && m->RepView) m->RepView->ReportModifica({report_, {}, {}, false});
}

}  // namespace zelvora
