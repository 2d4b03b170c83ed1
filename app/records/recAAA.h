#pragma once
// rAAA: an item (AAA) with its prices in the price lists (rLISTINI_AAA), as the
// importers and the item utilities create it: Carica(0) gives the company's item
// defaults, Salva writes the item and then its price rows in one unit of work
// (the rows refer to the item, so the item comes first); the rows keep the keys
// they receive, so a second Salva updates them.
#include <vector>

#include "app/records/recLISTINI_AAA.h"

namespace zelvora {

#define ZEL_REC_AAA(X, S)                                                                                  \
    X(IMG1_DATA, Data, 0) X(ECOM, Breve, 0) X(RIORD, Valuta, 0) X(CP, Breve, 0) X(CHAR2, Testo, 20)        \
    X(ID_AAA, Intero, 0) X(ORD_FOR, Valuta, 0) X(SCORTA, Valuta, 0) X(CHAR3, Testo, 20)                    \
    X(SCONTO1, Valuta, 0) X(N, Intero, 0) X(PESO, Valuta, 0) X(UNI, Testo, 2) X(CODA, Testo, 20)           \
    X(ID_PAG_AAA, Intero, 0) X(CHAR1, Testo, 20) X(ID_ASPM, Intero, 0) X(RAEE_CCO, Testo, 6)               \
    X(ID_STAGIONE, Intero, 0) X(ALTRO, Testo, 30) X(ID_TAGLIA, Intero, 0) X(ID_UM, Intero, 0)              \
    X(ESAURITO, Breve, 0) X(IMG_ECOM, Breve, 0) X(UBICAZ, Testo, 8) X(ID_CAT2, Intero, 0) X(ID_M, Intero, 0) \
    X(ESCLUDI_EC, Breve, 0) X(ID_ALTRO, Intero, 0) X(GIACENZA, Valuta, 0) X(ID_IVA, Intero, 0)             \
    X(NOVITA, Breve, 0) X(IMG2, Testo, 200) X(ORD_CLI, Valuta, 0) X(EVAS, Breve, 0) X(IMG3, Testo, 200)    \
    X(CASSA, Breve, 0) X(ACQ, Esteso, 0) X(ID_CAT1, Intero, 0) X(QUA_2, Valuta, 0) X(D, Breve, 0)          \
    X(ID_VAL, Intero, 0) X(IMG1, Testo, 200) X(CMEDIO, Valuta, 0) X(CAT, Testo, 2) X(NUMERIC1, Intero, 0)  \
    X(QUA_1, Valuta, 0) X(RICARICO, Breve, 0) X(DETTAGL, Breve, 0) X(ID_COLORI, Intero, 0)                 \
    X(ID_CAT, Intero, 0) X(ID_NSERIE, Intero, 0) X(DES, Testo, 80) X(CCO, Testo, 6) X(DATA2, Data, 0)      \
    X(LIFO, Valuta, 0) X(SOTTSC, Breve, 0) X(TCOD, Breve, 0) X(LOGIC2, Breve, 0) X(ID_TIPO_TAGLIA, Intero, 0) \
    X(ID_PADRE, Intero, 0) X(PROVVIG, Valuta, 0) X(DATA1, Data, 0) X(FOR_PRE, Intero, 0) X(LOGIC1, Breve, 0) \
    X(DISTBASE, Breve, 0) X(ID_MARCA, Intero, 0) X(FIFO, Valuta, 0) X(CODN, Testo, 20)                     \
    X(IMG2_DATA, Data, 0) X(P_DETTAGL, Breve, 0) X(RAEE, Valuta, 0) X(IMG3_DATA, Data, 0)                  \
    X(ESTESA_FORMATO, Breve, 0) X(IMBAL, Valuta, 0) X(TIPO_PROV, Breve, 0) X(SCONTO2, Valuta, 0)           \
    X(CODP, Testo, 100) X(PUNTI, Intero, 0)

struct rAAA {
    ZEL_REC_CAMPI(ZEL_REC_AAA)
    std::vector<rLISTINI_AAA> FLISTINI;
    const std::vector<rLISTINI_AAA>& LISTINI() const { return FLISTINI; }
    void SetLISTINI(std::vector<rLISTINI_AAA> v) { FLISTINI = std::move(v); }

    // ID not 0: the item and its price rows; 0: a new item from the defaults, with
    // one empty price row per default price list (ascending ID_LISTINO).
    void Carica(const TAmbienteRecord& amb, int ID);
    // The item's key or -1 (then the record is as it was before).
    int Salva(const TAmbienteRecord& amb);
    int SalvaIn(zel::db::Transaction& tr);
};

}  // namespace zelvora
