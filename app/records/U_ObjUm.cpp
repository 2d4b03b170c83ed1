#include "app/records/U_ObjUm.h"

#include "platform/core/Text.h"

namespace zelvora {

TDbUM::TDbUM(const TAmbienteRecord& amb, int ID) {
    LeggiLookup(amb, "Select ID_UM, UM, CONV, PID_UM, CP, TIPO, ALTRO From UM Where ID_UM = :ID", {{"ID", ID}},
                [this](const zel::db::Statement& st) { LeggiDa(st); }, "Impossibile leggere i valori del'unità di misura");
    FUM = zel::Trim(FUM);
}

}  // namespace zelvora
