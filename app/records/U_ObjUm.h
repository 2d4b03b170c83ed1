#pragma once
// TDbUM: one unit of measure (UM): its base unit, the factor into it and the
// value a row's fourth measure takes when the unit is chosen.
#include "app/records/U_ObjLettura.h"

namespace zelvora {

#define ZEL_LK_TDbUM(X, S) \
    X(ID_UM, Intero, 0) X(UM, Testo, 0) X(CONV, Valuta, 0) X(PID_UM, Intero, 0) X(CP, Intero, 0) X(TIPO, Intero, 0) X(ALTRO, Valuta, 0)

class TDbUM {
public:
    TDbUM(const TAmbienteRecord& amb, int ID);
    ZEL_LK_CAMPI(ZEL_LK_TDbUM)
};

}  // namespace zelvora
