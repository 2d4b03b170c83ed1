#pragma once
// rSCHEDA_TRASPORTO: a document's transport sheet (SCHEDA_TRASPORTO, one per
// document): the goods (type, weight, places, date, compiler, declarations,
// remarks, instructions) and the four parties, carrier, principal, loader and
// owner, each with name, address, phone, e-mail and VAT number (the carrier also
// its register number). Written with its document's head (rDOCMAST::Salva).
#include "app/records/U_Tipi_Per_Rec.h"

namespace zelvora {

#define ZEL_REC_SCHEDA_TRASPORTO(X, S)                                                                     \
    X(ID_SC_TRASP, Intero, 0) X(ID_DOC, Intero, 0) X(DICHIARAZIONI, Testo, 1000)                           \
    X(OSSERVAZIONI, Testo, 1000) X(ISTRUZIONI, Testo, 1000) X(LUOGO_CARICO, Testo, 50)                     \
    X(LUOGO_SCARICO, Testo, 50) X(LUOGO_COMPILAZIONE, Testo, 50) X(ID_VET, Intero, 0) X(ID_CAR, Intero, 0) \
    X(TIPOLOGIA, Testo, 1000) X(Q_PE, Valuta, 0) X(COMPILATORE, Testo, 250) X(DATA, Data, 0)               \
    X(VET_RAG, Testo, 250) X(VET_INDI, Testo, 250) X(VET_TEL, Testo, 250) X(VET_EMAIL, Testo, 250)         \
    X(VET_ALBO, Testo, 50) X(VET_PIVA, Testo, 15) X(COM_RAG, Testo, 250) X(COM_INDI, Testo, 250)           \
    X(COM_TEL, Testo, 250) X(COM_EMAIL, Testo, 250) X(COM_PIVA, Testo, 15) X(CAR_RAG, Testo, 250)          \
    X(CAR_INDI, Testo, 250) X(CAR_TEL, Testo, 250) X(CAR_EMAIL, Testo, 250) X(CAR_PIVA, Testo, 15)         \
    X(PRO_RAG, Testo, 250) X(PRO_INDI, Testo, 250) X(PRO_TEL, Testo, 250) X(PRO_EMAIL, Testo, 250)         \
    X(PRO_PIVA, Testo, 15)

struct rSCHEDA_TRASPORTO {
    ZEL_REC_CAMPI(ZEL_REC_SCHEDA_TRASPORTO)

    // A new sheet takes its key from the key procedure; the row is written whole.
    int SalvaIn(zel::db::Transaction& tr);
};

}  // namespace zelvora
