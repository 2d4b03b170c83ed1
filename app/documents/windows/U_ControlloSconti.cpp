/*
 * Shows the invoices whose discount needs checking and lets the user open each one or accept it as
 * correct. Carica reads them into fatture_ and copies them to the grid dataset sconti_; the two
 * are linked by ID_DOC, through which Corrente finds the invoice of the current row. A click in
 * the first column goes to ApriClick and one in the last to CorrettoClick, which stores the
 * decision and then removes the invoice from both lists. A null amb_.Dati means no database, and
 * FormShow then closes the window.
 */
#include "app/documents/windows/U_ControlloSconti.h"
#include "app/core/windows/U_TastiNavigatore.h"

#include <algorithm>

#include "app/core/U_ZelFunctionDB.h"
#include "app/core/windows/U_Messaggi.h"
#include "app/core/windows/U_RegistroFinestre.h"
#include "app/documents/windows/U_DocumentiAccompagnatori.h"

ZEL_FORM(U_ControlloSconti)

namespace zelvora {

using namespace zel::ui;

namespace {
// Runs during static initialisation, so the class is registered through the comma expression
// without an explicit call.
const bool registrata = (RegisterWindowClass(&TFControlloSconti::Classe), true);

// The two column buttons of a row.
const char* const kApri = "<<<";
// These texts are also what the user clicks: the grid has no real buttons, and OnCellClick tells
// the two columns apart by field name.
const char* const kCorretto = "***";
}  // namespace

void RegistraControlloSconti() {
    RegistraFinestra("TFControlloSconti", [](TComponent* owner) -> TForm* {
        // The record environment is fetched when the window is created, not at registration.
        return new TFControlloSconti(owner, AmbienteDocumenti().Documento.Rec);
    });
}

const TWindowClass& TFControlloSconti::Classe() {
    using T = TFControlloSconti;
    // Built on the first call and then shared. The handler and component names must agree with
    // those in the form layout.
    static const TWindowClassOf<T> c = [] {
        TWindowClassOf<T> c("TFControlloSconti", zel::forms::U_ControlloSconti, "TShapedForm");
        c.On("FormShow", &T::FormShow).On("TastoGiu", &T::TastoGiu).On("FormCloseQuery", &T::FormCloseQuery)
            .On("FormClose", &T::FormClose);
        c.Component("Intestazione", &T::Intestazione).Component("DsSconti", &T::DsSconti)
            .Component("GrSconti", &T::GrSconti);
        return c;
    }();
    return c;
}

TFControlloSconti::TFControlloSconti(TComponent* AOwner, const TAmbienteRecord& amb)
    : TShapedForm(AOwner),
      amb_(amb),
      sconti_(zel::db::Dataset::CreateInMemory({{"ID_DOC", zel::db::FieldType::Integer},
                                                {"NUMDOC", zel::db::FieldType::Integer},
                                                {"DATDOC", zel::db::FieldType::Date},
                                                {"SCONTO_CLI_TIPO", zel::db::FieldType::String},
                                                {"SCONTO_CLI", zel::db::FieldType::String},
                                                {"SCONTOC", zel::db::FieldType::Numeric, 0, 2},
                                                {"SCONTO", zel::db::FieldType::String},
                                                {"TOTSCONTO", zel::db::FieldType::Numeric, 0, 2},
                                                {"CORRETTO", zel::db::FieldType::String}})) {
    (void)registrata;
    // Must precede the column setup, because GrSconti and DsSconti are null until the layout is
    // loaded.
    LoadForm(*this, Classe());
    TColumn& apri = GrSconti->AddColumn("ID_DOC", "", 40);
    // Replaces the displayed text only: the field still holds the document key that Corrente
    // reads.
    apri.OnGetText = [](const zel::db::Field&) { return std::string(kApri); };
    GrSconti->AddColumn("NUMDOC", "Numero", 70);
    GrSconti->AddColumn("DATDOC", "Data", 80).DisplayFormat = "dd/mm/yyyy";
    GrSconti->AddColumn("SCONTO_CLI_TIPO", "Sconto cliente per riga", 130);
    GrSconti->AddColumn("SCONTO_CLI", "Sconto cliente", 100);
    GrSconti->AddColumn("SCONTOC", "Sconto in cifra", 100).DisplayFormat = "#,##0.00";
    GrSconti->AddColumn("SCONTO", "Sconto incondizionato", 130);
    GrSconti->AddColumn("TOTSCONTO", "Totale sconto", 100).DisplayFormat = "#,##0.00";
    GrSconti->AddColumn("CORRETTO", "Considera corretto", 110);
    GrSconti->ColumnsChanged();
    GrSconti->OnCellClick = [this](TColumn& c) {
        if (c.FieldName == "ID_DOC") ApriClick();
        else if (c.FieldName == "CORRETTO") CorrettoClick();
    };
    // amb_ is this window's own copy, so clearing its Dati pointer after a failed connection does
    // not touch the caller's environment. The null then serves as the mark that FormShow and
    // CorrettoClick test.
    DsSconti->SetDataSet(&sconti_);
    // Without the company database there is nothing to list: the window closes when shown.
    if (amb_.Dati && ConnettiDB(*amb_.Dati, amb_.Avviso)) Carica();
    else amb_.Dati = nullptr;
}

TFControlloSconti::~TFControlloSconti() {
    // sconti_ is destroyed before the base form, so the data source is detached first.
    if (DsSconti) DsSconti->SetDataSet(nullptr);
}

void TFControlloSconti::Carica() {
    try {
        fatture_ = FattureDaControllare(amb_);
    } catch (const std::exception& e) {
        // After a failed read the old invoices are dropped as well, so the grid ends up empty and
        // does not show stale rows.
        fatture_.clear();
        MessaggioAttenzione(e.what());
    }
    sconti_.EmptyDataSet();
    // A missing date is loaded as a null value. The discount type is reduced to yes or no: 0 gives
    // "No", any other value "Sì".
    for (const TFatturaSconti& f : fatture_)
        sconti_.LoadRow({f.ID_DOC, f.NUMDOC, f.DATDOC ? zel::db::Value(*f.DATDOC) : zel::db::Value(),
                         std::string(f.SCONTO_CLI_TIPO != 0 ? "Sì" : "No"), f.SCONTO_CLI, f.SCONTOC, f.SCONTO,
                         f.TOTSCONTO, std::string(kCorretto)});
    sconti_.First();
}

// Searches by key, so it does not depend on the grid and fatture_ having the same order. The
// pointer refers to an element of fatture_ and is valid only until that vector changes; null means
// an empty grid or no match.
const TFatturaSconti* TFControlloSconti::Corrente() const {
    if (sconti_.IsEmpty()) return nullptr;
    const int id = sconti_.FieldByName("ID_DOC").AsInteger();
    auto i = std::find_if(fatture_.begin(), fatture_.end(), [id](const TFatturaSconti& f) { return f.ID_DOC == id; });
    return i == fatture_.end() ? nullptr : &*i;
}

void TFControlloSconti::ApriClick() {
    const TFatturaSconti* f = Corrente();
    if (!f || f->ID_DOC < 1) return;
    // The cast gives null both when no window was created and when it is of another class, so one
    // message covers the two cases.
    auto* editor = dynamic_cast<TFDocumentiAccompagnatori*>(CreaFinestraUnaVolta("TFDocumentiAccompagnatori"));
    if (!editor) {
        MessaggioAttenzione("FDocumentiAccompagnatori non registrata");
        return;
    }
    // The editor is brought up only once it has moved to the invoice; if it refuses, this window
    // stays in front.
    if (!editor->VaiADocumento(f->ID_DOC)) return;
    editor->Show();
    editor->BringToFront();
}

void TFControlloSconti::CorrettoClick() {
    const TFatturaSconti* f = Corrente();
    if (!f || f->ID_DOC < 1 || !amb_.Dati) return;
    // The confirming button is the second one: 7.
    if (DialogoMessaggio("Attenzione!!!", DomandaFatturaCorretta(*f), 0, "Annulla", "OK") != 7) return;
    // Copied because f points into fatture_, and the erase below would leave it dangling.
    const int id = f->ID_DOC;
    try {
        // Stored before the lists change, so after an error the invoice is still there and can be
        // tried again.
        ConsideraCorretta(amb_, id);
    } catch (const std::exception& e) {
        MessaggioAttenzione(e.what());
        return;
    }
    // Removed from the vector and then from the dataset, which keeps the two in step without
    // another read.
    fatture_.erase(std::remove_if(fatture_.begin(), fatture_.end(), [id](const TFatturaSconti& x) { return x.ID_DOC == id; }),
                   fatture_.end());
    if (sconti_.Locate("ID_DOC", zel::db::Value(id))) sconti_.Delete();
}

void TFControlloSconti::FormShow() {
    // The constructor cannot close a window that is not shown yet, so a missing database is dealt
    // with here, before positioning.
    if (!amb_.Dati) {
        Close();
        return;
    }
    PosizionaFinestra(*this);
}

void TFControlloSconti::TastoGiu(Word& Key, TShiftState Shift) {
    TastiFinestra(*this, GrSconti, Key, Shift);
}

void TFControlloSconti::FormCloseQuery(bool& CanClose) {
    const auto s = sconti_.State();
    // A row still in Edit or Insert state blocks closing until it is posted or cancelled.
    CanClose = s != zel::db::DataSetState::Edit && s != zel::db::DataSetState::Insert;
    if (!CanClose) MessaggioAttenzione("Salvare le modifiche prima di chiudere la finestra!!!");
}

// caFree has the form destroyed after closing instead of just hidden.
void TFControlloSconti::FormClose(TCloseAction& Action) { Action = caFree; }

}  // namespace zelvora
