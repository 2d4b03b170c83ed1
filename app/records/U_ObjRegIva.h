/*
 * Declares the VAT register lookup, with fields, readers and LeggiDa generated from one column
 * list.
 */
#pragma once
// TDbRegIva: one VAT register (REGISTRI_IVA).
#include "app/records/U_ObjLettura.h"

namespace zelvora {

#define ZEL_LK_TDbRegIva(X, S) X(ID_REG, Intero, 0) X(REGISTRO, Testo, 0) X(NPROT, Intero, 0) X(TIPO, Intero, 0) X(P_NPROT, Intero, 0) X(PAGINA, Intero, 0)

class TDbRegIva {
public:
    TDbRegIva(const TAmbienteRecord& amb, int ID);
    ZEL_LK_CAMPI(ZEL_LK_TDbRegIva)

};

}  // namespace zelvora
