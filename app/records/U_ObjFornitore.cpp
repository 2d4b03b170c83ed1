/*
 * Fills a supplier object from its FORN row in one query.
 */
#include "app/records/U_ObjFornitore.h"

#include "platform/core/Text.h"

namespace zelvora {

TdbFornitore::TdbFornitore(const TAmbienteRecord& amb, int ID) {
    LeggiLookup(amb, "Select ID_PAG, ID_BAN, ALARMPN, INDI, RAG, NAZIONE, PROV, LOCALITA, CAP, CCON, CCO From FORN Where ID_FOR = :ID", {{"ID", ID}}, [this](const zel::db::Statement& st) { LeggiDa(st); }, "Impossibile leggere i valori del fornitore");
    // The key is not selected, so it comes from the argument, even when no row was found.
    FID_FOR = ID;
}

}  // namespace zelvora
