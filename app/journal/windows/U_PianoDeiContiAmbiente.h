#pragma once
// What the chart of accounts, causals and currency windows take from the program:
// the records' connection and message boxes, the questions, the fiscal years for
// the copy of a new row into the adjacent year, the generators and the company's
// accounting regime. The main program sets it once; the window registry then
// opens the windows by class name.
#include <functional>
#include <memory>
#include <string>

#include "app/core/U_ZelFunctionChiavi.h"
#include "app/journal/U_PianoDeiConti.h"
#include "app/records/U_Tipi_Per_Rec.h"

namespace zelvora {

struct TAmbienteSchedeContabili {
    TAmbienteRecord Record;
    // "OK" / "Annulla" and "Sì" / "No" questions (true: the first button).
    std::function<bool(const std::string&)> Chiedi, ChiediSiNo;
    TAnnoAdiacente Anni;
    // Simplified accounting is on (company setting ContSemp above 0).
    std::function<bool()> ContabilitaSemplificata;
    // After a save: the shared lookup lists ("VALUTE", "CAUSALI") refreshed when open.
    std::function<void(const std::string&)> RinfrescaLista;
};

void ImpostaAmbienteSchedeContabili(TAmbienteSchedeContabili amb);
const TAmbienteSchedeContabili& AmbienteSchedeContabili();

// The generators of the open year kept in step with the adjacent one; `cartelle`
// holds the year connections and must outlive the result.
std::unique_ptr<TConnessioniCartelle> ConnessioniAnniContabili(const TAmbienteSchedeContabili& amb);
TGeneratori GeneratoriContabili(const TAmbienteSchedeContabili& amb, TConnessioniCartelle& cartelle);

// Registers TFPianoDeiConti, TFCausali, TFValute (and their secondary windows)
// with the dispatcher's window registry.
void RegistraFinestreSchedeContabili();
// The quick insert of the cards' causal drop-downs: the causal card in insert
// state with the typed name, modally; the new key (0: none).
int NuovaCausaleDaTesto(const std::string& testo);

}  // namespace zelvora
