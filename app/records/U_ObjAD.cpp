/*
 * Looks up one surcharge or discount entry by key while the object is constructed.
 */
#include "app/records/U_ObjAD.h"

namespace zelvora {

TDbAD::TDbAD(const TAmbienteRecord& amb, int ID) {
    LeggiLookup(amb, "Select DES, CCO, ID_AD, PER From AD Where ID_AD = :ID", {{"ID", ID}},
                [this](const zel::db::Statement& st) { LeggiDa(st); }, {});
}

}  // namespace zelvora
