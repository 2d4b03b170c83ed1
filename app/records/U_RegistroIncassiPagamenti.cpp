#include "app/records/U_RegistroIncassiPagamenti.h"

#include "platform/core/Text.h"

namespace zelvora {

std::vector<TRataRegistro> RateRegistro(TSQLConnection& Dati, int cf) {
    std::vector<TRataRegistro> v;
    Lettura(Dati, [&](zel::db::Transaction& tr) {
        zel::db::Statement st(tr,
                              "select ID_SCADFA, NDOC, SOGGETTO, DERIVATA, DATDOC, SCAD, PN_DATAREG, IMPOR, NPROT, "
                              "PN_NREG, PAGATO, ESCLUDI_SEMP from P_SCADENZIARIO(Null, Null, Null, Null, :CF, 1, null)");
        st.Set("CF", cf);
        const auto t = [&](int i) { return st.IsNull(i) ? std::string() : zel::Trim(st.GetString(i)); };
        const auto d = [&](int i) { return st.IsNull(i) ? TDataNull() : TDataNull(st.GetDateTime(i)); };
        const auto n = [&](int i) { return st.IsNull(i) ? 0 : st.GetInt(i); };
        while (st.Next())
            v.push_back({n(0), t(1), t(2), t(3), d(4), d(5), d(6), st.IsNull(7) ? zel::Currency() : st.GetCurrency(7),
                         n(8), n(9), n(10), n(11)});
    });
    return v;
}

void EscludiRate(TSQLConnection& Dati, const std::vector<int>& ids, bool escludi) {
    UnitaDiLavoro(Dati, [&](zel::db::Transaction& tr) {
        zel::db::Statement st(tr, "update SCADFA set ESCLUDI_SEMP = :E where ID_SCADFA = :ID");
        for (int id : ids) {
            st.Set("E", escludi ? 1 : 0).Set("ID", id);
            st.Execute();
        }
    });
}

std::vector<int> RateAnniPrecedenti(const std::vector<TRataRegistro>& rate, zel::TDateTime inizio) {
    std::vector<int> ids;
    for (const TRataRegistro& r : rate)
        if (r.DATDOC && *r.DATDOC < inizio) ids.push_back(r.ID_SCADFA);
    return ids;
}

}  // namespace zelvora
