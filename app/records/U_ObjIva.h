#pragma once
// TDbIVA: one VAT code (IVA) with the description of its VAT kind (APP row TIVA).
#include "app/records/U_ObjLettura.h"

namespace zelvora {

#define ZEL_LK_IVA(X, S)                                                                                   \
    X(ALIVA, Valuta, 0) X(SOSTITUZ2, Intero, 0) X(IVAINDETR, Valuta, 0) X(SOSTITUZ1, Intero, 0)            \
    X(TIVA, Valuta, 0) X(TIPOIVA, Testo, 0) X(ID_IVA, Intero, 0) X(D, Breve, 0) X(DBI, Testo, 0)           \
    X(IV_A, Testo, 0) X(ESTESA, Testo, 0) X(BOLLO, Intero, 0)

class TDbIVA {
public:
    TDbIVA(const TAmbienteRecord& amb, int ID);
    ZEL_LK_CAMPI(ZEL_LK_IVA)
    // The rate in percent.
    zel::Currency Aliquota() const { return FALIVA; }
};

}  // namespace zelvora
