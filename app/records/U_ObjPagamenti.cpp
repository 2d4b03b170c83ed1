/*
 * Reads a payment term and derives from it whether payment is immediate.
 */
#include "app/records/U_ObjPagamenti.h"

#include "platform/core/Text.h"

namespace zelvora {

TDbPagamenti::TDbPagamenti(const TAmbienteRecord& amb, int ID) {
    LeggiLookup(amb, "Select * From PAGAMEN Where ID_PAG = :ID", {{"ID", ID}}, [this](const zel::db::Statement& st) { LeggiDa(st); }, "Impossibile leggere i valori del pagamento");
    // RATE 1 with INIZ_GG 0 gives true; RATE 1 with INIZ_GG 30 gives false.
    FImmediato = FRATE == 1 && FINIZ_GG == 0;
}

}  // namespace zelvora
