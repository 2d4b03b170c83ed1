/*
 * Turns spreadsheet lines into sales documents in two steps, reading and importing. ApriClick
 * fills lette_ and has it resolved, Mostra copies it into righe_ for the grid, and ImportaClick
 * works from lette_, so the read-only grid is just a view. An empty lette_ means there is nothing
 * to import, and both a failed read and a finished import leave it that way. The import lets
 * window messages through while it runs, so the buttons and frmStato_ guard it until it ends.
 */
#include "app/documents/windows/U_ImportaDocumentiVascotta.h"

#include <filesystem>
#include <tuple>

#include "app/core/U_GlobaliZel.h"
#include "app/core/windows/U_Messaggi.h"
#include "app/core/windows/U_RegistroFinestre.h"
#include "platform/core/Text.h"
#include "platform/ui/FileDialogs.h"

ZEL_FORM(U_ImportaDocumentiVascotta)

namespace zelvora {

using namespace zel::ui;
using zel::db::FieldType;
using zel::db::Value;

namespace {
const bool registrata = (RegisterWindowClass(&TFImportaDocumentiVascotta::Classe), true);
}  // namespace

// The environment and the ini path are taken inside the lambda, when a window is created, not at
// registration.
void RegistraImportaVascotta() {
    RegistraFinestra("TFImportaDocumentiVascotta", [](TComponent* owner) -> TForm* {
        return new TFImportaDocumentiVascotta(owner, AmbienteDocumenti(), CartellaProgramma() + kIniVascotta);
    });
}

const TWindowClass& TFImportaDocumentiVascotta::Classe() {
    using T = TFImportaDocumentiVascotta;
    // Built once, at the first call. The strings must match the handler and component names in the
    // layout, because LoadForm connects them through this table.
    static const TWindowClassOf<T> c = [] {
        TWindowClassOf<T> c("TFImportaDocumentiVascotta", zel::forms::U_ImportaDocumentiVascotta, "TShapedForm");
        c.On("FileCambiato", &T::FileCambiato).On("FileButtonClick", &T::FileButtonClick).On("ApriClick", &T::ApriClick)
            .On("ImportaClick", &T::ImportaClick).On("FormKeyDown", &T::FormKeyDown)
            .On("FormCloseQuery", &T::FormCloseQuery).On("FormClose", &T::FormClose);
        c.Component("cxFILE_IMP", &T::cxFILE_IMP).Component("cxFileButton", &T::cxFileButton)
            .Component("btnApri", &T::btnApri).Component("btnImporta", &T::btnImporta).Component("DsRighe", &T::DsRighe)
            .Component("Griglia", &T::Griglia).Component("cxBar", &T::cxBar);
        return c;
    }();
    return c;
}

TFImportaDocumentiVascotta::TFImportaDocumentiVascotta(TComponent* AOwner, const TAmbienteDocumenti& amb,
                                                       std::string fileIni)
    : TShapedForm(AOwner),
      amb_(amb),
      fileIni_(std::move(fileIni)),
      righe_(zel::db::FieldDefs{{"ID", FieldType::Integer},
                                {"Cliente", FieldType::String, 80},
                                {"nDoc", FieldType::Integer},
                                {"dataDoc", FieldType::Date},
                                {"coda", FieldType::String, 20},
                                {"qta", FieldType::Numeric, 0, 4},
                                {"COLONNA_H", FieldType::Numeric, 0, 4},
                                {"Nomedoc", FieldType::String, 30},
                                {"COLONNA_G", FieldType::String, 1000}}) {
    (void)registrata;
    LoadForm(*this, Classe());
    // Possible only after LoadForm, which sets the component pointers; before it DsRighe is null.
    DsRighe->SetDataSet(&righe_);
    for (const auto& [campo, titolo, larghezza] : std::initializer_list<std::tuple<const char*, const char*, int>>{
             {"ID", "ID", 40}, {"Cliente", "Cliente", 180}, {"nDoc", "nDoc", 60}, {"dataDoc", "dataDoc", 80},
             {"coda", "coda", 100}, {"qta", "qta", 60}, {"COLONNA_H", "Prezzo", 70}, {"Nomedoc", "Nomedoc", 120},
             {"COLONNA_G", "Riga libera", 200}}) {
        TColumn& c = Griglia->AddColumn(campo, titolo, larghezza);
        c.ReadOnly = true;
        if (std::string(campo) == "dataDoc") c.DisplayFormat = "dd/mm/yyyy";
    }
    // An ini that cannot be read does not stop the window: file_ stays empty and the user can pick
    // a file.
    try {
        file_ = LeggiFileVascotta(fileIni_);
    } catch (const std::exception& e) {
        MessaggioAttenzione(e.what());
    }
    cxFILE_IMP->SetText(file_);
}

TFImportaDocumentiVascotta::~TFImportaDocumentiVascotta() {
    // righe_ is destroyed before the base class part of the form, so the source must let go of it
    // first.
    if (DsRighe) DsRighe->SetDataSet(nullptr);
}

// Takes the path from the edit box, trimmed. file_ changes before the ini is written, so a failed
// write gives a warning but the path still works in this window.
void TFImportaDocumentiVascotta::FileCambiato() {
    const std::string f = zel::Trim(cxFILE_IMP->Text());
    if (f == file_) return;
    file_ = f;
    try {
        ScriviFileVascotta(fileIni_, f);
    } catch (const std::exception& e) {
        MessaggioAttenzione(e.what());
    }
}

// Calls FileCambiato itself after setting the text, so the choice is stored whether or not the
// edit box raises its event; a second call finds the path equal to file_ and returns.
void TFImportaDocumentiVascotta::FileButtonClick() {
    TOpenDialog d(this);
    d.SetFilter("Excel (*.xls;*.xlsx;*.ods)|*.xls;*.xlsx;*.ods|Tutti i file|*");
    d.SetFileName(file_);
    d.SetOptions(d.Options() | ofFileMustExist);
    if (!d.Execute()) return;
    cxFILE_IMP->SetText(d.FileName());
    FileCambiato();
}

// Rebuilds the grid's dataset from lette_. The values go in by position, so their order must
// follow the field list in the constructor; a line without a date gets a null.
void TFImportaDocumentiVascotta::Mostra() {
    righe_.EmptyDataSet();
    for (const TRigaVascotta& r : lette_)
        righe_.LoadRow({r.ID, r.Cliente, r.nDoc, r.dataDoc ? Value(*r.dataDoc) : Value(), r.coda, r.qta, r.COLONNA_H,
                        r.Nomedoc, r.COLONNA_G});
    righe_.First();
}

// FileCambiato runs first to pick up a path typed but not yet stored. The old lines are dropped
// before the check, so a missing file leaves an empty grid and nothing to import.
void TFImportaDocumentiVascotta::ApriClick() {
    FileCambiato();
    lette_.clear();
    if (file_.empty() || !std::filesystem::is_regular_file(file_)) {
        Mostra();
        MessaggioAttenzione("Il file: " + file_ + " non esiste !");
        return;
    }
    try {
        lette_ = LeggiVascotta(file_);
        RisolviVascotta(amb_.Documento.Rec, lette_);
    } catch (const std::exception& e) {
        // RisolviVascotta may throw after the lines were read, and lines only partly resolved must
        // not reach the import.
        lette_.clear();
        MessaggioAttenzione(std::string("ERRORE!\r\n") + e.what());
    }
    Mostra();
}

void TFImportaDocumentiVascotta::ImportaClick() {
    if (lette_.empty()) return;
    cxBar->SetMin(0);
    // The bar's scale is the ID of the last line: with a last ID of 40, a progress of 10 fills a
    // quarter.
    cxBar->SetMax(lette_.back().ID);
    TEsitoVascotta e;
    // The window stays live while it runs: nothing in it starts a second run.
    for (TButton* b : {btnApri, btnImporta, cxFileButton}) b->SetEnabled(false);
    std::string errore;
    // Must be set before the import starts, because ProcessMessages can deliver Escape or a click
    // on the close button; FormCloseQuery then refuses.
    frmStato_ = TStatoDoc::stEdit;
    try {
        e = ImportaVascotta(amb_.Documento.Rec, lette_, [this](int n) {
            cxBar->SetPosition(n);
            Application().ProcessMessages();
        });
    } catch (const std::exception& x) {
        errore = x.what();
    }
    // Reached after an exception as well, since the catch only keeps its text. Without this the
    // window could no longer be closed.
    frmStato_ = TStatoDoc::stBrowse;
    for (TButton* b : {btnApri, btnImporta, cxFileButton}) b->SetEnabled(true);
    // On failure lette_ stays as it is, so the import can be started again without rereading the
    // file.
    if (!errore.empty()) {
        MessaggioAttenzione(errore);
        return;
    }
    for (const std::string& a : e.Avvisi) MessaggioAttenzione(a);
    // Committed with their numbers: each posted document now has its EDI file.
    for (int id : e.Documenti) EsportaEdiDopoPosting(amb_.Documento, id);
    // A second click on the import finds nothing to do. The skipped lines leave the grid too, so
    // the closing message is where the user sees them.
    lette_.clear();
    Mostra();
    std::string testo = "Finito";
    if (!e.Saltate.empty()) {
        testo += "\r\nRighe non importate:";
        for (const std::string& s : e.Saltate) testo += "\r\n" + s;
    }
    MessaggioAttenzione(testo);
}

// Escape closes; Enter moves to the next control, or to the previous one with Shift. In the grid
// Enter is left to the grid. Setting Key to 0 marks the key as handled.
void TFImportaDocumentiVascotta::FormKeyDown(Word& Key, TShiftState Shift) {
    if (Key == VK_ESCAPE) {
        Key = 0;
        Close();
    } else if (Key == VK_RETURN && ActiveControl() != Griglia) {
        if (TWinControl* n = FindNextControl(ActiveControl(), !Shift.Contains(ssShift))) SetActiveControl(n);
        Key = 0;
    }
}

void TFImportaDocumentiVascotta::FormCloseQuery(bool& CanClose) {
    CanClose = frmStato_ == TStatoDoc::stBrowse;
    if (!CanClose) MessaggioAttenzione("Salvare le modifiche prima di chiudere la finestra !");
}

void TFImportaDocumentiVascotta::FormClose(TCloseAction& Action) { Action = caFree; }

}  // namespace zelvora
