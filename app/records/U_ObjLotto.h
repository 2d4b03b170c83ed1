/*
 * Declares the lot lookup; its column list generates the fields, their readers and the LeggiDa
 * that the constructor uses.
 */
#pragma once
// TDbLotto: one lot (LOTTO).
#include "app/records/U_ObjLettura.h"

namespace zelvora {

#define ZEL_LK_TDbLotto(X, S) X(GIACENZA, Valuta, 0) X(ID_LOTTO, Intero, 0) X(CP, Intero, 0) X(ALTRO, Testo, 0) X(LOTTO, Testo, 0) X(NSERIE, Testo, 0) X(NOTE, Testo, 0) X(DATA, Data, 0)

class TDbLotto {
public:
    TDbLotto(const TAmbienteRecord& amb, int ID);
    ZEL_LK_CAMPI(ZEL_LK_TDbLotto)

};

}  // namespace zelvora
