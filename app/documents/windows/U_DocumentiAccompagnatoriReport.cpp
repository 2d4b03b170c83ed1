// The document editor's reports: the name's templates and e-mail template, the additional
// reports of the name, their preview, print and edit.
#include "app/documents/windows/U_DocumentiAccompagnatori.h"

#include <algorithm>
#include <filesystem>
#include <optional>

#include "app/core/U_GlobaliDB.h"
#include "app/core/U_GlobaliZel.h"
#include "app/core/windows/U_ApriFinestre.h"
#include "app/core/windows/U_ImportiDigitati.h"
#include "app/core/windows/U_RegistroFinestre.h"
#include "app/core/windows/U_ZelFunctionFinestre.h"
#include "app/core/windows/U_ZelFunctionGriglie.h"
#include "app/documents/U_RecordLaterali.h"
#include "app/documents/U_StampaReport.h"
#include "app/documents/windows/internal/DocumentiAccompagnatori.h"
#include "platform/core/Text.h"

namespace zelvora {

using namespace zel::ui;

using namespace accompagnatori;

// Keeps the report boxes and the grid of additional reports in step with the document's name and
// type. CaricaReport fills the three template boxes and hands over to CaricaReportDet, which
// rebuilds the grid from the database. Changes to the name's templates and to the grid's rows are
// stored at once, apart from the document's save, and lists are read again so that the screen
// returns to what is stored. Preview, print and template editing go through amb_.Stampa, which may
// be missing.
void TFDocumentiAccompagnatori::CaricaReport(bool sempre) {
    const rDOCMAST& t = doc_.Testa();
    const std::pair<int, int> chiave{t.ID_NOMEDOC(), t.ID_TIPODOC()};
    // Calls for the same name and type cost no database read unless the caller forces one.
    if (!sempre && chiave == reportMostrati_) return;
    // Recorded before reading, so a failed read does not repeat its message on later calls for the
    // same pair, unless they pass true.
    reportMostrati_ = chiave;
    std::vector<std::string> report;
    TSceltaReport scelta;
    try {
        if (amb_.Stampa) report = amb_.Stampa->ReportDisponibili(t.ID_TIPODOC());
        // Without a name, scelta stays empty and no print template is selected.
        if (t.ID_NOMEDOC() > 0) scelta = LeggiSceltaReport(amb_.Documento.Rec, t.ID_NOMEDOC());
    } catch (const std::exception& e) {
        Avvisa(std::string("Report del documento non letti\n") + e.what());
    }
    const std::vector<std::string> tipo = report;  // the type's templates, for the additional ones
    // A name's template no longer among the type's is shown all the same, to be changed.
    std::vector<std::string> mail = report;
    // With the type's templates A and B and a stored C, cxReport lists C, A, B; a stored B adds
    // nothing. tipo and mail were copied earlier, so this insertion does not reach them.
    if (!scelta.REPORT.empty() && std::none_of(report.begin(), report.end(), [&](const std::string& r) {
            return zel::SameText(r, scelta.REPORT);
        }))
        report.insert(report.begin(), scelta.REPORT);
    // Since the blank entry is part of the list, an empty REPORT_MAIL selects it. With A, B and a
    // stored C the list becomes blank, A, B, C.
    mail.insert(mail.begin(), "");  // none: the print template
    if (!scelta.REPORT_MAIL.empty() && std::none_of(mail.begin(), mail.end(), [&](const std::string& r) {
            return zel::SameText(r, scelta.REPORT_MAIL);
        }))
        mail.push_back(scelta.REPORT_MAIL);
    const auto mostra = [](TComboBox* c, const std::vector<std::string>& voci, const std::string& scelto) {
        c->Items().Assign(voci);
        // The index starts at -1, so a value not found in the list leaves the box without a
        // selection.
        c->SetItemIndex(-1);
        for (std::size_t k = 0; k < voci.size(); ++k)
            if (zel::SameText(voci[k], scelto)) c->SetItemIndex(static_cast<int>(k));
    };
    // This box's choice is not stored with the name, so its text is taken before the items are
    // replaced and then looked up in the new list.
    const std::string file = cxReportDet->ItemIndex() < 0 ? std::string() : cxReportDet->Items()[cxReportDet->ItemIndex()];
    mostra(cxReportDet, tipo, file);
    mostra(cxReport, report, scelta.REPORT);
    mostra(cxREPORT_MAIL, mail, scelta.REPORT_MAIL);
    // The argument is evaluated before the grid is emptied, so the selected additional report can
    // be found again after the reload.
    CaricaReportDet(ReportDetScelto());
}

// Rebuilds the grid and selects the report with id scelto, or the first row when scelto is 0. With
// no name, or after a failed read, the grid ends up empty and its controls disabled.
void TFDocumentiAccompagnatori::CaricaReportDet(int scelto) {
    const int nome = doc_.Testa().ID_NOMEDOC();
    std::vector<TReportAggiuntivo> righe;
    try {
        if (nome > 0) righe = LeggiReportAggiuntivi(amb_.Documento.Rec, nome);
    } catch (const std::exception& e) {
        Avvisa(std::string("Report aggiuntivi non letti\n") + e.what());
    }
    reportDet_.EmptyDataSet();
    // The values follow the dataset's column order. STAMPA becomes "Sì" or an empty text, and the
    // check box below compares with that same text, so the two must change together.
    for (const TReportAggiuntivo& r : righe)
        reportDet_.LoadRow({zel::db::Value(r.ID_REPORT), zel::db::Value(r.REPORT),
                            zel::db::Value(std::string(r.STAMPA == 1 ? "Sì" : ""))});
    reportDet_.First();
    if (scelto > 0) reportDet_.Locate("ID_REPORT", zel::db::Value(scelto));
    // Setting the check box may fire ReportDetStampaClick, which would write the flag back and
    // reload the grid. The flag makes that handler return at once.
    mostraReportDet_ = true;
    cxReportDetStampa->SetChecked(!reportDet_.IsEmpty() && reportDet_.FieldByName("STAMPA").AsString() == "Sì");
    mostraReportDet_ = false;
    cxReportDetStampa->SetEnabled(!reportDet_.IsEmpty());
    BtnReportDetElimina->SetEnabled(!reportDet_.IsEmpty());
}

// Forces a read on opening the list, so that templates added since the last load can appear.
void TFDocumentiAccompagnatori::ReportDropDown() { CaricaReport(true); }

void TFDocumentiAccompagnatori::ReportChange() { ScegliReport(*cxReport, ScegliReportNome, true); }

void TFDocumentiAccompagnatori::ReportMailChange() { ScegliReport(*cxREPORT_MAIL, ScegliReportMailNome, false); }

// The template chosen in `lista` becomes the name's; the lists are read again when the
// choice fails, and after a print choice always (the e-mail template may have followed).
void TFDocumentiAccompagnatori::ScegliReport(TComboBox& lista,
                                             void (*scegli)(const TAmbienteRecord&, int, const std::string&),
                                             bool rileggi) {
    const int k = lista.ItemIndex(), nome = doc_.Testa().ID_NOMEDOC();
    if (k < 0) return;
    if (nome < 1) {
        Avvisa("Scegliere il tipo di documento prima del suo report");
        // The choice could not be stored, so the reload takes it off the box again.
        CaricaReport(true);
        return;
    }
    try {
        scegli(amb_.Documento.Rec, nome, lista.Items()[k]);
    } catch (const std::exception& e) {
        Avvisa(std::string("Report del documento non salvato\n") + e.what());
        // After a failed write the boxes are read again, which puts back the template actually
        // stored.
        rileggi = true;
    }
    if (rileggi) CaricaReport(true);
}

void TFDocumentiAccompagnatori::ReportAnteprimaClick() { Anteprima(false); }

void TFDocumentiAccompagnatori::ReportStampaClick() {
    const TEsitoOperazione e = StampaDocumento(amb_.Stampa, doc_.Testa().ID_DOC());
    // The message is shown whatever the outcome, success included.
    Avvisa(e.Messaggio);
}

void TFDocumentiAccompagnatori::ReportModificaClick() {
    const rDOCMAST& t = doc_.Testa();
    if (!amb_.Stampa) {
        Avvisa("Il motore dei report non è presente in questo programma");
        return;
    }
    const int k = cxReport->ItemIndex();
    try {
        // No selection passes an empty template name. A document without an id passes 0: an ID_DOC
        // of -1, for instance, is raised to 0.
        amb_.Stampa->Modifica(t.ID_TIPODOC(), k < 0 ? std::string() : cxReport->Items()[k], std::max(0, t.ID_DOC()));
    } catch (const std::exception& e) {
        Avvisa(e.what());
    }
}

int TFDocumentiAccompagnatori::ReportDetScelto() {
    // The 0 for an empty grid works as "none": CaricaReportDet then selects the first row, and the
    // handlers that need a row stop.
    return reportDet_.IsEmpty() ? 0 : reportDet_.FieldByName("ID_REPORT").AsInteger();
}

// Gives the template chosen for the additional reports. It warns the user itself when nothing is
// chosen, so callers just return on an empty result.
std::string TFDocumentiAccompagnatori::ReportDetFile() {
    const int k = cxReportDet->ItemIndex();
    if (k < 0) {
        Avvisa("Scegliere un report");
        return {};
    }
    return cxReportDet->Items()[k];
}

void TFDocumentiAccompagnatori::ReportDetDropDown() {
    const int k = cxReportDet->ItemIndex();
    // The choice is kept by name because positions can shift: B at index 1 in A, B moves to index
    // 2 when the new list is A, A2, B.
    const std::string file = k < 0 ? std::string() : cxReportDet->Items()[k];
    std::vector<std::string> voci;
    try {
        if (amb_.Stampa) voci = amb_.Stampa->ReportDisponibili(doc_.Testa().ID_TIPODOC());
    } catch (const std::exception& e) {
        Avvisa(std::string("Report del documento non letti\n") + e.what());
    }
    cxReportDet->Items().Assign(voci);
    cxReportDet->SetItemIndex(-1);
    for (std::size_t i = 0; i < voci.size(); ++i)
        if (zel::SameText(voci[i], file)) cxReportDet->SetItemIndex(static_cast<int>(i));
}

void TFDocumentiAccompagnatori::ReportDetStampaClick() {
    // Ignores the change CaricaReportDet makes itself while showing the selected row.
    if (mostraReportDet_) return;
    const int id = ReportDetScelto();
    if (id < 1) return;
    try {
        ImpostaStampaReportAggiuntivo(amb_.Documento.Rec, id, cxReportDetStampa->Checked());
    } catch (const std::exception& e) {
        Avvisa(std::string("Report aggiuntivo non salvato\n") + e.what());
    }
    // Runs after a failure too: the check box then returns to the stored value, with the same row
    // selected.
    CaricaReportDet(id);
}

void TFDocumentiAccompagnatori::ReportDetEliminaClick() {
    const int id = ReportDetScelto();
    if (id < 1) return;
    try {
        CancellaReportAggiuntivo(amb_.Documento.Rec, id);
    } catch (const std::exception& e) {
        Avvisa(std::string("Report aggiuntivo non tolto\n") + e.what());
    }
    // The deleted row cannot be selected again, so no id is passed.
    CaricaReportDet();
}

void TFDocumentiAccompagnatori::ReportDetAggiungiClick() {
    const int nome = doc_.Testa().ID_NOMEDOC();
    if (nome < 1) {
        Avvisa("Scegliere il tipo di documento prima del suo report");
        return;
    }
    const std::string file = ReportDetFile();
    if (file.empty()) return;
    // Stays 0 if adding fails, and the reload then selects the first row; otherwise the new report
    // is selected.
    int id = 0;
    try {
        id = AggiungiReportAggiuntivo(amb_.Documento.Rec, nome, file);
    } catch (const std::exception& e) {
        Avvisa(std::string("Report aggiuntivo non salvato\n") + e.what());
    }
    CaricaReportDet(id);
}

void TFDocumentiAccompagnatori::ReportDetAnteprimaClick() {
    const std::string file = ReportDetFile();
    if (file.empty()) return;
    // Previewing speaks up only on failure, unlike printing below, which passes its message on in
    // both cases.
    if (const TEsitoOperazione e = AnteprimaReportDocumento(amb_.Stampa, doc_.Testa().ID_DOC(), file); !e.Fatto)
        Avvisa(e.Messaggio);
}

void TFDocumentiAccompagnatori::ReportDetStampaDocClick() {
    const std::string file = ReportDetFile();
    if (file.empty()) return;
    Avvisa(StampaReportDocumento(amb_.Stampa, doc_.Testa().ID_DOC(), file).Messaggio);
}

void TFDocumentiAccompagnatori::ReportDetModificaClick() {
    // The engine is tested before it is used and before the user is asked to choose a template.
    if (!amb_.Stampa) {
        Avvisa("Il motore dei report non è presente in questo programma");
        return;
    }
    const std::string file = ReportDetFile();
    if (file.empty()) return;
    try {
        amb_.Stampa->Modifica(doc_.Testa().ID_TIPODOC(), file, std::max(0, doc_.Testa().ID_DOC()));
    } catch (const std::exception& e) {
        Avvisa(e.what());
    }
}

}  // namespace zelvora
