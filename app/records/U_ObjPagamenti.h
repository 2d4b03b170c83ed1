#pragma once
// TDbPagamenti: one payment term (PAGAMEN); Immediato when it is one instalment due at once.
#include "app/records/U_ObjLettura.h"

namespace zelvora {

#define ZEL_LK_TDbPagamenti(X, S) X(INT_GG, Intero, 0) X(ID_CAUS_FORNITORE, Intero, 0) X(SC_AGO_MM, Intero, 0) X(D, Intero, 0) X(SC_AGO_GG, Intero, 0) X(PAGIVA, Intero, 0) X(INIZ_MM, Intero, 0) X(TESTBAN, Intero, 0) X(ID_PAG, Intero, 0) X(INT_FM_GG, Intero, 0) X(RATE, Intero, 0) X(N, Intero, 0) X(SPESE, Intero, 0) X(INIZ_GG, Intero, 0) X(CP, Intero, 0) X(INT_MM, Intero, 0) X(ID_CAUS_CLIENTE, Intero, 0) X(SC_NAT_GG, Intero, 0) X(INIZ_FM_GG, Intero, 0) X(SC_NAT_MM, Intero, 0) X(INIZ_FM, Intero, 0) X(PAGAME, Testo, 0) X(INT_FM, Intero, 0)

class TDbPagamenti {
public:
    TDbPagamenti(const TAmbienteRecord& amb, int ID);
    ZEL_LK_CAMPI(ZEL_LK_TDbPagamenti)
    // One instalment with no delay.
    bool Immediato() const { return FImmediato; }

private:
    bool FImmediato = false;
};

}  // namespace zelvora
