#pragma once
// rPAGAMEN: one payment term (PAGAMEN) as its card edits it; the save takes a new
// key and the term counter in the same transaction.
#include <string>
#include <utility>
#include <vector>

#include "app/records/U_RegolePagamentiIva.h"
#include "app/records/U_Tipi_Per_Rec.h"

namespace zelvora {

#define ZEL_REC_PAGAMEN(X, S)                                                                                  \
    X(ID_PAG, Intero, 0) X(N, Intero, 0) X(PAGAME, Testo, 30) X(RATE, Intero, 0) X(TESTBAN, Breve, 0)          \
    X(ID_CAUS_CLIENTE, Intero, 0) X(ID_CAUS_FORNITORE, Intero, 0) X(COD_MP, Testo, 4) X(INIZ_GG, Intero, 0)    \
    X(INIZ_MM, Intero, 0) X(INIZ_FM, Breve, 0) X(INIZ_FM_GG, Intero, 0) X(INT_GG, Intero, 0)                   \
    X(INT_MM, Intero, 0) X(INT_FM, Breve, 0) X(INT_FM_GG, Intero, 0) X(SC_AGO_GG, Breve, 0)                    \
    X(SC_AGO_MM, Breve, 0) X(SC_NAT_GG, Breve, 0) X(SC_NAT_MM, Breve, 0) X(SPESE, Breve, 0)                    \
    X(PAGIVA, Breve, 0) X(CP, Breve, 0) X(D, Breve, 0)

struct rPAGAMEN {
    ZEL_REC_CAMPI(ZEL_REC_PAGAMEN)

    // ID below 1: a new term (one instalment, N shown from the counter, not taken).
    void Carica(const TAmbienteRecord& amb, int ID);
    // 0 when the description is empty (nothing written); -1 on failure; else the key.
    // An inserted term takes the counter; the month-end days follow their boxes.
    int Salva(const TAmbienteRecord& amb, bool inserimento, const TNuovaChiave& nuovaChiave = {});
    TRegolaPagamento Regola() const;
};

// The VAT spreading modes of payment terms: the APP rows with a PAGIVA text.
struct TVoceApp {
    int ID = 0;
    std::string Testo;
};
std::vector<TVoceApp> ModiIvaPagamento(TSQLConnection& Dati);
// The official e-invoice payment methods (FEPA_MODALITA_PAGAMENTO): code and "code - description".
std::vector<std::pair<std::string, std::string>> ModalitaPagamentoFE(TSQLConnection& Dati);

// The expenses and discounts payment terms bring (SPESE, rows above 0).
struct TSpesa {
    int ID_SPESE = 0, SPE_SCO = 1, ID_IVA = 0;
    std::string SPESE, CCO;
    zel::Currency IMP_SPESE, PERC_SPES_PAG;
};
std::vector<TSpesa> ElencoSpese(TSQLConnection& Dati);
// Writes the rows (existing ones only: expenses are never added here), one
// transaction; a fixed amount and a percentage never stand together (the one
// typed last wins: the caller clears the other).
void SalvaSpese(TSQLConnection& Dati, const std::vector<TSpesa>& spese);
// Rows 1 to 6 are built in: false, nothing deleted.
bool CancellaSpesa(TSQLConnection& Dati, int id);
// The web payment text (PAGWEB row 0).
std::string TestoPagamentoWeb(TSQLConnection& Dati);
void SalvaTestoPagamentoWeb(TSQLConnection& Dati, const std::string& testo);

}  // namespace zelvora
