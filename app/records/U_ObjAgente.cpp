/*
 * Reads an agent's name by key; ID_AGE is not in the query, so it comes from the argument.
 */
#include "app/records/U_ObjAgente.h"

#include "platform/core/Text.h"

namespace zelvora {

TDbAgente::TDbAgente(const TAmbienteRecord& amb, int ID) {
    LeggiLookup(amb, "Select RAG From AGENTI Where ID_AGE = :ID", {{"ID", ID}}, [this](const zel::db::Statement& st) { LeggiDa(st); }, "Impossibile leggere i valori del' Agente ");
    FID_AGE = ID;
}

}  // namespace zelvora
