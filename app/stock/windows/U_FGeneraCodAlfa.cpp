/*
 * Turns a small grid into the pattern from which the alphanumeric codes of a parent's children are
 * generated. Each column of the in-memory dataset is one part of the code, and the left-to-right
 * order of the grid columns is the order of the parts. cxGeneraClick posts the pending edit,
 * checks the attribute words, reads the pattern through SchemaMostrato and runs the generation in
 * one unit of work. SetPadre must have given a parent first, otherwise nothing is generated.
 */
#include "app/stock/windows/U_FGeneraCodAlfa.h"

#include "app/core/U_GlobaliDB.h"
#include "platform/core/Text.h"
#include "platform/db/Transaction.h"

ZEL_FORM(U_FGeneraCodAlfa)

namespace zelvora {

using namespace zel::ui;

namespace {
const bool registrata = (RegisterWindowClass(&TFGeneraCodAlfa::Classe), true);

// All fields are text because one column holds words, limits and flags in its different rows.
zel::db::FieldDefs CampiSchema() {
    using zel::db::FieldType;
    return {{"CAMPI", FieldType::String},  {"FISSA", FieldType::String}, {"TAGLIA", FieldType::String},
            {"COLORE", FieldType::String}, {"ALTRO", FieldType::String}};
}
}  // namespace

const TWindowClass& TFGeneraCodAlfa::Classe() {
    using T = TFGeneraCodAlfa;
    static const TWindowClassOf<T> c = [] {
        TWindowClassOf<T> c("TFGeneraCodAlfa", zel::forms::U_FGeneraCodAlfa, "TShapedForm");
        c.On("cxGeneraClick", &T::cxGeneraClick).On("FormKeyDown", &T::FormKeyDown).On("FormClose", &T::FormClose);
        c.Component("DsSchema", &T::DsSchema).Component("Schema", &T::Schema).Component("cxGenera", &T::cxGenera);
        return c;
    }();
    return c;
}

TFGeneraCodAlfa::TFGeneraCodAlfa(TComponent* AOwner, const TAmbienteMagazzino& amb)
    : TShapedForm(AOwner), amb_(amb), schema_(CampiSchema()) {
    (void)registrata;
    LoadForm(*this, Classe());
    DsSchema->SetDataSet(&schema_);
    Schema->AddColumn("CAMPI", "Campi ->", 130).ReadOnly = true;
    Schema->Columns(0).Sorting = false;
    // The caption column cannot be hidden, since it alone tells the user what each row means.
    Schema->Columns(0).VisibleForCustomization = false;
    for (auto [campo, titolo] : {std::pair{"FISSA", "Parte fissa"}, {"TAGLIA", "Taglia"}, {"COLORE", "Colore"},
                                 {"ALTRO", "Altro"}})
        Schema->AddColumn(campo, titolo, 96).Sorting = false;
    // Sorting stays off because the rows are read by position: "Valore" must remain row 1.
    Schema->SetColumnSorting(false);
    // "Valore" holds the fixed text and, per attribute, "Descrizione" or "Codice";
    // the other rows are kept for the user but take no part in the code.
    schema_.LoadRow({"Valore", "", "", "", ""});
    schema_.LoadRow({"N° max Caratteri", "Tutti", "Tutti", "Tutti", "Tutti"});
    schema_.LoadRow({"Carattere riempitivo", "", "", "", ""});
    schema_.LoadRow({"Usa", "1", "1", "1", "1"});
    schema_.First();
}

TFGeneraCodAlfa::~TFGeneraCodAlfa() {
    // Members are destroyed before the base class part, so the data source lets go of the dataset
    // while it still exists.
    if (DsSchema) DsSchema->SetDataSet(nullptr);
}

// Walks the columns in their present order, so dragging "Colore" before "Taglia" gives the parts
// FISSA, COLORE, TAGLIA, ALTRO.
std::vector<TParteSchemaCodice> TFGeneraCodAlfa::SchemaMostrato() const {
    std::vector<TParteSchemaCodice> schema;
    for (int c = 0; c < Schema->ColumnCount(); ++c) {
        const std::string campo = Schema->Columns(c).FieldName;
        if (campo == "CAMPI") continue;
        std::string valore;
        // Rows count from 1, and row 1 is the first one loaded by the constructor.
        schema_.ReadRow(1, [&](const zel::db::Dataset& d) { valore = d.FieldByName(campo).AsString(); });
        TParteSchemaCodice p;
        if (campo == "FISSA") {
            p.Testo = valore;
        } else {
            p.Parte = campo == "TAGLIA" ? TParteCodice::Taglia : campo == "COLORE" ? TParteCodice::Colore : TParteCodice::Altro;
            // Case and outer spaces do not matter: " codice " is read as CODICE. An empty cell
            // leaves p.Valore at its default.
            const std::string v = zel::UpperCase(zel::Trim(valore));
            if (v == "DESCRIZIONE") p.Valore = TValoreAttributo::Descrizione;
            else if (v == "CODICE") p.Valore = TValoreAttributo::Codice;
        }
        schema.push_back(std::move(p));
    }
    return schema;
}

void TFGeneraCodAlfa::cxGeneraClick() {
    // A cell still being edited is not yet in the row, so it is posted before the pattern is read.
    if (schema_.State() == zel::db::DataSetState::Edit || schema_.State() == zel::db::DataSetState::Insert) schema_.Post();
    // Only "Descrizione" and "Codice" name an attribute's value: anything else is said, not ignored.
    for (int c = 0; c < Schema->ColumnCount(); ++c) {
        const std::string& campo = Schema->Columns(c).FieldName;
        if (campo == "CAMPI" || campo == "FISSA") continue;
        std::string v;
        schema_.ReadRow(1, [&](const zel::db::Dataset& d) { v = zel::UpperCase(zel::Trim(d.FieldByName(campo).AsString())); });
        if (!v.empty() && v != "DESCRIZIONE" && v != "CODICE") {
            if (amb_.Record.Avviso)
                amb_.Record.Avviso("Valore non valido per " + Schema->Columns(c).Title + ": indicare Descrizione o Codice");
            // One wrong word stops the whole generation before anything is written.
            return;
        }
    }
    if (FID_AAA <= 0) return;
    const std::vector<TParteSchemaCodice> schema = SchemaMostrato();
    try {
        // The codes are generated in one unit of work; an error is reported and the window keeps
        // its pattern for another try.
        UnitaDiLavoro(amb_.Record.Connessione(), [&](zel::db::Transaction& tr) { GeneraCodiciAlfa(tr, FID_AAA, schema); });
    } catch (const std::exception& e) {
        if (amb_.Record.Avviso) amb_.Record.Avviso(std::string("Codici non generati: ") + e.what());
        return;
    }
    if (amb_.Record.Messaggio) amb_.Record.Messaggio("Codici generati");
}

void TFGeneraCodAlfa::FormKeyDown(Word& Key, TShiftState Shift) { TastiFinestra(*this, Schema, Key, Shift); }

// The window frees itself when closed, so whoever opened it must not use the pointer afterwards.
void TFGeneraCodAlfa::FormClose(TCloseAction& Action) { Action = caFree; }

}  // namespace zelvora
