#pragma once
// TDbVettori: one carrier (SPED) with its preferred e-mail address and phone number.
#include "app/records/U_ObjLettura.h"

namespace zelvora {

#define ZEL_LK_VETTORI(X, S)                                                                            \
    X(ID_SPE, Intero, 0) X(RAG, Testo, 0) X(INDI, Testo, 0) X(CAP, Testo, 0) X(LOCALITA, Testo, 0)      \
    X(PROV, Testo, 0) X(NAZIONE, Testo, 0) X(PIVA, Testo, 0) X(ALBO, Testo, 0) X(EMAIL_PRE, Testo, 0)   \
    X(TEL_PRE, Testo, 0)

class TDbVettori {
public:
    TDbVettori(const TAmbienteRecord& amb, int ID);
    ZEL_LK_CAMPI(ZEL_LK_VETTORI)
};

}  // namespace zelvora
