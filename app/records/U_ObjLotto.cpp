/*
 * Fills a lot object from its LOTTO row.
 */
#include "app/records/U_ObjLotto.h"

#include "platform/core/Text.h"

namespace zelvora {

TDbLotto::TDbLotto(const TAmbienteRecord& amb, int ID) {
    LeggiLookup(amb, "Select GIACENZA, CP, ALTRO, LOTTO, NSERIE, NOTE, DATA From LOTTO Where ID_LOTTO = :ID", {{"ID", ID}}, [this](const zel::db::Statement& st) { LeggiDa(st); }, "Impossibile leggere i valori del Lotto");
    // Not among the selected columns, so taken from the argument.
    FID_LOTTO = ID;
}

}  // namespace zelvora
