/*
 * Reads a bank's name and codes by key, then sets ID_BAN from the argument, as the query omits it.
 */
#include "app/records/U_ObjBanca.h"

#include "platform/core/Text.h"

namespace zelvora {

TDbBanca::TDbBanca(const TAmbienteRecord& amb, int ID) {
    LeggiLookup(amb, "Select AGE, CAB, ABI From BAN Where ID_BAN = :ID", {{"ID", ID}}, [this](const zel::db::Statement& st) { LeggiDa(st); }, "Impossibile leggere i valori della Banca ");
    FID_BAN = ID;
}

}  // namespace zelvora
