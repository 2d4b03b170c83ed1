/*
 * Reads one VAT code and, through a left join, the description of its kind; a code without an APP
 * row is still read, just without that description.
 */
#include "app/records/U_ObjIva.h"

#include "platform/core/Text.h"

namespace zelvora {

TDbIVA::TDbIVA(const TAmbienteRecord& amb, int ID) {
    LeggiLookup(amb,
                "Select IVA.ALIVA, IVA.SOSTITUZ2, IVA.IVAINDETR, IVA.SOSTITUZ1, IVA.TIVA, APP.TIPOIVA, IVA.ID_IVA, "
                "IVA.D, IVA.DBI, IVA.IV_A, IVA.ESTESA, IVA.BOLLO, IVA.CP From IVA Left Join APP On APP.ID = IVA.TIVA "
                "Where IVA.ID_IVA = :ID",
                {{"ID", ID}}, [this](const zel::db::Statement& st) { LeggiDa(st); },
                "Impossibile leggere i valori del'aliquota iva");
    // Trimmed once here, so the readers return both texts without padding.
    FTIPOIVA = zel::Trim(FTIPOIVA);
    FESTESA = zel::Trim(FESTESA);
}

}  // namespace zelvora
