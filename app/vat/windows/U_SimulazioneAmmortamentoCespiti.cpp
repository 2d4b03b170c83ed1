/*
 * Works out a depreciation plan from typed values and shows it in a grid, keeping the rows in
 * memory only. btnCalcolaClick parses and checks the input, asks PianoAmmortamento for the rows
 * and copies them into am_, which the grid reads through DsAm. The index chosen in Tipo is passed
 * on as the plan type, so the order of its entries is part of the contract with the calculation.
 */
#include "app/vat/windows/U_SimulazioneAmmortamentoCespiti.h"

#include "app/core/windows/U_Messaggi.h"
#include "app/core/windows/U_RegistroFinestre.h"
#include "app/vat/U_PianoAmmortamento.h"
#include "platform/core/Text.h"

ZEL_FORM(U_SimulazioneAmmortamentoCespiti)

namespace zelvora {

using namespace zel::ui;
using zel::Currency;
using zel::db::FieldType;
using zel::db::Value;

namespace {
const bool registrata = (RegisterWindowClass(&TFSimulazioneAmmortamentoCespiti::Classe), true);
}  // namespace

void RegistraFinestraSimulazioneAmmortamento() {
    // Each opening creates a new form, so a simulation starts with an empty plan.
    RegistraFinestra("TFSimulazioneAmmortamentoCespiti",
                     [](TComponent* owner) -> TForm* { return new TFSimulazioneAmmortamentoCespiti(owner); });
}

const TWindowClass& TFSimulazioneAmmortamentoCespiti::Classe() {
    using T = TFSimulazioneAmmortamentoCespiti;
    static const TWindowClassOf<T> c = [] {
        TWindowClassOf<T> c("TFSimulazioneAmmortamentoCespiti", zel::forms::U_SimulazioneAmmortamentoCespiti, "TShapedForm");
        c.On("btnCalcolaClick", &T::btnCalcolaClick).On("btnInserisciClick", &T::btnInserisciClick)
            .On("TastoGiu", &T::TastoGiu).On("FormClose", &T::FormClose);
        c.Component("DsAm", &T::DsAm).Component("Importo", &T::Importo).Component("Entrata", &T::Entrata)
            .Component("Ordinaria", &T::Ordinaria).Component("Accelerata", &T::Accelerata).Component("Tipo", &T::Tipo)
            .Component("btnCalcola", &T::btnCalcola).Component("btnInserisci", &T::btnInserisci)
            .Component("gAm", &T::gAm);
        return c;
    }();
    return c;
}

TFSimulazioneAmmortamentoCespiti::TFSimulazioneAmmortamentoCespiti(TComponent* AOwner)
    : TShapedForm(AOwner),
      am_(zel::db::Dataset::CreateInMemory({{"ID", FieldType::Integer},
                                            {"N", FieldType::SmallInt},
                                            {"Descrizione", FieldType::String, 200},
                                            {"data", FieldType::Date},
                                            {"importo", FieldType::Numeric, 0, 4},
                                            {"Aliq", FieldType::Numeric, 0, 4},
                                            {"Acc", FieldType::Numeric, 0, 4},
                                            {"Residuo", FieldType::Numeric, 0, 4}})) {
    (void)registrata;
    LoadForm(*this, Classe());
    // New types cannot be inserted between these without changing the numbers passed to
    // VerificaAliquotePiano and PianoAmmortamento: "Ordinario" is 0 and "Totale" is 4.
    for (const char* t : {"Ordinario", "Anticipato", "Accelerato", "Costante", "Totale"}) Tipo->Items().Add(t);
    Tipo->SetItemIndex(0);
    // Written with DateToStr because btnCalcolaClick reads it back with TryStrToDate; today's date
    // is just the starting value.
    Entrata->SetText(zel::DateToStr(zel::Date()));
    gAm->AddColumn("N", "N", 40);
    gAm->AddColumn("Descrizione", "Descrizione", 200);
    gAm->AddColumn("data", "Data", 90).DisplayFormat = "dd/mm/yyyy";
    for (const auto& [campo, titolo] : std::initializer_list<std::pair<const char*, const char*>>{
             {"importo", "Importo"}, {"Aliq", "Aliquota"}, {"Acc", "Accantonato"}, {"Residuo", "Residuo"}}) {
        TColumn& c = gAm->AddColumn(campo, titolo, 100);
        c.DisplayFormat = ",0.00";
        // The footer sums the amounts and the rates; Acc and Residuo have no summary.
        if (std::string(campo) == "importo") {
            c.Summary = skSum;
            c.SummaryFormat = "#,##.00";
        } else if (std::string(campo) == "Aliq") {
            c.Summary = skSum;
            c.SummaryFormat = "#,##.00%";
        }
    }
    gAm->SetFooterVisible(true);
    // The columns were set up directly through the references returned by AddColumn, so the grid
    // is told of the changes once, at the end.
    gAm->ColumnsChanged();
    DsAm->SetDataSet(&am_);
}

// The data source must drop am_ here, because the member is destroyed before the base class part
// that holds the controls.
TFSimulazioneAmmortamentoCespiti::~TFSimulazioneAmmortamentoCespiti() { DsAm->SetDataSet(nullptr); }

void TFSimulazioneAmmortamentoCespiti::btnCalcolaClick() {
    // Reads an amount with a comma as the decimal sign, so "1500,50" is one thousand five hundred
    // and a half. A blank field gives zero; text that does not parse is shown to the user and v is
    // left unchanged.
    auto numero = [](TEdit* e, Currency& v) {
        const std::string t = zel::Trim(e->Text());
        const std::optional<Currency> c = t.empty() ? Currency() : Currency::TryParse(t, ',');
        if (!c) {
            MessaggioAttenzione("Valore non valido: " + t);
            return false;
        }
        v = *c;
        return true;
    };
    Currency C, o, x;
    // The tests stop at the first bad field, so the user sees one message at a time.
    if (!numero(Importo, C) || !numero(Ordinaria, o) || !numero(Accelerata, x)) return;
    // A rate of exactly 100 passes.
    if (o > Currency::FromInt(100) || x > Currency::FromInt(100)) return MessaggioAttenzione("Aliquota non valida");
    zel::TDateTime E{};
    if (!zel::TryStrToDate(zel::Trim(Entrata->Text()), E)) return MessaggioAttenzione("Data non valida: " + Entrata->Text());
    // No selection gives -1, which is treated as the first type.
    const int tipo = std::max(Tipo->ItemIndex(), 0);
    // The check answers with the text of the problem, and an empty string means that the rates
    // suit the type.
    if (const std::string no = VerificaAliquotePiano(tipo, o, x); !no.empty()) return MessaggioAttenzione(no);
    // Emptied only after all the checks, so refused input leaves the previous plan on screen.
    am_.EmptyDataSet();
    int id = 0;
    // The values must follow the field order given in the constructor. ID is a counter from 1, and
    // the null in third place leaves Descrizione blank.
    for (const TRigaPiano& r : PianoAmmortamento(C, E, tipo, o, x))
        am_.AppendRecord({Value(++id), Value(r.N), Value(), Value(r.data), Value(r.importo), Value(r.Aliq), Value(r.Acc),
                          Value(r.Residuo)});
    am_.First();
}

void TFSimulazioneAmmortamentoCespiti::btnInserisciClick() {
    if (am_.IsEmpty()) MessaggioAttenzione("Non è presente nessun ammortamento !");
}

void TFSimulazioneAmmortamentoCespiti::TastoGiu(Word& Key, TShiftState Shift) {
    // Return inside the grid is left to the grid.
    if (Key != VK_RETURN || ActiveControl() == gAm) return;
    if (TWinControl* n = FindNextControl(ActiveControl(), !Shift.Contains(ssShift))) SetActiveControl(n);
    // The key is consumed even when there is no next control to move to.
    Key = 0;
}

void TFSimulazioneAmmortamentoCespiti::FormClose(TCloseAction& Action) { Action = caFree; }

}  // namespace zelvora
