#pragma once
// rDOCMAST: the head of a document (DOCMAST) with everything written with it:
// its lines, its VAT summary (totals per VAT rate, computed here) and its
// amounts per payment method, and, for a type that posts to accounting, its
// journal entry built from the causal's template. One Salva is one unit of work;
// the keys the rows receive stay in the lists and the entry's key in the record,
// so saving the same document again rewrites its rows and its entry instead of
// adding a second set.
#include <vector>

#include "app/records/U_CalcoloTotali.h"
#include "app/records/U_recDOCMAST_INCASSO.h"
#include "app/records/recCAST_IVA.h"
#include "app/records/recDOCDET.h"

namespace zelvora {

#define ZEL_REC_DOCMAST(X, S)                                                                              \
    X(NUMDOC, Intero, 0) X(ID_SPE, Intero, 0) X(TOTSPESE, Valuta, 0) X(TOTIMPONIBILE, Valuta, 0)           \
    X(TOTIVA, Valuta, 0) X(TOTSCONTO, Valuta, 0) X(ID_AGE, Intero, 0) X(ID_LISTINO, Intero, 0)             \
    X(TOTALEFATTURA, Valuta, 0) X(ID_IVA, Intero, 0) X(DATDOC, Data, 0) X(ID_VAL, Intero, 0)               \
    X(TOTALEDAPAGARE, Valuta, 0) X(ID_PAG, Intero, 0) S(ID_CLI, Intero, 0) X(IVAINC, Breve, 0)             \
    X(ID_DES, Intero, 0) X(ID_BAN, Intero, 0) S(ID_NOMEDOC, Intero, 0) X(ID_TIPODOC, Intero, 0)            \
    X(ID_DOC, Intero, 0) X(ALFADOC, Testo, 20) X(TOTMERCE, Valuta, 0) X(TRASP, Breve, 0) X(PORTO, Breve, 0) \
    X(ID_PAG30, Intero, 0) X(CS, Testo, 2) X(SCONTO_CLI_MAFAT, Valuta, 0) X(SCONTO_CLI_C, Valuta, 0)       \
    X(ID_CAUS, Intero, 0) X(SCONTO_CLI, Testo, 20) X(RIV_P, Valuta, 0) X(EC_TRACKING, Testo, 30)            \
    X(PAG_PER, Valuta, 0) X(CP, Breve, 0) X(FE_SPEDITA, Breve, 0) X(PESO_SPED, Valuta, 0)                   \
    X(SPESE_P_T, Valuta, 0) X(SP2_IVA, Intero, 0) X(PESO, Valuta, 0) X(SP3_IVA, Intero, 0)                  \
    X(CAMBIO, Esteso, 0) X(RIV_T, Valuta, 0) X(RAEE_CCO, Testo, 6) X(DATACONS, Data, 0)                     \
    X(INVIATO_EMAIL, Breve, 0) X(EC_TIPO, Breve, 0) X(SP1_IVA, Intero, 0) X(FLAG, Intero, 0)                \
    X(PAG_SCO, Testo, 5) X(EC_DATA, Data, 0) X(SP2, Valuta, 0) X(ID_CT, Intero, 0) X(SCONTO, Testo, 5)      \
    X(EMAIL_CC, Testo, 255) X(STAMPATO, Breve, 0) X(SP3, Valuta, 0) X(CASSA_ID_IVA, Intero, 0)              \
    X(RAEE_TOT_IVA, Valuta, 0) X(PAG_IVA, Intero, 0) X(PROVV, Valuta, 0) X(ASPETTOEST, Testo, 40)           \
    X(SP1, Valuta, 0) X(AD2T, Valuta, 0) X(EMAIL_DES, Testo, 60) X(AD3T, Valuta, 0) X(ORACONS, Testo, 5)    \
    X(ALFAORD, Testo, 20) X(TOTALE_PER_RITENUTA, Esteso, 0) X(TOTPROV, Valuta, 0) X(BOLLO_IMP, Valuta, 0)   \
    X(AD2, Valuta, 0) X(AD1T, Valuta, 0) X(ID_CASSA, Intero, 0) X(RAEE_TOT, Valuta, 0) X(AD3, Valuta, 0)    \
    X(NUMORD, Intero, 0) X(BOLLO_N, Testo, 4) X(EMAIL_BCC, Testo, 255) X(SPESE_P_ID_IVA, Intero, 0)         \
    X(ID_STATO_DOC, Intero, 0) X(SCONTOC, Valuta, 0) X(AD1, Valuta, 0) X(AD4T, Valuta, 0)                   \
    X(ID_AD2, Intero, 0) X(RIV_ID_IVA, Intero, 0) X(NOTE, Testo, 0) X(ID_AD3, Intero, 0) X(VAR2, Testo, 30) \
    X(VAR3, Testo, 30) X(PAG_SP, Valuta, 0) X(AD4, Valuta, 0) X(ID_AD1, Intero, 0) X(ID_SPESE_P, Intero, 0) \
    X(CIG, Testo, 10) X(VOLUME, Valuta, 0) X(VAR1, Testo, 30) X(CAMBIO_DATA, Data, 0) X(ID_RIV, Intero, 0)  \
    X(TEL_DES, Testo, 20) X(ID_AD4, Intero, 0) X(COLLI, Intero, 0) X(AMMINISTRAZIONE, Testo, 20)            \
    X(CASSA_P, Valuta, 0) X(PROVA, Breve, 0) X(PAGATO, Breve, 0) X(SP2_PER, Valuta, 0)                      \
    X(ID_CARICO, Intero, 0) X(SCONTO_CLI_TIPO, Breve, 0) X(SP3_PER, Valuta, 0) X(DATORD, Data, 0)           \
    X(CASSA_T, Valuta, 0) X(SP1_PER, Valuta, 0) X(CUP, Testo, 15) X(SPESE_P_P, Valuta, 0)                   \
    X(ID_DOC_A1, Intero, 0) X(BOLLO_ID_IVA, Intero, 0) X(ID_DOC_EXT, Intero, 0) X(ID_UT, Intero, 0)

#define ZEL_REC_DOCMAST_EXTRA(X, S)                                                                        \
    X(nomedoc_id_m2, Intero, 0) X(nomedoc_id_m, Intero, 0) X(TIPODOC_da, Breve, 0)                   