#pragma once
// rDOCMAST: the head of a document (DOCMAST) with everything written with it:
// its lines, its VAT summary (totals per VAT rate, computed here) and its
// amounts per payment method. One Salva is one unit of work; the keys the rows
// receive stay in the lists, so saving the same document again rewrites its rows
// instead of adding a second set. Posting the saved document into the journal is
// the caller's next step (the journal's FAIPRIMA_NOTA, in the same transaction).
#include <vector>

#include "app/records/U_CalcoloTotali.h"
#include "app/records/U_recDOCMAST_INCASSO.h"
#include "app/records/recCAST_IVA.h"
#include "app/records/recDOCDET.h"
#include "app/records/recSCHEDA_TRASPORTO.h"
#include "platform/db/Transaction.h"

namespace zelvora {

// One discount step of a document: its chain ("10+5"), the chain's single
// percentage and the goods total above which it holds.
struct rDOCMAST_SCONTI {
    std::string SCONTO;
    zel::Currency SCONTO_CALC, SOGLIA;
};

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
    X(ID_DOC_A1, Intero, 0) X(BOLLO_ID_IVA, Intero, 0) X(ID_DOC_EXT, Intero, 0) X(ID_UT, Intero, 0)         \
    X(DES_CUP, Testo, 15) X(DES_CIG, Testo, 10) X(DES_COD_CLIENTE, Testo, 15) X(DES_COD_COOP, Testo, 15)     \
    X(DES_COD_SOCIO, Testo, 15) X(DES_CODICE_UNIVOCO_UFFICIO, Testo, 7) X(DES_NUMDOC, Testo, 20)             \
    X(DES_DATADOC, Data, 0) X(DES_TIPO_ORDINE, Intero, 0) X(DES_EDI_UNB, Testo, 35)                          \
    X(DES_EDI_GLN_SOCIETA, Testo, 35) X(DES_EDI_COD_NEG_GLOBALE, Testo, 35)                               \
    X(CODICECOMMESSACONVENZIONE, Testo, 100)

#define ZEL_REC_DOCMAST_EXTRA(X, S)                                                                        \
    X(nomedoc_id_m2, Intero, 0) X(nomedoc_id_m, Intero, 0) X(TIPODOC_da, Breve, 0)                         \
    X(TIPODOC_segno, Intero, 0) X(TIPODOC_v, Breve, 0) X(TIPODOC_pn, Breve, 0) X(TIPODOC_euro2, Breve, 0)  \
    X(TIPODOC_cs, Testo, 2) X(TIPODOC_sf, Breve, 0) X(TIPODOC_cli, Breve, 0) X(CCC_ccon, Testo, 10)

struct rDOCMAST {
    ZEL_REC_CAMPI(ZEL_REC_DOCMAST)
    ZEL_REC_EXTRA(ZEL_REC_DOCMAST_EXTRA)
    std::vector<rCAST_IVA> FCAST_IVA;
    std::vector<rDOCDET> FDOCDET;
    std::vector<rDOCMAST_INCASSO> FDOCMAST_INCASSO;
    // The document's journal entry as last loaded or posted (0: none); not a column.
    int FID_PN_DOC = 0;
    // A deferred invoice whose rows (DOCDET.ID_FATT) are in FDOCDET: its totals and
    // its save take them from there, not from the database; not a column.
    bool RigheFattura = false;
    // The transport sheet, where the company keeps one (none: nothing is written).
    std::optional<rSCHEDA_TRASPORTO> FSCHEDA_TRASPORTO;
    // The customer's discount steps copied into the document (DOCMAST_SCONTI): taken
    // from the customer when the customer is set, read back when the document is
    // opened; written with the head only when they were taken or read.
    std::vector<rDOCMAST_SCONTI> FSCONTI;
    bool FSCONTI_CARICATI = false;

    const std::vector<rCAST_IVA>& CAST_IVA() const { return FCAST_IVA; }
    const std::vector<rDOCDET>& DOCDET() const { return FDOCDET; }
    const std::vector<rDOCMAST_INCASSO>& DOCMAST_INCASSO() const { return FDOCMAST_INCASSO; }
    void SetCAST_IVA(std::vector<rCAST_IVA> v) { FCAST_IVA = std::move(v); }
    void SetDOCDET(std::vector<rDOCDET> v) { FDOCDET = std::move(v); }
    void SetDOCMAST_INCASSO(std::vector<rDOCMAST_INCASSO> v) { FDOCMAST_INCASSO = std::move(v); }

    // New empty lists; below 1 also every column cleared (the TIPODOC_ copies and
    // CCC_ccon stay: only the two setters below write them).
    void Init(int ID);
    // The document name's defaults: VAT-inclusive prices, series, number, stock
    // code, causal, warehouses, charges and the type's copies.
    void SetID_NOMEDOC(const TAmbienteRecord& amb, int ID);
    // The customer's defaults: account, bank, carrier, destination, agent, currency,
    // price list, carriage, transport, VAT, payment terms (1 when none) and discount.
    void SetID_CLI(const TAmbienteRecord& amb, int ID);
    // Completes the line from the head (document, warehouses, stock code, position)
    // and appends a copy; the caller's line keeps those changes. A deferred invoice's
    // new line belongs to it through ID_FATT and to no transport document.
    void AggiungiRiga(rDOCDET& riga);
    void AggiungiIncasso(rDOCMAST_INCASSO& incasso);
    // The VAT summary (one row per code, in code order) and every total of the
    // head, computed by the totals engine from the head, the lines, the rates,
    // the company's stamp settings and the causal's register.
    void CalcolaTotali(const TAmbienteRecord& amb);
    // What the totals engine needs of this document, read where it lives.
    TDatiTotali DatiTotali(const TAmbienteRecord& amb) const;
    // Stores the engine's result: VAT rows (keys kept per code) and head totals.
    void ApplicaTotali(const TRisultatoTotali& r);
    // Everything in one unit of work: lines, VAT rows, payment rows, head, with the
    // totals computed again (a charge amount the head holds is kept as it is: the
    // recomputation was asked when the total changed). The document's key or -1.
    // `nellaAperta`: straight into the caller's open transaction, which the caller
    // undoes whole on -1 (SalvaRecord).
    int Salva(const TAmbienteRecord& amb, bool nellaAperta = false);
};

// Whether the stamp duty of a saved document is charged to the customer (and so is
// part of its totals), by the totals' own rule over its stored rows and their rates.
bool BolloAddebitato(zel::db::Transaction& tr, int ID_DOC, int ID_TIPODOC);

}  // namespace zelvora
