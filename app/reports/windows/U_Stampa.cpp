/*
 * Lists the report templates of one area's folder and sends the chosen one to the designer, the
 * preview or a printer. ApriStampa first looks in the list of open windows for one with the same
 * caption, and otherwise creates a window, gives it to the application and fills it with
 * CaricaReport. The three buttons get the template's path from Scelto and pass it to the report
 * host with the window's variables.
 */
#include "app/reports/windows/U_Stampa.h"

#include <algorithm>
#include <filesystem>

#include "app/core/U_FunzioniFile.h"
#include "app/core/windows/U_Messaggi.h"
#include "app/reports/U_ModuloReport.h"
#include "platform/report/Output.h"

ZEL_FORM(U_Stampa)

namespace zelvora {

using namespace zel::ui;
namespace fs = std::filesystem;

namespace {
const bool registrata = (RegisterWindowClass(&TFStampa::Classe), true);
// The open print windows, which ApriStampa searches. The list does not own them: the constructor
// adds a window, and FormClose and the destructor take it out.
std::vector<TFStampa*> aperte;
}  // namespace

std::string CartellaArea(const std::string& reportDir, const std::string& area) {
    std::string trovata;
    std::error_code ec;
    // With the error_code overload a folder that cannot be opened gives an empty range, so the
    // result is "" and no exception.
    for (const auto& e : fs::directory_iterator(reportDir, ec)) {
        if (!e.is_directory(ec)) continue;
        std::string n = e.path().filename().string();
        // Three characters are compared, so the area must be two characters long: "44" matches
        // "44-Vendite" but not "441-Vendite".
        if (n.size() >= 3 && n.compare(0, 3, area + "-") == 0) trovata = e.path().string() + "/";
    }
    return trovata;
}

const TWindowClass& TFStampa::Classe() {
    using T = TFStampa;
    static const TWindowClassOf<T> c = [] {
        TWindowClassOf<T> c("TFStampa", zel::forms::U_Stampa, "TShapedForm");
        c.On("BtnDesignerClick", &T::BtnDesignerClick).On("BtnVideoClick", &T::BtnVideoClick).On("BtnStampaClick", &T::BtnStampaClick)
            .On("TastoGiu", &T::TastoGiu).On("FormClose", &T::FormClose);
        c.Component("ListaReport", &T::ListaReport).Component("BtnDesigner", &T::BtnDesigner).Component("BtnVideo", &T::BtnVideo).Component("BtnStampa", &T::BtnStampa)
            .Component("cxStampante", &T::cxStampante);
        return c;
    }();
    return c;
}

TFStampa::TFStampa(TComponent* AOwner) : TShapedForm(AOwner) {
    (void)registrata;
    LoadForm(*this, Classe());
    aperte.push_back(this);
    for (const std::string& q : zel::report::PrintQueues()) cxStampante->Items().Add(q);
    if (cxStampante->Items().Count() > 0) cxStampante->SetItemIndex(0);
}

// Freed without closing too (by its owner, or the application at exit): never left in the list.
TFStampa::~TFStampa() { aperte.erase(std::remove(aperte.begin(), aperte.end(), this), aperte.end()); }

void TFStampa::CaricaReport(const std::string& R, const std::string&) {
    TModuloReport* m = ModuloReport();
    // With no report host or no folder for the area, subDir_ is empty and the list stays empty
    // too; Scelto then returns "" and the buttons only ask for a choice.
    subDir_ = m && m->RepView ? CartellaArea(m->RepView->ReportDir(), R) : std::string();
    std::vector<std::string> nomi;
    if (!subDir_.empty()) ElencoFile(subDir_, nomi, Rext, false);
    std::sort(nomi.begin(), nomi.end());
    ListaReport->Items().Clear();
    for (const std::string& n : nomi) ListaReport->Items().Add(n);
    if (!nomi.empty()) ListaReport->SetItemIndex(0);
    Show();
}

std::string TFStampa::Scelto() const {
    const int i = ListaReport->ItemIndex();
    if (i < 0 || i >= ListaReport->Items().Count()) return {};
    // subDir_ already ends with the slash added by CartellaArea, so the two parts join directly.
    return subDir_ + ListaReport->Items()[i];
}

void TFStampa::BtnDesignerClick() {
    std::string r = Scelto();
    if (r.empty()) {
        MessaggioAttenzione("Selezionare un report");
        return;
    }
    if (TModuloReport* m = ModuloReport()) m->RepView->ReportModifica({r, variabili_, {}, false});
}

void TFStampa::BtnVideoClick() {
    std::string r = Scelto();
    if (r.empty()) {
        MessaggioAttenzione("Selezionare un report");
        return;
    }
    if (TModuloReport* m = ModuloReport()) m->RepView->ReportAnteprima({r, variabili_, {}, false});
}

void TFStampa::BtnStampaClick() {
    std::string r = Scelto();
    if (r.empty()) {
        MessaggioAttenzione("Selezionare un report");
        return;
    }
    TModuloReport* m = ModuloReport();
    if (!m) return;
    try {
        const int q = cxStampante->ItemIndex();
        // With no printer selected the index is negative and an empty queue name is passed.
        m->RepView->ReportStampa({r, variabili_, {}, false}, 1, q >= 0 ? cxStampante->Items()[q] : std::string());
    } catch (const std::exception& e) {
        MessaggioAttenzione(std::string("non riesco a stampare\r\n") + e.what());
    }
}

void TFStampa::TastoGiu(Word& key, TShiftState) {
    if (key == VK_ESCAPE) Close();
}

void TFStampa::FormClose(TCloseAction& Action) {
    // Taken out already here, so that ApriStampa cannot pick a window that is about to be freed.
    // The destructor's own removal then finds nothing and does no harm.
    aperte.erase(std::remove(aperte.begin(), aperte.end(), this), aperte.end());
    Action = TCloseAction::caFree;
}

TFStampa* ApriStampa(const std::string& area, const std::string& caption, const std::vector<std::string>& variabili) {
    TFStampa* f = nullptr;
    for (TFStampa* a : aperte)
        if (a->Caption() == caption) f = a;
    if (!f) {
        f = new TFStampa(nullptr);
        // Several may be open at once: each gets a name of its own under the application.
        static int contatore = 0;
        f->SetName("FStampa_" + std::to_string(++contatore));
        Application().InsertComponent(f);
        f->CaricaReport(area, caption);
    }
    // CaricaReport does not use its title, so the caption is set here. It is also the key by which
    // the next call finds this window.
    f->SetCaption(caption);
    for (const std::string& v : variabili) f->CaricaVariabili(v);
    f->Show();
    return f;
}

}  // namespace zelvora
