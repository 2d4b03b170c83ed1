#pragma once
// rDOCDET: one line of a document (DOCDET) with the line's own rules: the item's
// unit, VAT code and account, the discount chain as one percentage, and the
// prices and amounts with and without VAT derived from each other.
#include <string>
#include <string_view>

#include "app/records/U_Tipi_Per_Rec.h"

namespace zelvora {

#define ZEL_REC_DOCDET(X, S)                                                                               \
    X(ID_M2, Intero, 0) X(PREZZO, Esteso, 0) X(CS, Testo, 2) X(STOP_ORDINE, Breve, 0)                      \
    X(P_ID_DOCDET, Intero, 0) X(CP, Breve, 0) S(ID_AAA, Intero, 0) X(PESO, Valuta, 0)                      \
    X(ID_PAG_AAA, Intero, 0) X(IMPONIBILE, Valuta, 0) X(ID_UM, Intero, 0) X(ORD, Intero, 0)                \
    S(SCONTO, Testo, 8) X(PREZZOIVATO, Esteso, 0) X(PERC_PROV, Valuta, 0) X(ID_M, Intero, 0)               \
    X(ID_IVA, Intero, 0) X(ID_LOTTO, Intero, 0) X(ID_ORD, Intero, 0) X(QUANTITA, Valuta, 0)                \
    X(ACQ, Esteso, 0) X(PROV, Valuta, 0) X(Q2, Valuta, 0) X(QLORDA, Valuta, 0) X(Q3, Valuta, 0)            \
    X(ID_FATT, Intero, 0) X(CCO, Testo, 10) X(Q1, Valuta, 0) X(ID_DOCDET, Intero, 0)                       \
    X(TOT_PESO, Valuta, 0) X(Q4, Valuta, 0) X(COLLI, Intero, 0) X(ID_CARICO, Intero, 0)                    \
    X(ID_DOC, Intero, 0) X(RAEE, Valuta, 0) X(IMPORTO, Valuta, 0) X(PKL, Intero, 0) X(DATA, Data, 0)       \
    X(MEMO, Testo, 0) X(FIX, Intero, 0) X(SCONTOCAL, Valuta, 0) X(TOT_PUNTI, Valuta, 0)                    \
    X(PUNTI, Valuta, 0) X(CODICE, Testo, 0) X(ID_DOCDET_A1, Intero, 0) X(ID_DOCDET_EXT, Intero, 0)         \
    X(ID_UT, Intero, 0)

struct rDOCDET {
    ZEL_REC_CAMPI(ZEL_REC_DOCDET)

    // Below 1: every field cleared, ORD 1.
    void Init(int ID);
    // A new item: its unit, VAT code and account (first 10 characters); nothing
    // when the item is the one already held. -1 or an unknown item clears them.
    void SetID_AAA(const TAmbienteRecord& amb, int ID);
    // The chain (first 8 characters) and SCONTOCAL, its percentage to 4 decimals.
    void SetSCONTO(const std::string& testo);
    static double CalcolaSconto(std::string_view testo);
    // Completes each price from the other at the rate of ID_IVA (7: the line's own
    // code) and computes IMPONIBILE and IMPORTO from the prices rounded to cents.
    void CalcolaImporti(const TAmbienteRecord& amb, int ID_IVA);

    // Writes the line as one unit of work; its key, or -1 after the message.
    int Salva(const TAmbienteRecord& amb);
    // Writes the line inside the caller's unit of work; raises ERecord.
    int SalvaIn(zel::db::Transaction& tr);
};

// The line's amount: the unit price rounded to cents × quantity × (1 − discount),
// rounded once to 4 decimals (ties to even), then to cents (halves away from zero).
zel::Currency ImportoRiga(zel::Currency prezzo, zel::Currency quantita, zel::Currency sconto);

}  // namespace zelvora
