/*
 * Imports invoices from an Excel sheet and keeps the list of schools whose five items are used to
 * create them. ApriFile reads the sheet, CaricaFoglio turns it into righe_, MostraRighe copies
 * righe_ to the grid, and cxImportaClick passes righe_ with the current school and date to
 * CreaFattureQuilvane. Schools live in scuole_, in the same order as the entries of the Scuole
 * box, with corrente_ as the index in both. Editing works on the draft bozza_ while modifica_ is
 * true; ScuoleAfterPost moves the draft into scuole_ and writes the file. Import and closing are
 * refused during an edit.
 */
#include "app/journal/windows/U_importaQuilvaneFinestra.h"

#include <filesystem>

#include "app/core/windows/U_Messaggi.h"
#include "app/core/windows/U_TastiNavigatore.h"
#include "platform/core/DateTime.h"
#include "platform/core/Text.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/FileDialogs.h"

ZEL_FORM(U_importaQuilvane)

namespace zelvora {

using namespace zel::ui;
using zel::db::FieldType;
using zel::db::Value;

namespace {
// Evaluated for its side effect, during static initialisation: it makes the class known before a
// window is created.
const bool registrata = (RegisterWindowClass(&TFimportaQuilvane::Classe), true);
}  // namespace

const TWindowClass& TFimportaQuilvane::Classe() {
    using T = TFimportaQuilvane;
    // One table for all windows of this class, made on first use. Its names must agree with those
    // in the form layout.
    static const TWindowClassOf<T> c = [] {
        TWindowClassOf<T> c("TFimportaQuilvane", zel::forms::U_importaQuilvane, "TShapedForm");
        c.On("btnApriFileClick", &T::btnApriFileClick).On("cxImportaClick", &T::cxImportaClick)
            .On("ScuoleChange", &T::ScuoleChange).On("NuovaScuolaClick", &T::NuovaScuolaClick)
            .On("ModificaScuolaClick", &T::ModificaScuolaClick).On("ScuoleAfterPost", &T::ScuoleAfterPost)
            .On("ScuoleAfterDelete", &T::ScuoleAfterDelete).On("VoceArticoloExit", &T::VoceArticoloExit)
            .On("VoceDescrizioneExit", &T::VoceDescrizioneExit).On("FormKeyDown", &T::FormKeyDown)
            .On("FormCloseQuery", &T::FormCloseQuery).On("FormClose", &T::FormClose);
        c.Component("btnApriFile", &T::btnApriFile).Component("btnNuova", &T::btnNuova)
            .Component("btnModifica", &T::btnModifica).Component("btnSalva", &T::btnSalva)
            .Component("btnElimina", &T::btnElimina).Component("cxImporta", &T::cxImporta)
            .Component("lblFile", &T::lblFile).Component("DataFattura", &T::DataFattura)
            .Component("SCUOLA", &T::SCUOLA).Component("Scuole", &T::Scuole).Component("DsFatture", &T::DsFatture)
            .Component("grdFatture", &T::grdFatture).Component("Progresso", &T::Progresso);
        return c;
    }();
    return c;
}

TFimportaQuilvane::TFimportaQuilvane(TComponent* AOwner, TAmbienteQuilvane amb)
    : TShapedForm(AOwner),
      amb_(std::move(amb)),
      fatture_(zel::db::FieldDefs{{"ID", FieldType::Integer},
                                  {"ID_DOC", FieldType::Integer},
                                  {"NUMERO", FieldType::Integer},
                                  {"ID_CLI", FieldType::Integer},
                                  {"GENITORE", FieldType::String, 80},
                                  {"INDIRIZZO", FieldType::String, 200},
                                  {"CFIS", FieldType::String, 20},
                                  {"ID_DES", FieldType::Integer},
                                  {"ALUNNO", FieldType::String, 80},
                                  {"DESC_RETTA", FieldType::String, 100},
                                  {"RETTA", FieldType::Numeric, 0, 2},
                                  {"ISCRIZIONE", FieldType::Numeric, 0, 2},
                                  {"PASTO", FieldType::Numeric, 0, 2},
                                  {"SPESE", FieldType::Numeric, 0, 2},
                                  {"ACCESSORI", FieldType::Numeric, 0, 2}}) {
    (void)registrata;
    LoadForm(*this, Classe());
    // Index i ties together the three boxes of an item and Voci[i] of a school. The boxes are
    // looked up by name, the plain item name being the description. The layout must hold all
    // fifteen as TEdit, since MostraScuola and Abilita use the pointers directly.
    for (std::size_t i = 0; i < 5; ++i) {
        const std::string v = kVociScuola[i];
        ID_AAA[i] = dynamic_cast<TEdit*>(FindComponent("ID_AAA_" + v));
        DES[i] = dynamic_cast<TEdit*>(FindComponent(v));
        CCO[i] = dynamic_cast<TEdit*>(FindComponent("CCO_" + v));
    }
    DsFatture->SetDataSet(&fatture_);
    // The columns follow the dataset definition, so a field added there appears in the grid
    // without further work. Names and address get width 140, the rest 70. The ID column shows the
    // row count, and amounts get two decimals.
    for (int i = 0; i < fatture_.FieldCount(); ++i) {
        const std::string n = fatture_.Fields(i).FieldName();
        TColumn& c = grdFatture->AddColumn(n, n, n == "GENITORE" || n == "ALUNNO" || n == "INDIRIZZO" ? 140 : 70);
        c.ReadOnly = true;
        if (n == "ID") c.Summary = skCount;
        if (fatture_.Fields(i).DataType() == FieldType::Numeric) c.DisplayFormat = "#,##0.00";
    }
    // An invoice already there is drawn as an error.
    grdFatture->OnGetContentStyle = [](const zel::db::Dataset& r, const TColumn* col, TCellStyle& st) {
        // Colours just the ID_DOC cell and not the whole row, when its value is above 0.
        if (col && col->FieldName == "ID_DOC" && r.FieldByName("ID_DOC").AsLargeInt() > 0) {
            st.Color = 0x0000FF;
            st.TextColor = 0xFFFFFF;
        }
    };
    DataFattura->SetText(zel::DateToStr(zel::Date()));
    // Without a FileScuole callback the path is empty, and ScriviFile then writes nothing.
    fileScuole_ = amb_.FileScuole ? amb_.FileScuole() : std::string();
    try {
        scuole_ = LeggiScuole(fileScuole_);
    } catch (const std::exception& e) {
        MessaggioAttenzione(e.what());
    }
    for (const TScuola& s : scuole_) Scuole->Items().Add(s.SCUOLA);
    // -1 stands for no school selected. Otherwise corrente_ must be a valid index of scuole_,
    // because ScuolaCorrente does not check the upper bound.
    corrente_ = scuole_.empty() ? -1 : 0;
    Scuole->SetItemIndex(corrente_);
    MostraScuola();
    Abilita();
}

TFimportaQuilvane::~TFimportaQuilvane() {
    // fatture_ is a member and is destroyed before the form's own components, so the data source
    // has to let go of it here.
    if (DsFatture) DsFatture->SetDataSet(nullptr);
}

// Returns a copy: the draft during an edit, otherwise the selected school, or a blank one when
// corrente_ is -1. Changing the result therefore has no effect on scuole_.
TScuola TFimportaQuilvane::ScuolaCorrente() const {
    if (modifica_) return bozza_;
    return corrente_ >= 0 ? scuole_[static_cast<std::size_t>(corrente_)] : TScuola{};
}

void TFimportaQuilvane::MostraScuola() {
    const TScuola s = ScuolaCorrente();
    SCUOLA->SetText(s.SCUOLA);
    for (std::size_t i = 0; i < 5; ++i) {
        // A code of 0 means no article and is shown as an empty box; VoceArticoloExit reads an
        // empty box back as 0.
        ID_AAA[i]->SetText(s.Voci[i].ID_AAA > 0 ? std::to_string(s.Voci[i].ID_AAA) : "");
        DES[i]->SetText(s.Voci[i].DES);
        CCO[i]->SetText(s.Voci[i].CCO);
    }
}

// Has to be called after each change of modifica_ or corrente_, since it derives the state of the
// controls from these two.
void TFimportaQuilvane::Abilita() {
    SCUOLA->SetReadOnly(!modifica_);
    for (std::size_t i = 0; i < 5; ++i)
        for (TEdit* e : {ID_AAA[i], DES[i], CCO[i]}) e->SetReadOnly(!modifica_);
    btnSalva->SetEnabled(modifica_);
    btnModifica->SetEnabled(!modifica_ && corrente_ >= 0);
    btnElimina->SetEnabled(!modifica_ && corrente_ >= 0);
    btnNuova->SetEnabled(!modifica_);
    // The selection is locked during an edit because ScuoleAfterPost overwrites the entry at
    // corrente_; if it moved, the draft would replace another school.
    Scuole->SetEnabled(!modifica_);
}

// Finds which of the five items the box that sent the event belongs to, or -1 if it is none of
// them.
int TFimportaQuilvane::Voce(TObject* Sender, const std::array<TEdit*, 5>& edit) const {
    for (std::size_t i = 0; i < 5; ++i)
        if (edit[i] == Sender) return static_cast<int>(i);
    return -1;
}

void TFimportaQuilvane::VoceArticoloExit(TObject* Sender) {
    const int v = Voce(Sender, ID_AAA);
    if (!modifica_ || v < 0) return;
    TArticoloScuola& a = bozza_.Voci[static_cast<std::size_t>(v)];
    // Empty or non-numeric text counts as 0, and spaces around the number are ignored: " 120 "
    // gives 120.
    const int k = static_cast<int>(zel::StrToInt64Def(zel::Trim(ID_AAA[static_cast<std::size_t>(v)]->Text()), 0));
    // Passing through the box without changing the code does not set the article again.
    if (k == a.ID_AAA) return;
    try {
        ImpostaArticoloScuola(amb_.Record, a, k);
    } catch (const std::exception& e) {
        MessaggioAttenzione(e.what());
    }
    MostraScuola();
}

void TFimportaQuilvane::VoceDescrizioneExit(TObject* Sender) {
    const int v = Voce(Sender, DES);
    if (!modifica_ || v < 0) return;
    TArticoloScuola& a = bozza_.Voci[static_cast<std::size_t>(v)];
    a.DES = DES[static_cast<std::size_t>(v)]->Text();
    // Blanking the description clears the whole item in the draft, its code and CCO included. The
    // stored school changes only at ScuoleAfterPost.
    if (zel::Trim(a.DES).empty()) a = TArticoloScuola{};
    MostraScuola();
}

void TFimportaQuilvane::ScuoleChange() {
    if (modifica_) return;
    corrente_ = Scuole->ItemIndex();
    MostraScuola();
    Abilita();
}

void TFimportaQuilvane::NuovaScuolaClick() {
    bozza_ = TScuola{};
    // The new ID is one above the highest in use: with 1, 2 and 5 it is 6, and the gap is not
    // filled.
    for (const TScuola& s : scuole_) bozza_.ID = std::max(bozza_.ID, s.ID);
    ++bozza_.ID;
    modifica_ = nuova_ = true;
    MostraScuola();
    Abilita();
}

// Edits a copy, so scuole_ stays as it was until ScuoleAfterPost. The boxes already show this
// school and only need unlocking.
void TFimportaQuilvane::ModificaScuolaClick() {
    if (corrente_ < 0) return;
    bozza_ = scuole_[static_cast<std::size_t>(corrente_)];
    modifica_ = true;
    nuova_ = false;
    Abilita();
}

// Writes the whole list each time. A failure is shown as a warning and goes no further, so the
// schools in memory stay usable.
void TFimportaQuilvane::ScriviFile() {
    if (fileScuole_.empty()) return;
    try {
        ScriviScuole(fileScuole_, scuole_);
    } catch (const std::exception& e) {
        MessaggioAttenzione(e.what());
    }
}

// Takes the name, descriptions and CCO from the boxes. The article codes are not read again here:
// they enter the draft only through VoceArticoloExit.
void TFimportaQuilvane::ScuoleAfterPost() {
    if (!modifica_) return;
    bozza_.SCUOLA = SCUOLA->Text();
    for (std::size_t i = 0; i < 5; ++i) {
        bozza_.Voci[i].DES = DES[i]->Text();
        // CCO is cut to its first six characters: "1234567" is kept as "123456", and shorter text
        // stays whole.
        bozza_.Voci[i].CCO = CCO[i]->Text().substr(0, 6);
    }
    // A new school is appended to both scuole_ and the box, an edited one replaced in both at the
    // same index, so that corrente_ keeps meaning the same school in the two lists.
    if (nuova_) {
        scuole_.push_back(bozza_);
        Scuole->Items().Add(bozza_.SCUOLA);
        corrente_ = static_cast<int>(scuole_.size()) - 1;
    } else {
        scuole_[static_cast<std::size_t>(corrente_)] = bozza_;
        Scuole->Items().SetStrings(corrente_, bozza_.SCUOLA);
    }
    // Cleared before MostraScuola and Abilita, which would otherwise still show the draft and
    // leave the boxes open for editing.
    modifica_ = nuova_ = false;
    Scuole->SetItemIndex(corrente_);
    if (fileScuole_.empty()) MessaggioAttenzione("Cartella dell'azienda non disponibile: le scuole non sono salvate");
    ScriviFile();
    MostraScuola();
    Abilita();
}

// Removes the school from scuole_ and the box at the same index, then selects the first one left,
// or none. It does nothing during an edit, when corrente_ must not move.
void TFimportaQuilvane::ScuoleAfterDelete() {
    if (modifica_ || corrente_ < 0) return;
    scuole_.erase(scuole_.begin() + corrente_);
    Scuole->Items().Delete(corrente_);
    corrente_ = scuole_.empty() ? -1 : 0;
    Scuole->SetItemIndex(corrente_);
    ScriviFile();
    MostraScuola();
    Abilita();
}

// Rebuilds the grid from righe_. ID is only a running number given here, from 1 in the order of
// righe_. The values must be listed in the order of the fields defined in the constructor.
void TFimportaQuilvane::MostraRighe() {
    if (fatture_.State() != zel::db::DataSetState::Browse) fatture_.Cancel();
    fatture_.EmptyDataSet();
    int id = 0;
    for (const TRigaQuilvane& r : righe_)
        fatture_.LoadRow({++id, r.ID_DOC, r.NUMERO, r.ID_CLI, r.GENITORE, r.INDIRIZZO, r.CFIS, r.ID_DES, r.ALUNNO,
                          r.DESC_RETTA, r.RETTA, r.ISCRIZIONE, r.PASTO, r.SPESE, r.ACCESSORI});
    fatture_.First();
}

void TFimportaQuilvane::btnApriFileClick() {
    TOpenDialog d(this);
    d.SetFilter("Excel|*.xls");
    d.SetOptions(d.Options() | ofFileMustExist);
    if (d.Execute()) ApriFile(d.FileName());
}

void TFimportaQuilvane::ApriFile(const std::string& file) {
    if (file == file_) return;
    file_ = file;
    lblFile->SetCaption(std::filesystem::path(file).filename().string());
    try {
        // CaricaFoglio reports errors in the rows itself, so this handler mainly serves the
        // reading of the file.
        CaricaFoglio(LeggiFoglioXls(file, kFoglioQuilvane));
    } catch (const std::exception& e) {
        MessaggioAttenzione(std::string("Formato del file non conforme\r\n") + e.what());
    }
}

void TFimportaQuilvane::CaricaFoglio(const TFoglio& foglio) {
    // Emptied first, so a sheet that RigheQuilvane rejects leaves an empty grid and not the rows
    // of the sheet before.
    righe_.clear();
    try {
        righe_ = RigheQuilvane(foglio);
        CompletaRigheQuilvane(amb_.Record, righe_);
    } catch (const std::exception& e) {
        MessaggioAttenzione(std::string("Formato del file non conforme\r\n") + e.what());
    }
    MostraRighe();
}

void TFimportaQuilvane::cxImportaClick() {
    // During an edit ScuolaCorrente would return the draft, and invoices would be created from a
    // school that has not been saved.
    if (modifica_) {
        MessaggioAttenzione("Salvare le modifiche prima di chiudere la finestra !");
        return;
    }
    zel::TDateTime data;
    if (!zel::TryStrToDate(zel::Trim(DataFattura->Text()), data)) {
        MessaggioAttenzione("Data fattura non valida: " + DataFattura->Text());
        return;
    }
    Progresso->SetRange(0, static_cast<int>(righe_.size()));
    Progresso->SetVisible(true);
    TEsitoQuilvane e;
    try {
        // Without an RLiva callback 0 is passed. The last argument moves the progress bar, whose
        // range was set to the number of rows.
        e = CreaFattureQuilvane(amb_.Record, ScuolaCorrente(), data, amb_.RLiva ? amb_.RLiva() : 0, righe_,
                                [this](int n) { Progresso->SetPosition(n); });
    } catch (const std::exception& ex) {
        MessaggioAttenzione(ex.what());
    }
    // Reached after an exception too, as the handler above only shows the message. The bar is
    // always hidden again, and the grid shows righe_ as the call left them.
    Progresso->SetPosition(0);
    Progresso->SetVisible(false);
    MostraRighe();
    // The reasons are gathered in one message, one per line. After an exception e is still empty,
    // so no second warning appears.
    if (!e.Saltate.empty()) {
        std::string t = "Fatture non create:\r\n";
        for (const std::string& s : e.Saltate) t += s + "\r\n";
        MessaggioAttenzione(t);
    }
}

void TFimportaQuilvane::FormKeyDown(Word& Key, TShiftState Shift) {
    TastiFinestra(*this, nullptr, Key, Shift);
}

// An open draft must be saved first, since it exists only in bozza_ and would be lost with the
// window.
void TFimportaQuilvane::FormCloseQuery(bool& CanClose) {
    CanClose = !modifica_;
    if (!CanClose) MessaggioAttenzione("Salvare le modifiche prima di chiudere la finestra !");
}

void TFimportaQuilvane::FormClose(TCloseAction& Action) {
    ScriviFile();
    Action = caFree;
}

}  // namespace zelvora
