#pragma once
// TDbAgente: one agent (AGENTI).
#include "app/records/U_ObjLettura.h"

namespace zelvora {

#define ZEL_LK_TDbAgente(X, S) X(ID_AGE, Intero, 0) X(RAG, Testo, 0)

class TDbAgente {
public:
    TDbAgente(const TAmbienteRecord& amb, int ID);
    ZEL_LK_CAMPI(ZEL_LK_TDbAgente)

};

}  // namespace zelvora
