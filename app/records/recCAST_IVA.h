#pragma once
// rCAST_IVA: one row of a document's VAT summary (CAST_IVA), with its rate as a
// fraction (not a column).
#include "app/records/U_Tipi_Per_Rec.h"

namespace zelvora {

#define ZEL_REC_CAST_IVA(X, S)                                                                             \
    X(CP, Breve, 0) X(IMPOSTA, Valuta, 0) X(ID_CAST_IVA, Intero, 0) X(IMPONIBILE, Valuta, 0)               \
    S(ID_IVA, Intero, 0) X(ID_DOC, Intero, 0) X(IMPORTO, Valuta, 0)

struct rCAST_IVA {
    ZEL_REC_CAMPI(ZEL_REC_CAST_IVA)
    zel::Currency FIVA_ALIVA;  // 0.2200 for 22 %
    zel::Currency IVA_ALIVA() const { return FIVA_ALIVA; }

    // ID 0: every field cleared.
    void Init(int ID);
    // A new code loads its rate (percentage / 100, to 4 decimals).
    void SetID_IVA(const TAmbienteRecord& amb, int ID);
    int Salva(const TAmbienteRecord& amb);
    int SalvaIn(zel::db::Transaction& tr);
};

}  // namespace zelvora
