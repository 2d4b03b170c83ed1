#pragma once
// The item entry row of the receipt and order windows: the drop-down's choice
// (ID_AAA, ARTICOLO of `scelte`) and the code typed in the box.
#include <string>

#include "platform/db/Dataset.h"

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

}  // namespace zelvora
