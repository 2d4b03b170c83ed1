/*
 * Loads an accounting causal and its template rows within one read, turning a failure into a
 * warning instead of an exception. The left join keeps a causal that has no VAT register.
 */
#include "app/records/U_ObjCausale.h"

namespace zelvora {

TdbCausale::TdbCausale(const TAmbienteRecord& amb, int ID) {
    try {
        Lettura(amb.Connessione(), [&](zel::db::Transaction& tr) {
            zel::db::Statement c(tr,
                                 "Select CAUS.ID_CAUS, CAUS.DESCON, CAUS.SOGG, CAUS.REIVA, CAUS.TNUMPRO, CAUS.TNUMDOC, "
                                 "CAUS.TPAG, CAUS.CP, CAUS.TRATEI, CAUS.TINC_PAG, CAUS.N, CAUS.ACC, CAUS.BLOCCO, "
                                 "CAUS.ID_TC, CAUS.ID_NUM, CAUS.VELOCE, REGISTRI_IVA.TIPO As TIPO_REG, "
                                 "REGISTRI_IVA.REGISTRO From CAUS Left Join REGISTRI_IVA On "
                                 "CAUS.REIVA = REGISTRI_IVA.ID_REG Where CAUS.ID_CAUS = :ID");
            c.Set("ID", ID);
            if (c.Next()) LeggiDa(c);
            zel::db::Statement r(tr,
                                 "Select ID_CAUSCOL, ID_CAUS, CCO, CP, DA, A, ID_IVA From CAUSCOL Where ID_CAUS = :ID "
                                 "Order By ID_CAUSCOL");
            r.Set("ID", ID);
            while (r.Next()) {
                TRigaCausale riga;
                riga.LeggiDa(r);
                righe_.push_back(std::move(riga));
            }
        });
    } catch (const std::exception&) {
        // The object still exists after a failure and keeps whatever was read before it: if the
        // second query fails, the header fields are already filled but righe_ may be empty or
        // partial.
        Avvisa(amb.Avviso, "Impossibile leggere i valori della causale contabile");
    }
}

}  // namespace zelvora
