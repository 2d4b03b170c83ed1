#pragma once
// The goods appearance table (ASPETTOM): new entries take their key from the
// generator kept in step between the current and the first older year, so the
// copy into the adjacent year keeps the same key; empty texts are never stored.
#include <string>

#include "app/core/U_ZelFunctionChiavi.h"

namespace zel::db {
class Transaction;
}

namespace zelvora {

// A new entry; 0 and nothing written when the text is blank. Texts are cut to
// the column's 12 characters.
int NuovoAspetto(zel::db::Transaction& tr, const TGeneratori& gen, const std::string& aspetto);
// Changes an entry's text (a blank text changes nothing and returns false).
bool ModificaAspetto(zel::db::Transaction& tr, int ID_ASPM, const std::string& aspetto);
void CancellaAspetto(zel::db::Transaction& tr, int ID_ASPM);
// "Cancellare l'aspetto merci: " + text + " ?"
std::string DomandaCancellaAspetto(const std::string& aspetto);

}  // namespace zelvora
