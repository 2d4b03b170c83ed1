/*
 * Builds, loads and saves a journal entry with its VAT, account and due-date rows. The head is
 * written first, because its key goes into each row before that row is saved. Salva wraps SalvaIn
 * in its own unit of work, while SalvaIn joins the caller's.
 */
#include "app/records/recPN.h"

#include "app/records/U_ObjCausale.h"

namespace zelvora {

void rPN::Carica(const TAmbienteRecord& amb, int ID) {
    rPN pulito;
    // The causal's copies and the running totals stay.
#define ZEL_COPIA(N, T, C) pulito.F##N = F##N;
    ZEL_REC_PN_EXTRA(ZEL_COPIA, ZEL_COPIA)
#undef ZEL_COPIA
    *this = std::move(pulito);
    // For 0 or below the cleared entry is the result, ready to be filled as new.
    if (ID <= 0) return;
    Lettura(amb.Connessione(), [&](zel::db::Transaction& tr) {
        zel::db::Statement st(tr, SelectRiga("PN", "ID_PN", NomiCampi()));
        st.Set("ID", ID);
        if (st.Next()) LeggiDa(st);
    });
}

int rPN::NuovoNREG(zel::db::Transaction& tr, bool consuma) {
    // Gen_Id with step 0 reads the generator without moving it: at 41 the preview is 42, which
    // nobody has reserved.
    zel::db::Statement st(tr, consuma ? "Select NREG From INC_NREG" : "Select Gen_Id(G_NREG, 0) + 1 From RDB$DATABASE");
    if (!st.Next()) return 0;
    return static_cast<int>(st.GetInt64(0));
}

void rPN::SetID_CAUS(const TAmbienteRecord& amb, int ID) {
    // Setting the same causal again must not overwrite a TSOGG, RIVA or CAUSALE changed since.
    if (ID == FID_CAUS) return;
    FID_CAUS = ID;
    TdbCausale c(amb, ID);
    FCAUS_descon = Taglia(c.DESCON(), 30);
    FCAUS_sogg = c.SOGG();
    FCAUS_reiva = c.REIVA();
    FCAUS_tnumpro = c.TNUMPRO();
    FCAUS_tnumdoc = c.TNUMDOC();
    FCAUS_tpag = c.TPAG();
    FCAUS_tratei = c.TRATEI();
    FCAUS_tinc_pag = c.TINC_PAG();
    FCAUS_acc = c.ACC();
    FCAUS_blocco = c.BLOCCO();
    FCAUS_id_tc = c.ID_TC();
    FCAUS_id_num = c.ID_NUM();
    FCAUS_veloce = c.VELOCE();
    FTSOGG = FCAUS_sogg;
    FRIVA = FCAUS_reiva;
    FCAUSALE = Taglia(FCAUS_descon, 120);
}

void rPN::SetID_PN(int ID) {
    if (ID == FID_PN) return;
    FID_PN = ID;
    for (auto& r : FREIV) r.FID_PN = ID;
    for (auto& r : FPNCONT) r.FID_PN = ID;
    for (auto& r : FSCADFA) r.FID_PN = ID;
}

int rPN::SalvaIn(zel::db::Transaction& tr) {
    // Key and registration number are drawn together, so a second save keeps both.
    if (FID_PN < 1) {
        SetID_PN(NuovoID_PN(tr));
        FNREG = NuovoNREG(tr, true);
    }
    zel::db::Params p;
    Parametri(p);
    ScriviRiga(tr, "PN", "ID_PN", NomiCampi(), p, "Prima nota");
    // Each row keeps the key it receives: a second save updates it.
    for (auto& r : FREIV) {
        // Rows may have been replaced through the Set methods after the key was assigned, so it is
        // set again here.
        r.FID_PN = FID_PN;
        r.SalvaIn(tr);
    }
    for (auto& r : FPNCONT) {
        r.FID_PN = FID_PN;
        r.SalvaIn(tr);
    }
    for (auto& r : FSCADFA) {
        r.FID_PN = FID_PN;
        r.SalvaIn(tr);
    }
    return FID_PN;
}

int rPN::Salva(const TAmbienteRecord& amb) {
    // The copy includes the lists, so a failed save also takes back the keys given to the rows.
    const rPN prima = *this;
    return SalvaRecord(amb, "Prima nota", [this](zel::db::Transaction& tr) { return SalvaIn(tr); },
                       [this, &prima] { *this = prima; });
}

}  // namespace zelvora
