/*
 * Reads a VAT register; ID_REG comes from the row itself, so it is not set from the argument when
 * no register matches.
 */
#include "app/records/U_ObjRegIva.h"

#include "platform/core/Text.h"

namespace zelvora {

TDbRegIva::TDbRegIva(const TAmbienteRecord& amb, int ID) {
    LeggiLookup(amb, "Select ID_REG, REGISTRO, NPROT, TIPO, P_NPROT, PAGINA, CP From REGISTRI_IVA Where ID_REG = :ID", {{"ID", ID}}, [this](const zel::db::Statement& st) { LeggiDa(st); }, "Impossibile leggere i valori del registro iva");

}

}  // namespace zelvora
