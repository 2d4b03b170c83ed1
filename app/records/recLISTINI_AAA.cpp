/*
 * Saves one price row by itself or inside a caller's transaction, through the shared record
 * templates, and clears a record not yet saved.
 */
#include "app/records/recLISTINI_AAA.h"

#include "app/records/recPNCONT.h"

namespace zelvora {

void rLISTINI_AAA::Init() {
    if (FID_LAAA == 0) *this = rLISTINI_AAA{};
}

int rLISTINI_AAA::SalvaIn(zel::db::Transaction& tr) {
    return ScriviRecord(*this, FID_LAAA, tr, "LISTINI_AAA", "ID_LAAA", "ID_LISTINI_AAA", "Riga Listino");
}

int rLISTINI_AAA::Salva(const TAmbienteRecord& amb) { return SalvaSemplice(*this, amb, "Riga Listino"); }

}  // namespace zelvora
