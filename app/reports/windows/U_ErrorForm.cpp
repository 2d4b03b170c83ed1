/*
 * Shows one refused row field by field and turns the user's choice into a ReconcileAction. Prepara
 * copies the error's values as text into voci_, and Mostra rebuilds the in-memory dataset righe_
 * from them whenever the action or a filter changes. Texts typed in the grid travel back from
 * righe_ to voci_ through the OnChange handler, so they survive those rebuilds. Once the dialog
 * has closed, Risultato writes the corrected texts into the caller's error and returns the action.
 */
#include "app/reports/windows/U_ErrorForm.h"

#include <exception>

ZEL_FORM(U_ErrorForm)

namespace zelvora {

using namespace zel::ui;
using zel::db::ReconcileAction;
using zel::db::UpdateKind;

namespace {
const bool registrata = (RegisterWindowClass(&TReconcileErrorForm::Classe), true);

// Stands for a value that is absent; the conflict test and both filters compare against this same
// text.
const char* const Invariato = "<invariato>";
constexpr int LarghezzaNome = 140;

// A value as the dialog shows it: the field's own text form.
std::string Testo(const zel::db::FieldDef& campo, const std::optional<zel::db::Value>& v) {
    if (!v) return Invariato;
    if (campo.type == zel::db::FieldType::Blob) return "(binario)";
    try {
        // The value is formatted by loading it into a one-row dataset with a copy of the field.
        // Clearing required and size on the copy keeps those two limits from applying to a value
        // that is only being displayed.
        zel::db::FieldDef d = campo;
        d.required = false;
        d.size = 0;
        zel::db::Dataset uno({d});
        uno.LoadRow({*v});
        uno.First();
        return uno.Fields(0).AsString();
    } catch (const std::exception& e) {
        // A value that cannot be formatted shows the reason in its cell, so the dialog still
        // opens.
        return e.what();
    }
}
}  // namespace

std::string NomeAzione(ReconcileAction a) {
    switch (a) {
        case ReconcileAction::Skip: return "Salta";
        case ReconcileAction::Abort: return "Abort";
        case ReconcileAction::Merge: return "Merge";
        case ReconcileAction::Correct: return "Correggi";
        case ReconcileAction::Cancel: return "Cancella";
        case ReconcileAction::Refresh: return "Rinfresca";
    }
    return {};
}

std::string NomeTipoAggiornamento(UpdateKind k) {
    switch (k) {
        case UpdateKind::Modified: return "Modificato";
        case UpdateKind::Inserted: return "Inserito";
        case UpdateKind::Deleted: return "Cancellato";
    }
    return {};
}

const TWindowClass& TReconcileErrorForm::Classe() {
    using T = TReconcileErrorForm;
    static const TWindowClassOf<T> c = [] {
        TWindowClassOf<T> c("TReconcileErrorForm", zel::forms::U_ErrorForm, "TShapedForm");
        c.On("AzioniClick", &T::AzioniClick).On("FiltriClick", &T::FiltriClick).On("TastoGiu", &T::TastoGiu);
        c.Component("LabTipo", &T::LabTipo).Component("MemoErrore", &T::MemoErrore).Component("dsCampi", &T::dsCampi)
            .Component("GrigliaCampi", &T::GrigliaCampi).Component("GruppoAzioni", &T::GruppoAzioni)
            .Component("cbConflitti", &T::cbConflitti).Component("cbModificati", &T::cbModificati)
            .Component("BtnOk", &T::BtnOk).Component("BtnAnnulla", &T::BtnAnnulla);
        return c;
    }();
    return c;
}

TReconcileErrorForm::TReconcileErrorForm(TComponent* AOwner) : TShapedForm(AOwner) {
    (void)registrata;
    LoadForm(*this, Classe());
}

TReconcileErrorForm::~TReconcileErrorForm() {
    if (dsCampi) dsCampi->SetDataSet(nullptr);  // the rows go before the grid
}

std::unique_ptr<TReconcileErrorForm> TReconcileErrorForm::CreateForm(zel::db::Dataset& ds, zel::db::ReconcileError& errore) {
    auto f = std::make_unique<TReconcileErrorForm>(nullptr);
    f->Prepara(ds, errore);
    return f;
}

void TReconcileErrorForm::Prepara(zel::db::Dataset& ds, zel::db::ReconcileError& errore) {
    // Only the address is kept: errore must outlive the form, because Risultato writes into it.
    errore_ = &errore;
    const auto& defs = ds.GetFieldDefs();
    // The value lists may be shorter than the field list; a position past the end reads as absent.
    auto valore = [](const std::vector<std::optional<zel::db::Value>>& v, std::size_t i) {
        return i < v.size() ? v[i] : std::nullopt;
    };
    for (std::size_t i = 0; i < defs.size(); ++i) {
        if (!defs[i].inUpdate) continue;  // joined and computed columns are not the table's
        TVoceRiconciliazione v;
        // Skipped fields make voci_ denser than the dataset, so the original index is stored: if
        // field 1 of 0, 1, 2 is skipped, voci_[1] has Campo 2.
        v.Campo = static_cast<int>(i);
        v.Nome = defs[i].name;
        // A deletion has no new values and an insertion, below, no old ones, whatever the error's
        // lists contain.
        v.Nuovo = errore.kind == UpdateKind::Deleted ? Invariato : Testo(defs[i], valore(errore.newValues, i));
        v.Corrente = Testo(defs[i], valore(errore.curValues, i));
        v.Vecchio = errore.kind == UpdateKind::Inserted ? Invariato : Testo(defs[i], valore(errore.oldValues, i));
        // One known current value in the table is enough to offer the conflict column, filter and
        // actions.
        conflitto_ = conflitto_ || v.Corrente != Invariato;
        voci_.push_back(std::move(v));
    }

    SetCaption("Errore di aggiornamento - " + errore.table);
    LabTipo->SetCaption(NomeTipoAggiornamento(errore.kind));
    std::string messaggio = errore.error.Message();
    if (!errore.error.Sql().empty()) messaggio += "\r\n" + errore.error.Sql();
    MemoErrore->SetText(messaggio);

    righe_ = zel::db::Dataset::CreateInMemory({{"IDX", zel::db::FieldType::Integer},
                                               {"CAMPO", zel::db::FieldType::String},
                                               {"NUOVO", zel::db::FieldType::String},
                                               {"CONFLITTO", zel::db::FieldType::String},
                                               {"ORIGINALE", zel::db::FieldType::String}});
    righe_.SetLogChanges(false);
    // IDX leads from the grid row to its entry in voci_. Changes made while Mostra fills the rows
    // are not user input and are ignored, and the placeholder row with IDX -1 fails the range
    // test.
    righe_.FieldByName("NUOVO").SetOnChange([this](zel::db::Field f) {
        if (mostrando_) return;
        const int i = righe_.FieldByName("IDX").AsInteger();
        if (i < 0 || i >= static_cast<int>(voci_.size())) return;
        voci_[static_cast<std::size_t>(i)].Modificato = f.AsString();
        voci_[static_cast<std::size_t>(i)].Editato = true;
    });
    dsCampi->SetDataSet(&righe_);

    GrigliaCampi->ClearColumns();
    GrigliaCampi->AddColumn("CAMPO", "Nome campo", LarghezzaNome).ReadOnly = true;
    if (errore.kind == UpdateKind::Deleted) {
        GrigliaCampi->AddColumn("ORIGINALE", "Valore originale").ReadOnly = true;
    } else {
        GrigliaCampi->AddColumn("NUOVO", NomeTipoAggiornamento(errore.kind) + " Valore");
        if (conflitto_) GrigliaCampi->AddColumn("CONFLITTO", "valore in conflitto").ReadOnly = true;
        if (errore.kind == UpdateKind::Modified) GrigliaCampi->AddColumn("ORIGINALE", "Valore originale").ReadOnly = true;
    }
    // Every update kind adds at least one column after the name, so the divisor is never zero.
    // With a client width of 740 and three value columns, each gets (740 - 140) / 3 - 1 = 199.
    const int valori = GrigliaCampi->ColumnCount() - 1;
    for (int c = 1; c <= valori; ++c) GrigliaCampi->Columns(c).Width = (GrigliaCampi->ClientWidth() - LarghezzaNome) / valori - 1;

    cbConflitti->SetEnabled(conflitto_);
    cbConflitti->SetChecked(conflitto_);
    cbModificati->SetEnabled(errore.kind != UpdateKind::Deleted);

    // The radio items are added in the order of azioni_, and AzioneScelta maps the selected index
    // back through it, so both must change together. Refresh and Merge are offered only when
    // current table values are known.
    azioni_ = {ReconcileAction::Skip, ReconcileAction::Cancel, ReconcileAction::Correct};
    if (conflitto_) azioni_.insert(azioni_.end(), {ReconcileAction::Refresh, ReconcileAction::Merge});
    GruppoAzioni->Items().Clear();
    for (ReconcileAction a : azioni_) GruppoAzioni->Items().Add(NomeAzione(a));
    GruppoAzioni->SetItemIndex(0);
    Mostra();
}

ReconcileAction TReconcileErrorForm::AzioneScelta() const {
    const int i = GruppoAzioni->ItemIndex();
    // With no valid selection the answer falls back to Skip.
    return i >= 0 && i < static_cast<int>(azioni_.size()) ? azioni_[static_cast<std::size_t>(i)] : ReconcileAction::Skip;
}

void TReconcileErrorForm::Mostra() {
    // Does nothing before Prepara has set errore_, nor when re-entered while the rows are being
    // filled.
    if (!errore_ || mostrando_) return;
    // Must run before mostrando_ is set, or OnChange would ignore the text, and before
    // EmptyDataSet discards the row.
    if (righe_.State() == zel::db::DataSetState::Edit) righe_.Post();  // a text being typed is kept
    mostrando_ = true;
    // The destructor lowers the flag on an exception too; left raised, it would block later
    // refreshes and edits.
    struct Fine {
        bool& f;
        ~Fine() { f = false; }
    } fine{mostrando_};
    const ReconcileAction azione = AzioneScelta();
    righe_.EmptyDataSet();
    for (std::size_t i = 0; i < voci_.size(); ++i) {
        const TVoceRiconciliazione& v = voci_[i];
        if (cbConflitti->Checked() && v.Corrente == Invariato) continue;
        if (cbModificati->Checked() && v.Nuovo == Invariato) continue;
        std::string nuovo = v.Nuovo;
        // The columns preview the chosen action. With old A, new B and current C, Skip shows B and
        // A, Merge B and C, Refresh <invariato> and C, Cancel <invariato> and A. A text D typed
        // under Correct shows as D there and is kept in voci_ while other actions are selected.
        if (azione == ReconcileAction::Correct && v.Editato) nuovo = v.Modificato;
        if (azione == ReconcileAction::Cancel || azione == ReconcileAction::Refresh) nuovo = Invariato;
        std::string originale = v.Vecchio;
        if ((azione == ReconcileAction::Merge || azione == ReconcileAction::Refresh) && v.Corrente != Invariato)
            originale = v.Corrente;
        // IDX is the position in voci_, not Campo, so it stays right when the filters hide rows.
        righe_.LoadRow({static_cast<int>(i), v.Nome, nuovo, v.Corrente, originale});
    }
    // The filters can hide every field; the -1 marks this row as belonging to none.
    if (righe_.IsEmpty()) righe_.LoadRow({-1, "<No Records>", "", "", ""});
    righe_.First();
    for (int c = 0; c < GrigliaCampi->ColumnCount(); ++c) {
        TColumn& col = GrigliaCampi->Columns(c);
        // New values can be typed only under Correct. Checking the first row is enough, since the
        // placeholder is loaded only when there is no other.
        if (col.FieldName == "NUOVO") col.ReadOnly = azione != ReconcileAction::Correct || righe_.FieldByName("IDX").AsInteger() < 0;
    }
    GrigliaCampi->ColumnsChanged();
}

void TReconcileErrorForm::AzioniClick(TObject*) { Mostra(); }
void TReconcileErrorForm::FiltriClick(TObject*) { Mostra(); }

void TReconcileErrorForm::TastoGiu(Word& key, TShiftState) {
    if (key == VK_ESCAPE) SetModalResult(mrCancel);
}

ReconcileAction TReconcileErrorForm::Risultato() {
    // Posts a cell still being edited, so that its text reaches voci_ before the loop below reads
    // it.
    if (righe_.State() == zel::db::DataSetState::Edit) righe_.Post();
    if (ModalResult() != mrOk || !errore_) return ReconcileAction::Abort;
    const ReconcileAction azione = AzioneScelta();
    // Only fields the user edited are overwritten, with the typed text as the value; the others
    // keep the new value they had. Campo, not the position in voci_, addresses newValues.
    if (azione == ReconcileAction::Correct)
        for (const TVoceRiconciliazione& v : voci_)
            if (v.Editato && static_cast<std::size_t>(v.Campo) < errore_->newValues.size())
                errore_->newValues[static_cast<std::size_t>(v.Campo)] = zel::db::Value(v.Modificato);
    return azione;
}

ReconcileAction GestisciErroreRiconciliazione(zel::db::Dataset& ds, zel::db::ReconcileError& errore) {
    try {
        auto f = TReconcileErrorForm::CreateForm(ds, errore);
        f->ShowModal();
        return f->Risultato();
    } catch (const std::exception&) {
        return ReconcileAction::Abort;  // the row's own error then reaches the caller
    }
}

}  // namespace zelvora
