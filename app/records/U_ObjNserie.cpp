/*
 * Reads a serial-number definition and works out a sample serial from it.
 */
#include "app/records/U_ObjNserie.h"

#include "app/core/U_ZelFunctionChiavi.h"
#include "platform/core/Text.h"

namespace zelvora {

TDbNserie::TDbNserie(const TAmbienteRecord& amb, int ID) {
    LeggiLookup(amb, "Select RIEMP, N, DES, FISSA, LUNG From NSERIE Where ID_NSERIE = :ID", {{"ID", ID}}, [this](const zel::db::Statement& st) { LeggiDa(st); }, "Impossibile leggere i valori della serie dei numeri di serie");
    FID_NSERIE = ID;
    // Has to come after the read, since it is built from four fields just loaded.
    FESEMPIO = NSerie(FN, FFISSA, FLUNG, FRIEMP);
}

}  // namespace zelvora
