#pragma once
// The customer and supplier records with their child rows: rCCC (CCC) with its
// destinations, phones and e-mails, rFORN (FORN) with its phones and e-mails,
// rDESTINAS, rEMAIL, rTELEFONI. Salva writes the head and its children in one
// unit of work; the children keep the keys they receive (a second Salva updates
// them) and take the subject's key and letter ("C", "F").
#include <string>
#include <vector>

#include "app/records/U_Tipi_Per_Rec.h"

namespace zelvora {

#define ZEL_REC_DESTINAS(X, S)                                                                             \
    X(ID_DES, Intero, 0) X(ID_CLI, Intero, 0) X(RAG, Testo, 80) X(INDI, Testo, 40) X(CAP, Testo, 5)        \
    X(NAZIONE, Testo, 50) X(PROV, Testo, 4) X(CP, Breve, 0) X(P, Breve, 0) X(LOCALITA, Testo, 50)          \
    X(COD_CLIENTE, Testo, 15) X(COD_COOP, Testo, 15) X(COD_SOCIO, Testo, 15) X(CUP, Testo, 15)             \
    X(CIG, Testo, 15) X(CODICE_UNIVOCO_UFFICIO, Testo, 7) X(NUMDOC, Testo, 20) X(DATADOC, Data, 0)         \
    X(TIPO_ORDINE, Intero, 0) X(EDI_UNB, Testo, 35) X(EDI_GLN_SOCIETA, Testo, 35)                         \
    X(EDI_COD_NEG_GLOBALE, Testo, 35)

#define ZEL_REC_EMAIL(X, S)                                                                                \
    X(ID_EMAIL, Intero, 0) X(EMAIL, Testo, 60) X(DES, Testo, 30) S(CHI, Testo, 1) X(ID_CHI, Intero, 0)     \
    X(NOTE, Testo, 0) X(PRE, Breve, 0) X(CP, Breve, 0)

#define ZEL_REC_TELEFONI(X, S)                                                                             \
    X(ID_TEL, Intero, 0) X(ID_CHI, Intero, 0) S(CHI, Testo, 1) X(TIPO, Testo, 30) X(NUM, Testo, 20)        \
    X(NOTE, Testo, 0) X(PRE, Breve, 0) X(CP, Breve, 0)

#define ZEL_REC_FORN(X, S)                                                                                 \
    X(ID_FOR, Intero, 0) X(ID_BAN, Intero, 0) X(ID_PAG, Intero, 0) X(URAG, Testo, 80) X(INDI, Testo, 40)   \
    X(LOCALITA, Testo, 50) X(CAP, Testo, 5) X(PROV, Testo, 4) X(CFIS, Testo, 20) X(PIVA, Testo, 15)        \
    X(CCON, Testo, 10) X(MEMORANDUM, Testo, 0) X(DATES, Data, 0) X(NUMES, Testo, 8) X(CP, Breve, 0)        \
    X(D, Breve, 0) X(NAZIONE, Testo, 50) X(RAG, Testo, 80) X(ALARMPN, Breve, 0) X(ID_SPE, Intero, 0)       \
    X(PORTO, Breve, 0) X(N, Intero, 0) X(CHAR1, Testo, 20) X(CHAR2, Testo, 20) X(CHAR3, Testo, 20)         \
    X(DATA1, Data, 0) X(DATA2, Data, 0) X(LOGIC1, Breve, 0) X(LOGIC2, Breve, 0) X(NUMERIC1, Valuta, 0)     \
    X(ESCLUDI, Breve, 0) X(CCO, Testo, 6)

#define ZEL_REC_CCC(X, S)                                                                                  \
    X(ID_CLI, Intero, 0) X(ID_IVA, Intero, 0) X(ID_VAL, Intero, 0) X(ID_BAN, Intero, 0) X(ID_PAG, Intero, 0) \
    X(ID_DES, Intero, 0) X(ID_AGE, Intero, 0) X(ID_SPE, Intero, 0) X(ID_NOMEDOC, Intero, 0)                \
    X(RAG, Testo, 80) X(LOCALITA, Testo, 50) X(CAP, Testo, 5) X(INDI, Testo, 40) X(PROV, Testo, 4)          \
    X(NAZIONE, Testo, 50) X(CFIS, Testo, 20) X(PIVA, Testo, 15) X(ID_LISTINO2, Intero, 0)                  \
    X(ID_LISTINO, Intero, 0) X(RAGGB, Breve, 0) X(DATES, Data, 0) X(NUMES, Testo, 5) X(PROTES, Intero, 0)   \
    X(ALARMPN, Breve, 0) X(ALARM, Breve, 0) X(MEMORAN, Testo, 0) X(PORTO, Breve, 0) X(TRASP, Breve, 0)     \
    X(PRINBOL, Breve, 0) X(MEM1, Testo, 0) X(MEM2, Testo, 0) X(DATA1, Data, 0) X(DATA2, Data, 0)           \
    X(LOGIC1, Breve, 0) X(LOGIC2, Breve, 0) X(NUMERIC1, Valuta, 0) X(CHAR1, Testo, 20) X(CHAR2, Testo, 20) \
    X(CHAR3, Testo, 20) X(CP, Breve, 0) X(SCONTO, Testo, 20) X(D, Breve, 0) X(PW, Testo, 10)               \
    X(PW_EMAIL, Testo, 60) X(CCON, Testo, 10) X(ECOM, Breve, 0) X(MAFAT, Valuta, 0) X(N, Intero, 0)        \
    X(ESCLUDI, Breve, 0) X(ID_PAG30, Intero, 0) X(FIDO_ROSSO, Valuta, 0) X(FIDO_GIALLO, Valuta, 0)         \
    X(FIDO_ATTIVA, Breve, 0) X(FIDO_BLOCCANTE, Breve, 0) X(CODC, Testo, 0) X(FOTO, Testo, 0)               \
    X(PREMIO_RICEVUTO, Breve, 0) X(ESENZIONE_DATA, Data, 0) X(ESENZIONE_PROTOCOLLO, Testo, 50)

#define ZEL_REC_CONTO(X, S) X(CodiceConto, Testo, 10)

struct rDESTINAS {
    ZEL_REC_CAMPI(ZEL_REC_DESTINAS)
    void Carica(const TAmbienteRecord& amb, int ID);
    int Salva(const TAmbienteRecord& amb);
    int SalvaIn(zel::db::Transaction& tr);
};

struct rEMAIL {
    ZEL_REC_CAMPI(ZEL_REC_EMAIL)
    void SetCHI(const std::string& v) { FCHI = Taglia(v, 1); }
    void Carica(const TAmbienteRecord& amb, int ID);
    int Salva(const TAmbienteRecord& amb);
    int SalvaIn(zel::db::Transaction& tr);
};

struct rTELEFONI {
    ZEL_REC_CAMPI(ZEL_REC_TELEFONI)
    void SetCHI(const std::string& v) { FCHI = Taglia(v, 1); }
    void Carica(const TAmbienteRecord& amb, int ID);
    int Salva(const TAmbienteRecord& amb);
    int SalvaIn(zel::db::Transaction& tr);
};

// A subject's e-mails and phones: CHI 'C' customers, 'F' suppliers, 'A' agents,
// 'B' banks, 'V' carriers; ID_CHI its key. Read in key order.
void CaricaContatti(const TAmbienteRecord& amb, std::vector<rEMAIL>& email, std::vector<rTELEFONI>& telefoni, int id,
                    const char* chi);
// Inside the subject's save: deletes the removed rows (only the subject's own) and
// writes the others, a new one linked to the subject.
void SalvaContatti(zel::db::Transaction& tr, std::vector<rEMAIL>& email, std::vector<rTELEFONI>& telefoni,
                   const std::vector<int>& emailTolte, const std::vector<int>& telefoniTolti, int id, const char* chi);

// The ten-character sub-account: the prefix's first four characters, at least one
// "0", then the key. A key too long for that shape raises ECodiceConto.
class ECodiceConto : public std::runtime_error {
    using std::runtime_error::runtime_error;
};
std::string CalcolaCCON(std::string_view CodiceConto, int chiave);

struct rFORN {
    ZEL_REC_CAMPI(ZEL_REC_FORN)
    ZEL_REC_EXTRA(ZEL_REC_CONTO)
    std::vector<rEMAIL> FEMAIL;
    std::vector<rTELEFONI> FTELEFONI;
    // Keys of stored e-mails and phones the user removed: deleted by the save.
    std::vector<int> EmailTolte, TelefoniTolti;

    // The key, a new progressive number and the sub-account.
    void SetID_FOR(zel::db::Transaction& tr, int valore);
    void CalcolaCCON();
    // ID below 1: a new supplier (prefix "7000xx", payment terms 1); otherwise the
    // row, its e-mails and its phones.
    void Carica(const TAmbienteRecord& amb, int ID);
    int Salva(const TAmbienteRecord& amb);
    int SalvaIn(zel::db::Transaction& tr);
};

struct rCCC {
    ZEL_REC_CAMPI(ZEL_REC_CCC)
    ZEL_REC_EXTRA(ZEL_REC_CONTO)
    std::vector<rEMAIL> FEMAIL;
    std::vector<rDESTINAS> FDESTINAS;
    std::vector<rTELEFONI> FTELEFONI;
    // Keys of stored rows the user removed: deleted by the save, in its transaction.
    std::vector<int> EmailTolte, TelefoniTolti, DestinazioniTolte;

    void CalcolaCCON();
    // ID below 1: a new customer from the customer defaults; otherwise the row, its
    // destinations, e-mails and phones.
    void Carica(const TAmbienteRecord& amb, int ID);
    int Salva(const TAmbienteRecord& amb);
    int SalvaIn(zel::db::Transaction& tr);
};

}  // namespace zelvora
