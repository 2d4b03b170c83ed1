/*
 * Describes the three kinds of row under a journal entry and holds the templates that simple
 * records use to load and save themselves. A column list per table yields both the fields and the
 * SQL column names, so the two stay in step. Salva goes through SalvaSemplice, which opens the
 * unit of work and calls the record's SalvaIn, which in turn calls ScriviRecord.
 */
#pragma once
// rPNCONT, rREIV, rSCADFA: the rows a journal entry owns: its account lines
// (PNCONT), its VAT lines (REIV) and its due dates (SCADFA).
#include "app/records/U_Tipi_Per_Rec.h"

namespace zelvora {

// Each entry gives the column name, its type and a text length; the field is the same name with F
// in front. A name must match the table's column, since it goes into the SQL.
#define ZEL_REC_PNCONT(X, S)                                                                               \
    X(CP, Breve, 0) X(A, Testo, 3) X(ID_PNCONT, Intero, 0) X(ID_SCADFA, Intero, 0) X(AL, Data, 0)          \
    X(NOTE, Testo, 0) X(DARAV, Testo, 1) X(CCO, Testo, 0) X(CIFRA, Valuta, 0) X(ID_PN_O, Intero, 0)       \
    X(DAL, Data, 0) X(ID_PN, Intero, 0)

#define ZEL_REC_REIV(X, S)                                                                                 \
    X(CP, Breve, 0) X(IMPOSTA, Valuta, 0) X(ID_REIV, Intero, 0) X(IMPONIBILE, Valuta, 0) X(ID_IVA, Intero, 0) \
    X(IMPORTO, Valuta, 0) X(ID_PN, Intero, 0)

#define ZEL_REC_SCADFA(X, S)                                                                               \
    X(CP, Breve, 0) X(RIF, Testo, 300) X(ID_AGE, Intero, 0) X(DATDOC, Data, 0) X(ID_CHI, Intero, 0)         \
    X(ID_SCADFA, Intero, 0) X(ID_PAG, Intero, 0) X(CF, Breve, 0) X(NPROT, Intero, 0) X(ANNO, Breve, 0)     \
    X(ID_BAN, Intero, 0) X(SCAD, Data, 0) X(IVA_PER_CASSA, Breve, 0) X(ID_SCADFA_OLD, Intero, 0)           \
    X(PAGATO, Breve, 0) X(NDOC, Testo, 20) X(IMPOR, Valuta, 0) X(ID_PN_SCADFA, Intero, 0) X(ID_PN, Intero, 0)

struct rPNCONT {
    ZEL_REC_CAMPI(ZEL_REC_PNCONT)
    // Cleared, then (ID above 0) the row with that key.
    void Carica(const TAmbienteRecord& amb, int ID);
    int Salva(const TAmbienteRecord& amb);
    // Joins the caller's transaction and does not restore the record if that is undone. ID_PN must
    // be set beforehand, as rPN::SalvaIn does.
    int SalvaIn(zel::db::Transaction& tr);
};

struct rREIV {
    ZEL_REC_CAMPI(ZEL_REC_REIV)
    void Carica(const TAmbienteRecord& amb, int ID);
    int Salva(const TAmbienteRecord& amb);
    int SalvaIn(zel::db::Transaction& tr);
};

struct rSCADFA {
    ZEL_REC_CAMPI(ZEL_REC_SCADFA)
    void Carica(const TAmbienteRecord& amb, int ID);
    int Salva(const TAmbienteRecord& amb);
    int SalvaIn(zel::db::Transaction& tr);
};

// The common loader of the simple records: cleared, then the row by key.
template <class R>
void CaricaRecord(R& r, const TAmbienteRecord& amb, std::string_view tabella, std::string_view chiave, int ID) {
    r = R{};
    if (ID <= 0) return;
    Lettura(amb.Connessione(), [&](zel::db::Transaction& tr) {
        zel::db::Statement st(tr, SelectRiga(tabella, chiave, R::NomiCampi()));
        st.Set("ID", ID);
        // With no such row the record stays cleared and the caller is not told.
        if (st.Next()) r.LeggiDa(st);
    });
}

// The common writer: key from Pk(sorgente) when below 1, then the row.
template <class R>
int ScriviRecord(R& r, int& chiave, zel::db::Transaction& tr, std::string_view tabella, std::string_view colonnaChiave,
                 std::string_view sorgente, const std::string& soggetto) {
    // `chiave` must be the record's own key member: Parametri reads the record afterwards, and a
    // separate variable would leave the old key in the row.
    if (chiave < 1) chiave = MyDB::Pk(tr, sorgente);
    zel::db::Params p;
    r.Parametri(p);
    ScriviRiga(tr, tabella, colonnaChiave, R::NomiCampi(), p, soggetto);
    return chiave;
}

template <class R>
int SalvaSemplice(R& r, const TAmbienteRecord& amb, const std::string& soggetto) {
    // Without this copy a failed save would leave a drawn key in the record, and the next save
    // would take it for an existing row.
    const R prima = r;
    return SalvaRecord(amb, soggetto, [&r](zel::db::Transaction& tr) { return r.SalvaIn(tr); }, [&r, &prima] { r = prima; });
}

}  // namespace zelvora
