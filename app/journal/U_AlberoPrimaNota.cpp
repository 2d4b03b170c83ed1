#include "app/journal/U_AlberoPrimaNota.h"

#include <algorithm>

#include "platform/db/Statement.h"

namespace zelvora {

std::vector<TNodoAlberoPN> AlberoPrimaNota(const TAmbienteRecord& amb) {
    std::vector<TNodoAlberoPN> v;
    Lettura(amb.Connessione(), [&](zel::db::Transaction& tr) {
        zel::db::Statement st(tr,
                              "Select P.ID_PN, Coalesce(P.ID_PN_PADRE, 0), P.NPROT, P.DATREG, P.DATDOC, P.NDOCALFA, "
                              "P.CAUSALE, Case P.TSOGG When 0 Then (Select RAG From CCC Where ID_CLI = P.NSOGG) "
                              "When 1 Then (Select RAG From FORN Where ID_FOR = P.NSOGG) End From PN P Order By P.NREG");
        const auto testo = [&](int i) { return st.IsNull(i) ? std::string() : st.GetString(i); };
        const auto data = [&](int i) { return st.IsNull(i) ? TDataNull() : TDataNull(st.GetDateTime(i)); };
        while (st.Next())
            v.push_back({st.GetInt(0), st.GetInt(1), st.IsNull(2) ? 0 : st.GetInt(2), data(3), data(4), testo(5),
                         testo(6), testo(7)});
    });
    return v;
}

std::vector<int> SistemaRiferimenti(const TAmbienteRecord& amb) {
    std::vector<int> saltate;
    UnitaDiLavoro(amb.Connessione(), [&](zel::db::Transaction& tr) {
        struct Legame {
            int idPn, idSaldo, nprot, nreg;
            zel::db::Value ndoc, datdoc;
            bool fermo;
        };
        std::vector<Legame> legami;
        {
            zel::db::Statement st(
                tr,
                "Select S.ID_PN, S.ID_PN_SCADFA, S.NPROT, S.NDOC, S.DATDOC, P.NREG, Coalesce(P.STAMPATO, 0) + "
                "Coalesce(P.STAMIVA, 0) + Coalesce(P.BLOCCO, 0) From SCADFA S Join PN P On P.ID_PN = S.ID_PN_SCADFA "
                "Where Coalesce(P.NDOCALFA, '') <> Coalesce(S.NDOC, '') Order By S.ID_SCADFA");
            while (st.Next())
                legami.push_back({st.IsNull(0) ? 0 : st.GetInt(0), st.GetInt(1), st.IsNull(2) ? 0 : st.GetInt(2),
                                  st.IsNull(5) ? 0 : st.GetInt(5), st.Get(3), st.Get(4), st.GetInt(6) != 0});
        }
        zel::db::Statement agg(tr,
                               "Update PN Set NPROT = :NPROT, NDOCALFA = :NDOC, DATDOC = :DATDOC, ID_PN_PADRE = :PADRE "
                               "Where ID_PN = :ID");
        for (const Legame& l : legami) {
            if (l.fermo) {
                if (std::find(saltate.begin(), saltate.end(), l.nreg) == saltate.end()) saltate.push_back(l.nreg);
                continue;
            }
            agg.Bind({{"NPROT", l.nprot ? zel::db::Value(l.nprot) : zel::db::Value()},
                      {"NDOC", l.ndoc},
                      {"DATDOC", l.datdoc},
                      {"PADRE", l.idPn},
                      {"ID", l.idSaldo}})
                .Execute();
        }
    });
    return saltate;
}

}  // namespace zelvora
