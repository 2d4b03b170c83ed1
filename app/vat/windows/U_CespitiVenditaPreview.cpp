/*
 * Shows the rows of a sale before they are stored and lets only their amounts be changed. Aggiungi
 * keeps each row twice, in righe_ and as a record of the in-memory ammortamento_, linked by a
 * one-based ID. Saving copies the edited amounts onto a copy of righe_ and writes all rows in one
 * unit of work; cancelling closes without writing. A change handler repeats each amount in the
 * column of its row's kind, so the footer totals the kinds separately.
 */
#include "app/vat/windows/U_CespitiVenditaPreview.h"

#include <map>

#include "app/core/windows/U_Messaggi.h"
#include "app/core/windows/U_RegistroFinestre.h"
#include "app/core/windows/U_TastiNavigatore.h"
#include "app/records/U_ModuliCondivisi.h"
#include "app/vat/U_Cespiti.h"
#include "platform/db/Transaction.h"

ZEL_FORM(U_CespitiVenditaPreview)

namespace zelvora {

using namespace zel::ui;
using zel::db::FieldType;
using zel::db::Value;

namespace {
const bool registrata = (RegisterWindowClass(&TFCespitiVenditaPreview::Classe), true);
}  // namespace

void RegistraFinestraCespitiVenditaPreview() {
    RegistraFinestra("TFCespitiVenditaPreview", [](TComponent* owner) -> TForm* {
        return new TFCespitiVenditaPreview(owner, AmbienteRecordCondiviso());
    });
}

const TWindowClass& TFCespitiVenditaPreview::Classe() {
    using T = TFCespitiVenditaPreview;
    static const TWindowClassOf<T> c = [] {
        TWindowClassOf<T> c("TFCespitiVenditaPreview", zel::forms::U_CespitiVenditaPreview, "TShapedForm");
        c.On("btnSalvaClick", &T::btnSalvaClick).On("btnAnnullaClick", &T::btnAnnullaClick)
            .On("TastoGiu", &T::TastoGiu).On("FormClose", &T::FormClose);
        c.Component("DsAmmortamento", &T::DsAmmortamento).Component("gAmmortamento", &T::gAmmortamento)
            .Component("btnSalva", &T::btnSalva).Component("btnAnnulla", &T::btnAnnulla);
        return c;
    }();
    return c;
}

TFCespitiVenditaPreview::TFCespitiVenditaPreview(TComponent* AOwner, const TAmbienteRecord& amb)
    : TShapedForm(AOwner),
      amb_(amb),
      ammortamento_(zel::db::Dataset::CreateInMemory({{"ID", FieldType::Integer},
                                                      {"OP", FieldType::String, 2},
                                                      {"DATA", FieldType::Date},
                                                      {"ID_OP", FieldType::Integer},
                                                      {"DESCRIZIONE", FieldType::String, 200},
                                                      {"VARIAZIONE_IMPORTO", FieldType::Numeric, 0, 2},
                                                      {"VENDITA", FieldType::Numeric, 0, 4},
                                                      {"AMMORTAMENTO", FieldType::Numeric, 0, 4},
                                                      {"PLUS_MINUS", FieldType::Numeric, 0, 4}})) {
    (void)registrata;
    LoadForm(*this, Classe());
    // Maps operation ids to their descriptions for the grid. It stays empty without Dati, and the
    // operation cells are then blank.
    std::map<int, std::string> operazioni;
    if (amb_.Dati)
        Lettura(amb_.Connessione(), [&](zel::db::Transaction& tr) {
            zel::db::Dataset o = CaricaOperazioni(tr);
            for (o.First(); !o.Eof(); o.Next())
                operazioni[o.FieldByName("ID_OP").AsInteger()] = o.FieldByName("DESCRIZIONE").AsString();
        });
    gAmmortamento->AddColumn("DATA", "Data", 80).ReadOnly = true;
    // The map is captured by value, because the handler is used long after this local is gone. A
    // null or unknown id gives an empty text.
    gAmmortamento->AddColumn("ID_OP", "Operazione", 100).OnGetText = [operazioni](const zel::db::Field& f) {
        const auto i = f.IsNull() ? operazioni.end() : operazioni.find(f.AsInteger());
        return i == operazioni.end() ? std::string() : i->second;
    };
    gAmmortamento->AddColumn("DESCRIZIONE", "Descrizione", 250).ReadOnly = true;
    for (const auto& [campo, titolo] : std::initializer_list<std::pair<const char*, const char*>>{
             {"VARIAZIONE_IMPORTO", "Variazione importo"}, {"VENDITA", "Vendita"}, {"AMMORTAMENTO", "Fondo"},
             {"PLUS_MINUS", "Plus/minus val."}}) {
        TColumn& c = gAmmortamento->AddColumn(campo, titolo, 100);
        c.ReadOnly = std::string(campo) != "VARIAZIONE_IMPORTO";
        c.DisplayFormat = ",0.00";
        c.Summary = skSum;
        c.SummaryFormat = "#,##.00";
    }
    // The operation column was set up through its text handler and is not read-only until here;
    // from now on only the "Variazione importo" column takes input.
    for (TColumn* c : {&gAmmortamento->Columns(0), &gAmmortamento->Columns(1)}) c->ReadOnly = true;
    gAmmortamento->SetFooterVisible(true);
    gAmmortamento->ColumnsChanged();
    gAmmortamento->OnEnter = [this](TObject*) { inGrid = true; };
    gAmmortamento->OnExit = [this](TObject*) { inGrid = false; };
    // The amount goes to the column of the row's kind.
    ammortamento_.FieldByName("VARIAZIONE_IMPORTO").SetOnChange([this](zel::db::Field f) {
        const std::string op = ammortamento_.FieldByName("OP").AsString();
        // An amount of 150 on a "VE" row also puts 150 in VENDITA, one on an "AM" row in
        // AMMORTAMENTO and one on a "PM" row in PLUS_MINUS. Any other code fills none of the
        // three, and a null amount empties the matching column.
        const char* colonna = op == "VE" ? "VENDITA" : op == "AM" ? "AMMORTAMENTO" : op == "PM" ? "PLUS_MINUS" : nullptr;
        if (colonna) ammortamento_.FieldByName(colonna).SetValue(f.IsNull() ? Value() : Value(f.AsCurrency()));
    });
    DsAmmortamento->SetDataSet(&ammortamento_);
}

// Unbinds the dataset before it is destroyed as a member.
TFCespitiVenditaPreview::~TFCespitiVenditaPreview() { DsAmmortamento->SetDataSet(nullptr); }

// OP has to be set before VARIAZIONE_IMPORTO: the amount's change handler reads OP to choose the
// column, and would find none if the order were swapped.
void TFCespitiVenditaPreview::Aggiungi(const TRigaVenditaPreview& r) {
    righe_.push_back(r);
    ammortamento_.Append();
    // The size after push_back gives the first row ID 1, the second 2; saving subtracts 1 to get
    // back to the index in righe_.
    ammortamento_.FieldByName("ID").SetValue(Value(static_cast<int>(righe_.size())));
    ammortamento_.FieldByName("OP").SetValue(Value(r.OP));
    ammortamento_.FieldByName("DATA").SetValue(r.DATA ? Value(*r.DATA) : Value());
    ammortamento_.FieldByName("ID_OP").SetValue(Value(r.ID_OP));
    ammortamento_.FieldByName("DESCRIZIONE").SetValue(Value(r.DESCRIZIONE));
    ammortamento_.FieldByName("VARIAZIONE_IMPORTO").SetValue(Value(r.VARIAZIONE_IMPORTO));
    ammortamento_.Post();
}

void TFCespitiVenditaPreview::btnSalvaClick() {
    // Posts an amount still being typed, so that it is saved with the others.
    if (ammortamento_.State() == zel::db::DataSetState::Edit || ammortamento_.State() == zel::db::DataSetState::Insert)
        ammortamento_.Post();
    // The amounts go onto a copy, so a failed save leaves righe_ as it was and the user can
    // correct and save again.
    std::vector<TRigaVenditaPreview> righe = righe_;
    for (ammortamento_.First(); !ammortamento_.Eof(); ammortamento_.Next()) {
        // Rows are matched by ID and not by their place in the grid, so the order of the records
        // does not matter. An ID outside the list is skipped.
        const int i = ammortamento_.FieldByName("ID").AsInteger() - 1;
        if (i < 0 || i >= static_cast<int>(righe.size())) continue;
        const zel::db::Field v = ammortamento_.FieldByName("VARIAZIONE_IMPORTO");
        // An emptied amount is saved as zero; the row itself is still written.
        righe[i].VARIAZIONE_IMPORTO = v.IsNull() ? zel::Currency() : v.AsCurrency();
    }
    // The sale of one asset is written whole or not at all.
    try {
        UnitaDiLavoro(amb_.Connessione(), [&](zel::db::Transaction& tr) { SalvaVenditaPreview(tr, righe); });
    } catch (const std::exception& e) {
        MessaggioAttenzione("Salvataggio della vendita non riuscito:\n" + std::string(e.what()));
        // Leaves the window open with the typed amounts in place.
        return;
    }
    righe_.clear();
    Close();
}

void TFCespitiVenditaPreview::btnAnnullaClick() { Close(); }

void TFCespitiVenditaPreview::TastoGiu(Word& Key, TShiftState Shift) {
    // Keys pressed in the grid stay with it, so the window's own key handling does not disturb the
    // editing of an amount.
    if (inGrid) return;
    TastiFinestra(*this, nullptr, Key, Shift);
}

void TFCespitiVenditaPreview::FormClose(TCloseAction& Action) { Action = caFree; }

}  // namespace zelvora
