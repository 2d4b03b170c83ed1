#include "app/stock/U_AppuntiMagazzino.h"

#include "platform/core/Text.h"
#include "platform/db/Statement.h"
#include "platform/db/Transaction.h"

namespace zelvora {

std::vector<TRigaCarico> RigheDaAppunti(zel::db::Transaction& tr, const std::string& testo) {
    std::vector<TRigaCarico> righe;
    const TTipoAppunti tipo = TipoAppunti(testo);
    auto magazzino = [&](int ID_AAA) {
        zel::db::Statement st(tr, "Select ID_M From AAA Where ID_AAA = :A");
        st.Set("A", ID_AAA);
        return st.Next() && !st.IsNull(0) ? st.GetInt(0) : 0;
    };
    auto aggiungi = [&](int a, zel::Currency q, zel::Currency p, int m) -> TRigaCarico& {
        TRigaCarico r;
        r.ID_AAA = a;
        r.QUAN = q;
        r.PREZZO = p;
        r.ID_M = m;
        righe.push_back(r);
        return righe.back();
    };
    if (tipo == TTipoAppunti::Carico) {
        // The links of the copied row to a document line, a supplier-order line or
        // a production row stay with the original: the pasted row is a plain one.
        for (const TRigaAppunti& r : RigheAppunti(testo, "CARICO_DET")) {
            const int a = r.Intero(3).value_or(0);
            if (a <= 0) continue;
            TRigaCarico& n = aggiungi(a, r.Importo(5), r.Importo(6), r.Intero(7).value_or(0));
            n.CONTROLLO = r.Intero(9).value_or(0);
            n.ID_LOTTO = r.Intero(4).value_or(0);
            n.LISTINO = r.Importo(11);
            n.SCONTO = zel::Trim(r.Testo(12));
        }
    } else if (tipo == TTipoAppunti::OrdineFornitore) {
        for (const TRigaAppunti& r : RigheAppunti(testo, "ORDFDET")) {
            const int a = r.Intero(2).value_or(0);
            if (a > 0) aggiungi(a, r.Importo(5), r.Importo(6), magazzino(a));
        }
    } else if (tipo == TTipoAppunti::Documento) {
        for (const TRigaAppunti& r : RigheAppunti(testo, "DOCDET")) {
            const int a = r.Intero(2).value_or(0);
            if (a > 0) aggiungi(a, r.Importo(17), r.Importo(10), r.Intero(4).value_or(0));
        }
    }
    return righe;
}

}  // namespace zelvora
