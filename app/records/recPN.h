#pragma once
// rPN: a journal entry (PN) as code builds it outside the journal editor, with
// its VAT lines, account lines and due dates, written together in one unit of
// work. The keys the rows receive are kept in the lists, so saving the entry
// again updates the same rows instead of adding a second set.
#include <vector>

#include "app/records/recPNCONT.h"

namespace zelvora {

#define ZEL_REC_PN(X, S)                                                                                   \
    X(NDOCALFA, Testo, 20) X(CP, Breve, 0) X(DATA_FIN, Data, 0) X(BLOCCO, Breve, 0) X(DATREG, Data, 0)     \
    X(CAUSALE, Testo, 120) X(ID_PN_PADRE, Intero, 0) X(STAMPATO, Breve, 0) S(ID_CAUS, Intero, 0)          \
    X(ID_CONTRATTI, Intero, 0) X(STAMIVA, Breve, 0) X(DATDOC, Data, 0) X(TSOGG, Intero, 0)                \
    X(ID_PAG, Intero, 0) X(NPROT, Intero, 0) X(NREG, Intero, 0) X(DATA_IN, Data, 0) X(NSOGG, Intero, 0)   \
    X(ID_BAN, Intero, 0) X(EXP, Breve, 0) X(IVA_PER_CASSA, Breve, 0) X(TOTOP, Valuta, 0)                  \
    X(ID_DOC, Intero, 0) X(RIVA, Intero, 0) X(ID_GRUPPO, Intero, 0) X(COMPETENZADF, Breve, 0) S(ID_PN, Intero, 0)

#define ZEL_REC_PN_EXTRA(X, S)                                                                             \
    X(TotIMPOSTA, Valuta, 0) X(TotIMPONIBILE, Valuta, 0) X(TotSCADFA, Valuta, 0) X(TotAVERE, Valuta, 0)    \
    X(TotDARE, Valuta, 0) X(TotIMPORTO, Valuta, 0) X(CAUS_blocco, Breve, 0) X(CAUS_veloce, Breve, 0)       \
    X(CAUS_id_tc, Intero, 0) X(CAUS_id_num, Intero, 0) X(CAUS_tratei, Breve, 0) X(CAUS_tpag, Breve, 0)     \
    X(CAUS_reiva, Breve, 0) X(CAUS_tinc_pag, Breve, 0) X(CAUS_sogg, Breve, 0) X(CAUS_tnumpro, Breve, 0)   \
    X(CAUS_acc, Breve, 0) X(CAUS_tnumdoc, Breve, 0) X(CAUS_descon, Testo, 30)

struct rPN {
    ZEL_REC_CAMPI(ZEL_REC_PN)
    ZEL_REC_EXTRA(ZEL_REC_PN_EXTRA)
    std::vector<rPNCONT> FPNCONT;
    std::vector<rREIV> FREIV;
    std::vector<rSCADFA> FSCADFA;
    const std::vector<rPNCONT>& PNCONT() const { return FPNCONT; }
    const std::vector<rREIV>& REIV() const { return FREIV; }
    const std::vector<rSCADFA>& SCADFA() const { return FSCADFA; }
    void SetPNCONT(std::vector<rPNCONT> v) { FPNCONT = std::move(v); }
    void SetREIV(std::vector<rREIV> v) { FREIV = std::move(v); }
    void SetSCADFA(std::vector<rSCADFA> v) { FSCADFA = std::move(v); }

    // The entry's own columns cleared and new empty lists; for ID above 0 the PN row
    // (the causal's copies and the totals stay as they were; no child rows).
    void Carica(const TAmbienteRecord& amb, int ID);
    static int NuovoID_PN(zel::db::Transaction& tr) { return MyDB::Pk(tr, "ID_PN"); }
    // With true the next registration number, consumed; with false a preview.
    static int NuovoNREG(zel::db::Transaction& tr, bool consuma);
    // Copies of the causal (nothing when it is the one held); TSOGG, RIVA, CAUSALE follow it.
    void SetID_CAUS(const TAmbienteRecord& amb, int ID);
    // The key, also in every child row.
    void SetID_PN(int ID);
    // Head and rows in one unit of work; the entry's key or -1 (then the record is
    // as it was before). A new entry takes its key and registration number here.
    int Salva(const TAmbienteRecord& amb);
    int SalvaIn(zel::db::Transaction& tr);
};

}  // namespace zelvora
