/*
 * Declares a supplier lookup whose one column list expands into the fields, their readers and
 * LeggiDa; a new column also goes into the constructor's Select.
 */
#pragma once
// TdbFornitore: one supplier (FORN).
#include "app/records/U_ObjLettura.h"

namespace zelvora {

#define ZEL_LK_TdbFornitore(X, S) X(ID_PAG, Intero, 0) X(ID_FOR, Intero, 0) X(ID_BAN, Intero, 0) X(ALARMPN, Breve, 0) X(INDI, Testo, 0) X(RAG, Testo, 0) X(NAZIONE, Testo, 0) X(PROV, Testo, 0) X(LOCALITA, Testo, 0) X(CAP, Testo, 0) X(CCON, Testo, 0) X(CCO, Testo, 0)

class TdbFornitore {
public:
    TdbFornitore(const TAmbienteRecord& amb, int ID);
    ZEL_LK_CAMPI(ZEL_LK_TdbFornitore)

};

}  // namespace zelvora
