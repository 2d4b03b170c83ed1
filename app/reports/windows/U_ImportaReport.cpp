/*
 * Imports a report template into a folder chosen from a list. ApriImportaReport finds the open
 * window among the application's components or creates one, then calls Carica to fill the name and
 * folder list; OkClick saves through ImportaReport and refreshes the configuration tree if that
 * window is open. Failures in both steps reach the user as a warning.
 */
#include "app/reports/windows/U_ImportaReport.h"

#include "app/core/windows/U_Messaggi.h"
#include "app/core/windows/U_TastiNavigatore.h"
#include "app/reports/U_ModuloReport.h"
#include "app/reports/U_RepView.h"
#include "app/reports/windows/U_TuttiReport.h"

ZEL_FORM(U_ImportaReport)

namespace zelvora {

using namespace zel::ui;

namespace {
const bool registrata = (RegisterWindowClass(&TFImportaReport::Classe), true);

// Returns the first application component of type T, or null; a window is found only after
// InsertComponent has added it.
template <class T>
T* Aperta() {
    for (int i = 0; i < Application().ComponentCount(); ++i)
        if (auto* f = dynamic_cast<T*>(Application().Components(i))) return f;
    return nullptr;
}
}  // namespace

const TWindowClass& TFImportaReport::Classe() {
    using T = TFImportaReport;
    static const TWindowClassOf<T> c = [] {
        TWindowClassOf<T> c("TFImportaReport", zel::forms::U_ImportaReport, "TShapedForm");
        c.On("OkClick", &T::OkClick).On("AnnullaClick", &T::AnnullaClick).On("TastoGiu", &T::TastoGiu)
            .On("FormClose", &T::FormClose);
        c.Component("ListaCartelle", &T::ListaCartelle).Component("cxReport", &T::cxReport)
            .Component("cxCartella", &T::cxCartella).Component("BtnOk", &T::BtnOk).Component("BtnAnnulla", &T::BtnAnnulla);
        return c;
    }();
    return c;
}

TFImportaReport::TFImportaReport(TComponent* AOwner) : TShapedForm(AOwner) {
    (void)registrata;
    LoadForm(*this, Classe());
    TModuloReport* m = ModuloReport();
    // Without a report module or its view the folder stays empty.
    reportDir_ = m && m->RepView ? m->RepView->ReportDir() : std::string();
    ListaCartelle->Columns() = {{"Cartelle Report", 380, true}};
    ListaCartelle->ColumnsChanged();
    // Focusing a folder copies its name into the edit box, and OkClick reads the box, not the
    // tree.
    ListaCartelle->OnFocusedNodeChanged = [this](TObject*, TTreeListNode*, TTreeListNode* n) {
        cxCartella->SetText(n ? n->Text(0) : "");
    };
}

void TFImportaReport::Carica(const std::string& file) {
    // Loading the file already held returns early, which keeps a name or folder the user has
    // changed.
    if (file == file_) return;
    // May raise, so it runs before any member or control changes; the template loaded earlier then
    // stays in place.
    TImportaReport p = PreparaImportazione(file, reportDir_);
    file_ = file;
    cxReport->SetText(p.Nome);
    ListaCartelle->Clear();
    cxCartella->SetText("");
    for (const std::string& c : p.Cartelle) ListaCartelle->Add(nullptr, {c});
    // Cartella is an index into Cartelle, matching the node order just built; an empty list has no
    // node to focus.
    if (!p.Cartelle.empty()) ListaCartelle->SetFocusedNode(ListaCartelle->Root().Items(p.Cartella));
}

void TFImportaReport::OkClick() {
    try {
        if (cxCartella->Text().empty()) throw std::runtime_error("Nessuna cartella scelta");
        ImportaReport(file_, reportDir_, cxCartella->Text(), cxReport->Text());
    } catch (const std::exception& e) {
        MessaggioAttenzione(std::string("Errore nel salvataggio del report !\r\n") + e.what());
        return;
    }
    // The tree is rebuilt only after a successful save, so it can list the new template.
    if (auto* t = Aperta<TFTuttiReport>()) t->CreaAlberoReport();
    Close();
}

void TFImportaReport::AnnullaClick() {
    Close();
}

void TFImportaReport::TastoGiu(Word& key, TShiftState shift) {
    TastiFinestra(*this, nullptr, key, shift);
}

void TFImportaReport::FormClose(TCloseAction& Action) {
    Action = TCloseAction::caFree;
}

TFImportaReport* ApriImportaReport(const std::string& file) {
    TFImportaReport* f = Aperta<TFImportaReport>();
    const bool nuova = f == nullptr;
    if (nuova) {
        f = CreateForm<TFImportaReport>(nullptr);
        f->SetName("FImportaReport");
        Application().InsertComponent(f);
    }
    try {
        f->Carica(file);
    } catch (const std::exception& e) {
        MessaggioAttenzione(e.what());
        // A window created for this call is closed again if its file fails to load, and the caller
        // gets null. One that was already open stays and is returned with its previous template.
        if (nuova) {
            f->Close();
            return nullptr;
        }
        return f;
    }
    if (nuova) PosizionaFinestra(*f);
    f->Show();
    return f;
}

}  // namespace zelvora
