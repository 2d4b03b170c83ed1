/*
 * Binds the three row types of a journal entry to their tables, leaving the loading and writing to
 * the templates in the header.
 */
#include "app/records/recPNCONT.h"

namespace zelvora {

void rPNCONT::Carica(const TAmbienteRecord& amb, int ID) { CaricaRecord(*this, amb, "PNCONT", "ID_PNCONT", ID); }
// The key member is passed by reference next to the record, so a newly drawn key is already in the
// record when its values are bound.
int rPNCONT::SalvaIn(zel::db::Transaction& tr) {
    return ScriviRecord(*this, FID_PNCONT, tr, "PNCONT", "ID_PNCONT", "ID_PNCONT", "PNCONT");
}
int rPNCONT::Salva(const TAmbienteRecord& amb) { return SalvaSemplice(*this, amb, "PNCONT"); }

void rREIV::Carica(const TAmbienteRecord& amb, int ID) { CaricaRecord(*this, amb, "REIV", "ID_REIV", ID); }
int rREIV::SalvaIn(zel::db::Transaction& tr) {
    return ScriviRecord(*this, FID_REIV, tr, "REIV", "ID_REIV", "ID_REIV", "REIV");
}
int rREIV::Salva(const TAmbienteRecord& amb) { return SalvaSemplice(*this, amb, "REIV"); }

void rSCADFA::Carica(const TAmbienteRecord& amb, int ID) { CaricaRecord(*this, amb, "SCADFA", "ID_SCADFA", ID); }
int rSCADFA::SalvaIn(zel::db::Transaction& tr) {
    return ScriviRecord(*this, FID_SCADFA, tr, "SCADFA", "ID_SCADFA", "ID_SCADFA", "SCADFA");
}
int rSCADFA::Salva(const TAmbienteRecord& amb) { return SalvaSemplice(*this, amb, "SCADFA"); }

}  // namespace zelvora
