#pragma once
// TDbBanca: the name and codes of one bank (BAN).
#include "app/records/U_ObjLettura.h"

namespace zelvora {

#define ZEL_LK_TDbBanca(X, S) X(ID_BAN, Intero, 0) X(AGE, Testo, 0) X(ABI, Testo, 0) X(CAB, Testo, 0)

class TDbBanca {
public:
    TDbBanca(const TAmbienteRecord& amb, int ID);
    ZEL_LK_CAMPI(ZEL_LK_TDbBanca)

};

}  // namespace zelvora
