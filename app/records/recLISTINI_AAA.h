#pragma once
// rLISTINI_AAA: one price of an item in a price list (LISTINI_AAA).
#include "app/records/U_Tipi_Per_Rec.h"

namespace zelvora {

#define ZEL_REC_LISTINI_AAA(X, S)                                                                          \
    X(QTA, Valuta, 0) X(CP, Breve, 0) X(ID_AAA, Intero, 0) X(LISTINO, Esteso, 0) X(ID_LAAA, Intero, 0)     \
    X(SCONTO, Testo, 8) X(ID_LISTINO, Intero, 0) X(PROVV, Valuta, 0)

struct rLISTINI_AAA {
    ZEL_REC_CAMPI(ZEL_REC_LISTINI_AAA)
    // Cleared when its own key is 0.
    void Init();
    int Salva(const TAmbienteRecord& amb);
    int SalvaIn(zel::db::Transaction& tr);
};

}  // namespace zelvora
