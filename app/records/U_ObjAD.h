#pragma once
// TDbAD: one surcharge/discount entry (AD). Failures reach the caller.
#include "app/records/U_ObjLettura.h"

namespace zelvora {

#define ZEL_LK_AD(X, S) X(DES, Testo, 0) X(CCO, Testo, 0) X(ID_AD, Intero, 0) X(PER, Valuta, 0) X(SU_TOT, Valuta, 0)

class TDbAD {
public:
    TDbAD(const TAmbienteRecord& amb, int ID);
    ZEL_LK_CAMPI(ZEL_LK_AD)
};

}  // namespace zelvora
