#pragma once
// TdbCausale: an accounting causal (CAUS, with its VAT register) and its
// template rows (CAUSCOL, in key order). The journal's own lookup, which the
// journal records need before that subsystem exists.
#include <vector>

#include "app/records/U_ObjLettura.h"

namespace zelvora {

#define ZEL_LK_CAUSALE(X, S)                                                                              \
    X(ID_CAUS, Intero, 0) X(DESCON, Testo, 0) X(SOGG, Breve, 0) X(REIVA, Breve, 0) X(TNUMPRO, Breve, 0)   \
    X(TNUMDOC, Breve, 0) X(TPAG, Breve, 0) X(CP, Breve, 0) X(TRATEI, Breve, 0) X(TINC_PAG, Breve, 0)      \
    X(N, Intero, 0) X(ACC, Breve, 0) X(BLOCCO, Breve, 0) X(ID_TC, Intero, 0) X(ID_NUM, Intero, 0)         \
    X(VELOCE, Breve, 0) X(TIPO_REG, Intero, 0) X(REGISTRO, Testo, 0)

#define ZEL_LK_CAUSCOL(X, S)                                                                              \
    X(ID_CAUSCOL, Intero, 0) X(ID_CAUS, Intero, 0) X(CCO, Testo, 0) X(CP, Breve, 0) X(DA, Testo, 0)       \
    X(A, Testo, 0) X(ID_IVA, Intero, 0)

struct TRigaCausale {
    ZEL_LK_CAMPI(ZEL_LK_CAUSCOL)
};

class TdbCausale {
public:
    TdbCausale(const TAmbienteRecord& amb, int ID);
    ZEL_LK_CAMPI(ZEL_LK_CAUSALE)
    const std::vector<TRigaCausale>& Righe() const { return righe_; }

private:
    std::vector<TRigaCausale> righe_;
};

}  // namespace zelvora
