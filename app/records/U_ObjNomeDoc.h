/*
 * Declares the lookup for a document name, whose fields come partly from one joined query and
 * partly from later charge lookups made by the constructor.
 */
#pragma once
// TDbNomeDoc: a document name (NOMEDOC) with its type (TIPODOC), its numbering
// series (NUMERAZIONE) and the percentage and account of its four charges.
#include "app/records/U_ObjLettura.h"

namespace zelvora {

// Columns are matched by name, so their order here is free. The AD1_PER to AD4_PER and AD1_CCO to
// AD4_CCO entries have no column in the Select: the constructor fills them from ID_AD1 to ID_AD4.
#define ZEL_LK_NOMEDOC(X, S)                                                                                 \
    X(ID_M, Intero, 0) X(ID_TIPODOC, Intero, 0) X(ID_NOMEDOC, Intero, 0) X(ID_CAUS, Intero, 0)               \
    X(ID_NUM, Intero, 0) X(PRE_POST, Intero, 0) X(NUM, Intero, 0) X(IVA, Intero, 0) X(REPORT, Testo, 0)       \
    X(NOME, Testo, 0) X(CAR, Testo, 0) X(CS, Testo, 0) X(NOMEDOC, Testo, 0) X(PN, Breve, 0) X(EURO2, Breve, 0) \
    X(CLI, Breve, 0) X(ID_M2, Intero, 0) X(ID_AD3, Intero, 0) X(ID_AD1, Intero, 0) X(ID_AD4, Intero, 0)       \
    X(ID_CT, Intero, 0) X(ID_VAL, Intero, 0) X(ID_AD2, Intero, 0) X(REPORT_MAIL, Testo, 0) X(ID_RIV, Intero, 0) \
    X(ID_SPESE_P, Intero, 0) X(ID_CASSA, Intero, 0) X(SF, Breve, 0) X(DA, Breve, 0) X(SEGNO, Breve, 0)        \
    X(V, Breve, 0) X(SHOPPING_PLUS, Testo, 0) X(AD1_PER, Valuta, 0) X(AD2_PER, Valuta, 0)                     \
    X(AD3_PER, Valuta, 0) X(AD4_PER, Valuta, 0) X(AD1_CCO, Testo, 0) X(AD2_CCO, Testo, 0)                     \
    X(AD3_CCO, Testo, 0) X(AD4_CCO, Testo, 0)

class TDbNomeDoc {
public:
    TDbNomeDoc(const TAmbienteRecord& amb, int ID);
    ZEL_LK_CAMPI(ZEL_LK_NOMEDOC)
};

}  // namespace zelvora
