/*
 * Runs one joined query for the date range and turns each result row into a flat record, so the
 * header fields of an entry repeat on all its lines. Nulls become empty strings, zeros or empty
 * dates.
 */
#include "app/journal/U_Brogliaccio.h"

#include "platform/db/Statement.h"

namespace zelvora {

std::vector<TRigaBrogliaccio> Brogliaccio(const TAmbienteRecord& amb, zel::TDateTime dal, zel::TDateTime al) {
    std::vector<TRigaBrogliaccio> v;
    Lettura(amb.Connessione(), [&](zel::db::Transaction& tr) {
        // Outer joins keep an entry that has no lines or no matching causal. The account name
        // comes from a First 1 subquery, since a join would repeat a line if PDC_IT held its CCO
        // twice.
        zel::db::Statement st(
            tr,
            "Select P.ID_PN, P.NREG, P.CAUSALE, P.NPROT, P.DATREG, P.NDOCALFA, P.DATDOC, L.CIFRA, L.CCO, L.DARAV, "
            "L.DAL, L.AL, (Select First 1 C.DES From PDC_IT C Where C.CCO = L.CCO), K.DESCON From PN P "
            "Left Join PNCONT L On L.ID_PN = P.ID_PN Left Join CAUS K On K.ID_CAUS = P.ID_CAUS "
            "Where P.DATREG Between :DAL And :AL Order By P.DATREG, P.NREG, L.ID_PNCONT");
        st.Set("DAL", dal).Set("AL", al);
        const auto testo = [&](int i) { return st.IsNull(i) ? std::string() : st.GetString(i); };
        const auto data = [&](int i) { return st.IsNull(i) ? TDataNull() : TDataNull(st.GetDateTime(i)); };
        while (st.Next()) {
            TRigaBrogliaccio r;
            r.ID_PN = st.GetInt(0);
            r.NREG = st.IsNull(1) ? 0 : st.GetInt(1);
            r.CAUSALE = testo(2);
            r.NPROT = st.IsNull(3) ? 0 : st.GetInt(3);
            r.DATREG = data(4);
            r.NDOCALFA = testo(5);
            r.DATDOC = data(6);
            r.CIFRA = st.IsNull(7) ? zel::Currency() : st.GetCurrency(7);
            r.CCO = testo(8);
            r.DARAV = testo(9);
            r.DAL = data(10);
            r.AL = data(11);
            r.DES = testo(12);
            r.DESCON = testo(13);
            // A line of 100 with "D" fills DARE and leaves AVERE without a value, which differs
            // from zero.
            if (r.DARAV == "D") r.DARE = r.CIFRA;
            else if (r.DARAV == "A") r.AVERE = r.CIFRA;
            v.push_back(std::move(r));
        }
    });
    return v;
}

}  // namespace zelvora
