#include "app/journal/U_AlberoBilancio.h"

#include <map>

#include "app/journal/U_CausaliContabili.h"
#include "platform/db/Statement.h"

namespace zelvora {

namespace {
constexpr std::size_t kLivelliPrefisso = 4;

std::string TestoConto(zel::db::Transaction& tr, const std::string& cco) {
    return cco + " - " + DescrizioneConto(tr, cco);
}
}  // namespace

std::string DescrizioneAlberoBilancio(zel::db::Transaction& tr, const std::string& CCO) {
    if (CCO.size() == 3) {
        if (CCO == "300") return "300 - Clienti";
        if (CCO == "700") return "700 - fornitori";
    } else if (CCO.size() == 4 && (CCO.starts_with("30") || CCO.starts_with("70"))) {
        return TestoConto(tr, CCO + "xx");
    }
    return TestoConto(tr, CCO);
}

std::vector<TRigaAlberoBilancio> AlberoBilancio(const TAmbienteRecord& amb, zel::TDateTime dal, zel::TDateTime al) {
    // A prefix sorts before every code it begins, so the map's order puts parents first.
    std::map<std::string, TRigaAlberoBilancio> nodi;
    Lettura(amb.Connessione(), [&](zel::db::Transaction& tr) {
        zel::db::Statement st(tr,
                              "Select Trim(L.CCO), Sum(Iif(L.DARAV = 'D', Coalesce(L.CIFRA, 0), 0)), "
                              "Sum(Iif(L.DARAV = 'A', Coalesce(L.CIFRA, 0), 0)) From PNCONT L "
                              "Join PN P On P.ID_PN = L.ID_PN Where P.DATREG Between :DAL And :AL "
                              "And Coalesce(Trim(L.CCO), '') <> '' Group By 1");
        st.Set("DAL", dal).Set("AL", al);
        while (st.Next()) {
            const std::string conto = st.GetString(0);
            const zel::Currency dare = st.GetCurrency(1), avere = st.GetCurrency(2);
            std::string padre = "-1";
            for (std::size_t k = 1; k <= kLivelliPrefisso + 1; ++k) {
                const std::string cco = k > kLivelliPrefisso ? conto : conto.substr(0, k);
                if (cco == padre) continue;
                TRigaAlberoBilancio& n = nodi[cco];
                n.CCO = cco;
                n.PADRE = padre;
                n.DARE += dare;
                n.AVERE += avere;
                padre = cco;
            }
        }
        for (auto& [cco, n] : nodi) n.DES = DescrizioneAlberoBilancio(tr, cco);
    });
    std::vector<TRigaAlberoBilancio> v;
    v.reserve(nodi.size());
    for (auto& [cco, n] : nodi) v.push_back(std::move(n));
    return v;
}

}  // namespace zelvora
