/*
 * Reads an account by its text code rather than a number, then trims both descriptions.
 */
#include "app/records/U_ObjPianoDeiConti.h"

#include "platform/core/Text.h"

namespace zelvora {

TdbPDC::TdbPDC(const TAmbienteRecord& amb, const std::string& ID) {
    LeggiLookup(amb, "Select * From PDC_IT Where CCO = :ID", {{"ID", ID}}, [this](const zel::db::Statement& st) { LeggiDa(st); }, "Impossibile leggere i valori del conto");
    // Trimmed after the read, once for all readers.
    FUDES = zel::Trim(FUDES);
    FDES = zel::Trim(FDES);
}

}  // namespace zelvora
