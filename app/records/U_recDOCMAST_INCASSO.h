#pragma once
// rDOCMAST_INCASSO: the amount of a document paid by one payment method.
#include "app/records/U_Tipi_Per_Rec.h"

namespace zelvora {

#define ZEL_REC_DOCMAST_INCASSO(X, S) \
    X(ID_DOCMAST_INCASSO, Intero, 0) X(CIFRA, Valuta, 0) X(ID_DOC, Intero, 0) X(ID_TIPO_INCASSO, Intero, 0)

struct rDOCMAST_INCASSO {
    ZEL_REC_CAMPI(ZEL_REC_DOCMAST_INCASSO)
    int Salva(const TAmbienteRecord& amb);
    int SalvaIn(zel::db::Transaction& tr);
};

}  // namespace zelvora
