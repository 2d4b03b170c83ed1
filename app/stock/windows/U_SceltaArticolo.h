#pragma once
// The item entry row of the receipt and order windows: the drop-down's choice
// (ID_AAA, ARTICOLO of `scelte`) and the code typed in the box.
#include <string>

#include "platform/core/Currency.h"
#include "platform/db/Dataset.h"
#include "platform/ui/StdCtrls.h"

namespace zelvora {

struct TAmbienteMagazzino;

// A chosen item shows its code (CODA, else CODN, else its description) in
// ARTICOLO and in `codiceScelto`; `carica` is raised while it writes, and a change
// made while it is already raised is left alone. The references must outlive `scelte`'s use.
void CollegaSceltaArticolo(const TAmbienteMagazzino& amb, zel::db::Dataset& scelte, std::string& codiceScelto,
                           bool& carica);

// The item the box names: the chosen one while the box still holds its code,
// else the live item with that code; 0 when none.
int ArticoloInserito(const TAmbienteMagazzino& amb, const zel::db::Dataset& scelte, const std::string& codiceScelto,
                     const std::string& codice);

// The chosen item forgotten and the box emptied, once its row is added.
void PulisciSceltaArticolo(zel::db::Dataset& scelte, std::string& codiceScelto, bool& carica,
                           zel::ui::TCustomEdit& Articolo);

// The values typed beside the item: the quantity (as given when its box is empty),
// the list price when one is typed, the discount chain.
struct TValoriRiga {
    zel::Currency Quantita, Listino;
    bool ConListino = false;
    std::string Sconto;
};
// False when a box holds what is no amount or no discount chain (told, the focus on it).
bool LeggiValoriRiga(zel::ui::TCustomEdit& Quantita, zel::ui::TCustomEdit& Listino, zel::ui::TCustomEdit& Sconto,
                     TValoriRiga& v);

}  // namespace zelvora
