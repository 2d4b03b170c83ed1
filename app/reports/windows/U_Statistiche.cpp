/*
 * Runs three statistics windows: a main one with the report templates and the stored statistics, a
 * result window that runs one statistic's query into a grid, and a multi-year window reached from
 * the main one in debug mode. The main window copies the statistics into an in-memory dataset as
 * it is built, and opening a row passes its key to ApriStatisticheGrafici, which creates, loads
 * and shows a result window. The main and multi-year windows note in their constructors whether
 * the database answered, and FormShow closes them if it did not.
 */
#include "app/reports/windows/U_Statistiche.h"

#include <algorithm>
#include <stdexcept>

#include "app/core/U_FunzioniFile.h"
#include "app/core/windows/U_ApriFinestre.h"
#include "app/core/windows/U_Messaggi.h"
#include "app/core/windows/U_RegistroFinestre.h"
#include "app/reports/U_ModuloReport.h"
#include "app/reports/U_RepView.h"
#include "app/reports/U_Statistiche.h"
#include "app/reports/windows/U_Stampa.h"

ZEL_FORM(U_Statistiche)
ZEL_FORM(U_StatisticheGrafici)
ZEL_FORM(U_StatistichePluriannuali)

namespace zelvora {

using namespace zel::ui;

namespace {
// These flags exist for their initializers: the window classes are registered during static
// initialization, before a window can be asked for by its class name. The comma expression makes
// each flag true.
const bool registrata = (RegisterWindowClass(&TFStatistiche::Classe), true);
const bool registrataG = (RegisterWindowClass(&TFStatisticheGrafici::Classe), true);
const bool registrataP = (RegisterWindowClass(&TFStatistichePluriannuali::Classe), true);

bool Debug() {
    TModuloReport* m = ModuloReport();
    // False when there is no report module or when its Debug callback is not set; the callback is
    // tested before it is called.
    return m && m->Debug && m->Debug();
}
}  // namespace

const TWindowClass& TFStatistiche::Classe() {
    using T = TFStatistiche;
    static const TWindowClassOf<T> c = [] {
        TWindowClassOf<T> c("TFStatistiche", zel::forms::U_Statistiche, "TShapedForm");
        c.On("btnStampeclick", &T::btnStampeclick).On("ArchivioClick", &T::ArchivioClick)
            .On("PluriannualiClick", &T::PluriannualiClick)
            .On("StatistichePluriannualiClick", &T::StatistichePluriannualiClick)
            .On("BtnVideoClick", &T::BtnVideoClick).On("BtnStampaClick", &T::BtnStampaClick)
            .On("BtnDesignerClick", &T::BtnDesignerClick).On("ApriStatisticaClick", &T::ApriStatisticaClick)
            .On("TastoGiu", &T::TastoGiu).On("FormShow", &T::FormShow).On("FormClose", &T::FormClose);
        c.Component("BtnStampe", &T::BtnStampe).Component("BtnArchivio", &T::BtnArchivio).Component("Pagine", &T::Pagine)
            .Component("ListaReport", &T::ListaReport).Component("BtnDesigner", &T::BtnDesigner)
            .Component("BtnVideo", &T::BtnVideo).Component("BtnStampa", &T::BtnStampa)
            .Component("BtnApriStatistica", &T::BtnApriStatistica).Component("DsStatistiche", &T::DsStatistiche)
            .Component("GrStatistiche", &T::GrStatistiche).Component("BtnPluriannuali", &T::BtnPluriannuali)
            .Component("BtnStatistichePluriannuali", &T::BtnStatistichePluriannuali);
        return c;
    }();
    return c;
}

TFStatistiche::TFStatistiche(TComponent* AOwner)
    : TShapedForm(AOwner),
      statistiche_(zel::db::Dataset::CreateInMemory(
          {{"ID_STATISTICHE", zel::db::FieldType::Integer}, {"DESCRIZIONE", zel::db::FieldType::String}})) {
    (void)registrata;
    LoadForm(*this, Classe());
    // The tabs are hidden, so the user changes page through the buttons, whose handlers set page
    // 0, 1 or 2.
    for (int i = 0; i < Pagine->PageCount(); ++i) Pagine->Pages(i)->SetTabVisible(false);
    Pagine->SetActivePageIndex(0);
    BtnStampe->SetDown(true);
    // The button is hidden outside debug mode, and StatistichePluriannualiClick checks the mode
    // again for itself.
    BtnStatistichePluriannuali->SetVisible(Debug());
    // The templates come from the folder whose name starts with "44-", found by CartellaArea.
    CaricaReport("44", "Statistiche");
    TModuloReport* m = ModuloReport();
    if (!m || !m->Amb.Dati) return;
    try {
        // Rows are copied one by one, so the grid works on memory and needs no open query.
        for (const TStatistica& s : ElencoStatistiche(*m->Amb.Dati)) {
            statistiche_.Append();
            statistiche_.FieldByName("ID_STATISTICHE").SetValue(s.ID_STATISTICHE);
            statistiche_.FieldByName("DESCRIZIONE").SetValue(s.DESCRIZIONE);
            statistiche_.Post();
        }
        // Set only after the whole list has been read. An exception skips it, and FormShow then
        // closes the window.
        connesso_ = true;
    } catch (const std::exception& e) {
        MessaggioAttenzione(std::string("Non riesco ad aprire il database\r\n") + e.what());
    }
    // Appending leaves the cursor on the last row, so it goes back to the first before the grid is
    // attached.
    statistiche_.First();
    DsStatistiche->SetDataSet(&statistiche_);
}

TFStatistiche::~TFStatistiche() {
    // statistiche_ is a member and is destroyed before the base class part of the form, so the
    // data source must let go of it first.
    if (DsStatistiche) DsStatistiche->SetDataSet(nullptr);
}

void TFStatistiche::CaricaReport(const std::string& R, const std::string& Titolo) {
    TModuloReport* m = ModuloReport();
    // Without a report host or a matching folder the path is empty and no file is listed, so
    // Scelto returns "" and the buttons ask for a choice.
    subDir_ = m && m->RepView ? CartellaArea(m->RepView->ReportDir(), R) : std::string();
    std::vector<std::string> nomi;
    if (!subDir_.empty()) ElencoFile(subDir_, nomi, Rext, false);
    std::sort(nomi.begin(), nomi.end());
    ListaReport->Items().Clear();
    for (const std::string& n : nomi) ListaReport->Items().Add(n);
    if (!nomi.empty()) ListaReport->SetItemIndex(0);
    SetCaption(Titolo);
}

std::string TFStatistiche::Scelto() const {
    const int i = ListaReport->ItemIndex();
    if (i < 0 || i >= ListaReport->Items().Count()) return {};
    return subDir_ + ListaReport->Items()[i];
}

void TFStatistiche::btnStampeclick() { Pagine->SetActivePageIndex(0); }
void TFStatistiche::ArchivioClick() { Pagine->SetActivePageIndex(1); }
void TFStatistiche::PluriannualiClick() { Pagine->SetActivePageIndex(2); }

void TFStatistiche::StatistichePluriannualiClick() {
    if (!Debug()) return;
    if (TForm* f = CreaFinestraUnaVolta("TFStatistichePluriannuali")) {
        f->Show();
        f->BringToFront();
    }
}

void TFStatistiche::BtnVideoClick() {
    const std::string r = Scelto();
    if (r.empty()) return MessaggioAttenzione("Selezionare un report");
    if (TModuloReport* m = ModuloReport(); m && m->RepView) m->RepView->ReportAnteprima({r, variabili_, {}, false});
}

void TFStatistiche::BtnStampaClick() {
    const std::string r = Scelto();
    if (r.empty()) return MessaggioAttenzione("Selezionare un report");
    TModuloReport* m = ModuloReport();
    if (!m || !m->RepView) return;
    try {
        m->RepView->ReportStampa({r, variabili_, {}, false}, 1, "");  // the current printer, no dialog
    } catch (const std::exception& e) {
        MessaggioAttenzione(std::string("non riesco a stampare\r\n") + e.what());
    }
}

void TFStatistiche::BtnDesignerClick() {
    const std::string r = Scelto();
    if (r.empty()) return MessaggioAttenzione("Selezionare un report");
    if (TModuloReport* m = ModuloReport(); m && m->RepView) m->RepView->ReportModifica({r, variabili_, {}, false});
}

void TFStatistiche::ApriStatisticaClick() {
    // Both ends are true at once only when the dataset has no rows, so there is no current row to
    // read.
    if (statistiche_.Eof() && statistiche_.Bof()) return;
    const zel::db::Field f = statistiche_.FieldByName("ID_STATISTICHE");
    // A null key becomes 0 and fails the test below, so a result window opens only for keys from 1
    // upwards.
    const int id = f.IsNull() ? 0 : f.AsInteger();
    if (id >= 1) ApriStatisticheGrafici(id);
}

void TFStatistiche::TastoGiu(Word& Key, TShiftState) {
    if (Key == VK_ESCAPE) Close();
}

void TFStatistiche::FormShow() {
    // The constructor only records the failure; the window is closed here, once it is being shown,
    // and FormClose then has it freed.
    if (!connesso_) Close();
}

void TFStatistiche::FormClose(TCloseAction& Action) { Action = caFree; }

// ---------------------------------------------------------------- results

const TWindowClass& TFStatisticheGrafici::Classe() {
    using T = TFStatisticheGrafici;
    static const TWindowClassOf<T> c = [] {
        TWindowClassOf<T> c("TFStatisticheGrafici", zel::forms::U_StatisticheGrafici, "TShapedForm");
        c.On("EsportaClick", &T::EsportaClick).On("TastoGiu", &T::TastoGiu).On("FormShow", &T::FormShow)
            .On("FormClose", &T::FormClose);
        c.Component("lblDescrizione", &T::lblDescrizione).Component("DsRisultato", &T::DsRisultato)
            .Component("Griglia", &T::Griglia).Component("BtnEsporta", &T::BtnEsporta);
        return c;
    }();
    return c;
}

// The result starts as a dataset without fields and is replaced by Carica, since the columns are
// known only after the query has run.
TFStatisticheGrafici::TFStatisticheGrafici(TComponent* AOwner)
    : TShapedForm(AOwner), risultato_(zel::db::Dataset::CreateInMemory({})) {
    (void)registrataG;
    LoadForm(*this, Classe());
}

TFStatisticheGrafici::~TFStatisticheGrafici() {
    // The data source is detached before the member risultato_ is destroyed.
    if (DsRisultato) DsRisultato->SetDataSet(nullptr);
}

void TFStatisticheGrafici::Carica(int id) {
    TModuloReport* m = ModuloReport();
    if (!m || !m->Amb.Dati) return;
    std::optional<TStatistica> s;
    try {
        // Reading the stored statistic and running its query fail separately: an error here shows
        // the database message, one in the query below shows the statement.
        s = LeggiStatistica(*m->Amb.Dati, id);
    } catch (const std::exception& e) {
        MessaggioAttenzione(std::string("Non riesco ad aprire il database\r\n") + e.what());
        return;
    }
    // No statistic has this key: the window keeps its empty grid and no message is shown.
    if (!s) return;
    descrizione_ = s->DESCRIZIONE;
    lblDescrizione->SetCaption(descrizione_);
    // DsRisultato points at risultato_, whose content is about to be replaced, so it is detached
    // first. The old columns go as well, because each query brings its own fields. If the query
    // then fails, the description is shown over an empty grid.
    DsRisultato->SetDataSet(nullptr);
    Griglia->ClearColumns();
    try {
        risultato_ = EseguiStatistica(*m->Amb.Dati, s->QUERY);
    } catch (const std::exception& e) {
        // The statement's text, so that whoever wrote it can mend it; then the reason.
        MessaggioAttenzione(s->QUERY + "\r\n" + e.what());
        return;
    }
    // One column is made for each field of the result, with the field's name also as its title: a
    // query returning ANNO and TOTALE gives two columns.
    for (const zel::db::FieldDef& f : risultato_.GetFieldDefs()) Griglia->AddColumn(f.name, f.name, 100);
    risultato_.First();
    // Attached last, when the columns are in place and the cursor is on the first row.
    DsRisultato->SetDataSet(&risultato_);
}

// The description set by Carica goes along with the grid, so the export carries the statistic's
// own name.
void TFStatisticheGrafici::EsportaClick() { EsportaGriglia(Griglia, descrizione_); }

void TFStatisticheGrafici::TastoGiu(Word& Key, TShiftState Shift) {
    if (Key == VK_ESCAPE) {
        Close();
    } else if (Key == VK_RETURN && !dynamic_cast<TDBGrid*>(ActiveControl())) {
        // Enter moves the focus to the next control and Shift+Enter to the previous one. In a grid
        // this branch is not taken, so the grid keeps its own Enter.
        if (TWinControl* n = FindNextControl(ActiveControl(), !Shift.Contains(ssShift))) SetActiveControl(n);
        // Zero marks the key as used, so it is not processed further.
        Key = 0;
    }
}

void TFStatisticheGrafici::FormShow() { PosizionaFinestra(*this); }

void TFStatisticheGrafici::FormClose(TCloseAction& Action) { Action = caFree; }

// ---------------------------------------------------------------- multi-year

const TWindowClass& TFStatistichePluriannuali::Classe() {
    using T = TFStatistichePluriannuali;
    static const TWindowClassOf<T> c = [] {
        TWindowClassOf<T> c("TFStatistichePluriannuali", zel::forms::U_StatistichePluriannuali, "TShapedForm");
        c.On("TastoGiu", &T::TastoGiu).On("FormShow", &T::FormShow).On("FormClose", &T::FormClose);
        return c;
    }();
    return c;
}

TFStatistichePluriannuali::TFStatistichePluriannuali(TComponent* AOwner) : TShapedForm(AOwner) {
    (void)registrataP;
    LoadForm(*this, Classe());
    TModuloReport* m = ModuloReport();
    try {
        // Thrown inside the try on purpose, so that a missing connection takes the same path as
        // one that fails: a message, and connesso_ not set.
        if (!m || !m->Amb.Dati) throw std::runtime_error("nessuna connessione");
        // Called only to see whether it throws; the connection it returns is not used.
        m->Amb.Dati->Connessione();
        connesso_ = true;
    } catch (const std::exception& e) {
        MessaggioAttenzione(std::string("Non riesco ad aprire il database\r\n") + e.what());
    }
}

void TFStatistichePluriannuali::TastoGiu(Word& Key, TShiftState) {
    if (Key == VK_ESCAPE) Close();
}

void TFStatistichePluriannuali::FormShow() {
    if (!connesso_) Close();
}

void TFStatistichePluriannuali::FormClose(TCloseAction& Action) { Action = caFree; }

TFStatisticheGrafici* ApriStatisticheGrafici(int id) {
    auto* f = new TFStatisticheGrafici(nullptr);
    static int contatore = 0;
    // Several result windows may be open at once, so each gets its own name: the first is
    // "FStatisticheGrafici_1", the next ends in 2.
    f->SetName("FStatisticheGrafici_" + std::to_string(++contatore));
    // The application becomes the owner, and closing the window frees it through caFree, so
    // callers must not delete the returned pointer.
    Application().InsertComponent(f);
    // Loaded before it is shown. Carica reports its own database errors and returns normally, so
    // the window appears even when there is no result.
    f->Carica(id);
    f->Show();
    return f;
}

}  // namespace zelvora
