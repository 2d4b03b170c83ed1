#pragma once
// TdbPDC: one account of the chart of accounts (PDC_IT), by its code.
#include "app/records/U_ObjLettura.h"

namespace zelvora {

#define ZEL_LK_TdbPDC(X, S) X(RICLD, Intero, 0) X(ID_PDC, Intero, 0) X(CCO, Testo, 0) X(RICL3, Intero, 0) X(RICL2, Intero, 0) X(CP, Intero, 0) X(L, Intero, 0) X(RICL1, Intero, 0) X(RICLA, Intero, 0) X(CESPITI, Breve, 0) X(ARTICOLI, Breve, 0) X(UDES, Testo, 0) X(DES, Testo, 0) X(PADRE, Testo, 0)

class TdbPDC {
public:
    TdbPDC(const TAmbienteRecord& amb, const std::string& ID);
    ZEL_LK_CAMPI(ZEL_LK_TdbPDC)

};

}  // namespace zelvora
