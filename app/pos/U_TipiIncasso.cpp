/*
 * Lists, saves and deletes the till's payment kinds. Saving and deleting open their own
 * transaction on the connection and commit it, while the listing and the deletion check run in the
 * caller's. The check returns its refusal as text, so a screen can show it beforehand, and the
 * deletion repeats it and raises that same text.
 */
#include "app/pos/U_TipiIncasso.h"

#include <stdexcept>

#include "app/core/U_ObjComuni.h"
#include "app/core/U_RiferimentiAzienda.h"
#include "app/core/U_ZelFunctionChiavi.h"
#include "app/journal/U_CausaliContabili.h"
#include "platform/core/Text.h"
#include "platform/db/Statement.h"

namespace zelvora {

// The left join keeps kinds with no account, or with one absent from PDC_IT; their DES is empty.
std::vector<TTipoIncasso> CaricaTipiIncasso(zel::db::Transaction& tr) {
    std::vector<TTipoIncasso> v;
    zel::db::Statement st(tr,
                          "Select T.ID_TIPO_INCASSO, T.TIPO_INCASSO, T.CCO, P.DES From TIPO_INCASSO T "
                          "Left Join PDC_IT P On P.CCO = T.CCO Order By T.ID_TIPO_INCASSO");
    auto testo = [&](int i) { return st.IsNull(i) ? std::string() : st.GetString(i); };
    while (st.Next()) v.push_back({st.GetInt(0), testo(1), testo(2), testo(3)});
    return v;
}

void SalvaTipoIncasso(TSQLConnection& dati, TTipoIncasso& t) {
    TTransazioneDati tr(dati);
    int id = t.ID_TIPO_INCASSO;
    if (id <= 0) {
        // The counter may lag behind kinds written with their own key (the fixed
        // three among them): a new kind never takes the key of one that exists.
        for (;;) {
            // A key is drawn until one is above 3 and free: if the counter gives 3, then 4 that
            // exists, then 5 that does not, the new kind gets 5.
            id = Pk(tr.Tr(), "ID_TIPO_INCASSO");
            zel::db::Statement e(tr.Tr(), "Select 1 From TIPO_INCASSO Where ID_TIPO_INCASSO = :I");
            e.Set("I", id);
            if (id > 3 && !e.Next()) break;
        }
    }
    const std::string cco = zel::Trim(t.CCO);
    zel::db::Statement u(tr.Tr(), t.ID_TIPO_INCASSO <= 0
                                      ? "Insert Into TIPO_INCASSO (ID_TIPO_INCASSO, TIPO_INCASSO, CCO) Values (:I, :T, :C)"
                                      : "Update TIPO_INCASSO Set TIPO_INCASSO = :T, CCO = :C Where ID_TIPO_INCASSO = :I");
    u.Set("I", id);
    u.Set("T", t.TIPO_INCASSO);
    // A blank account is bound as an empty Value, not as empty text.
    u.Set("C", cco.empty() ? zel::db::Value() : zel::db::Value(cco));
    u.Execute();
    const std::string des = cco.empty() ? std::string() : DescrizioneConto(tr.Tr(), cco);
    tr.Commit();
    // The caller's record changes only after the commit. If a step before it throws,
    // ID_TIPO_INCASSO is still 0 for a new kind, and a retry inserts again.
    t.ID_TIPO_INCASSO = id;
    t.CCO = cco;
    t.DES = des;
}

std::string DivietoEliminazioneTipoIncasso(zel::db::Transaction& tr, const TTipoIncasso& t) {
    // The comparison also stops an id of 0, a kind not saved yet.
    if (t.ID_TIPO_INCASSO <= TipiIncassoFissi) return "Impossibile cancellare le prime tre forme di incasso!";
    zel::db::Statement st(tr, "Select First 1 1 From DOCMAST_INCASSO Where ID_TIPO_INCASSO = :I");
    st.Set("I", t.ID_TIPO_INCASSO);
    if (st.Next()) return "Impossibile cancellare il tipo incasso:\r\n" + t.TIPO_INCASSO + "\r\nperchè già usato";
    return {};
}

void EliminaTipoIncasso(TSQLConnection& dati, const TTipoIncasso& t) {
    TTransazioneDati tr(dati);
    // Checked again where it is deleted: a receipt may have used it meanwhile.
    if (const std::string no = DivietoEliminazioneTipoIncasso(tr.Tr(), t); !no.empty()) throw std::runtime_error(no);
    const int ID_TIPO_INCASSO = t.ID_TIPO_INCASSO;
    zel::db::Statement d(tr.Tr(), "Delete From TIPO_INCASSO Where ID_TIPO_INCASSO = :I");
    d.Set("I", ID_TIPO_INCASSO);
    d.Execute();
    tr.Commit();
}

}  // namespace zelvora
