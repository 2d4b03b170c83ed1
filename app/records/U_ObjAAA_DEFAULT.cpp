/*
 * Reads the item defaults row by key, handing the fetched row to LeggiDa to fill the fields.
 */
#include "app/records/U_ObjAAA_DEFAULT.h"

#include "platform/core/Text.h"

namespace zelvora {

TdbAAA_DEFAULT::TdbAAA_DEFAULT(const TAmbienteRecord& amb, int ID) {
    LeggiLookup(amb, "Select * From AAA_DEFAULT Where ID_AAA_DEFAULT = :ID", {{"ID", ID}}, [this](const zel::db::Statement& st) { LeggiDa(st); }, "");

}

}  // namespace zelvora
