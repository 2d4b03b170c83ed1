#pragma once
// TdbAAA_DEFAULT: the item defaults (the one AAA_DEFAULT row, key 1); failures reach the caller.
#include "app/records/U_ObjLettura.h"

namespace zelvora {

#define ZEL_LK_TdbAAA_DEFAULT(X, S) X(ID_AAA_DEFAULT, Intero, 0) X(RIC_SCO, Breve, 0) X(ID_IVA, Intero, 0) X(ID_UM, Intero, 0) X(ID_CAT, Intero, 0) X(CCO, Testo, 0) X(ID_VAL, Intero, 0) X(ID_M, Intero, 0) X(ESTESA_FORMATO, Breve, 0) X(ID_PAG_AAA, Intero, 0) X(PREFISSO_EAN, Testo, 0) X(CODICE_AUTOMATICO, Breve, 0)

class TdbAAA_DEFAULT {
public:
    TdbAAA_DEFAULT(const TAmbienteRecord& amb, int ID = 1);
    ZEL_LK_CAMPI(ZEL_LK_TdbAAA_DEFAULT)

};

}  // namespace zelvora
