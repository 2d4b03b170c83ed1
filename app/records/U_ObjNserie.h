#pragma once
// TDbNserie: one serial-number definition (NSERIE) with the serial its next number gives.
#include "app/records/U_ObjLettura.h"

namespace zelvora {

#define ZEL_LK_TDbNserie(X, S) X(ID_NSERIE, Intero, 0) X(RIEMP, Testo, 0) X(N, Intero, 0) X(ESEMPIO, Testo, 0) X(DES, Testo, 0) X(FISSA, Testo, 0) X(LUNG, Intero, 0)

class TDbNserie {
public:
    TDbNserie(const TAmbienteRecord& amb, int ID);
    ZEL_LK_CAMPI(ZEL_LK_TDbNserie)

};

}  // namespace zelvora
