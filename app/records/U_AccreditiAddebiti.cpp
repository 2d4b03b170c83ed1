/*
 * Lists, saves and deletes the rows of table AD, each operation running inside a transaction
 * handed to it by a wrapper on the caller's connection. The list also joins PDC_IT for the account
 * description, which a save leaves alone.
 */
#include "app/records/U_AccreditiAddebiti.h"

#include "platform/core/Text.h"

namespace zelvora {

std::vector<TAccreditoAddebito> AccreditiAddebiti(TSQLConnection& Dati) {
    std::vector<TAccreditoAddebito> v;
    Lettura(Dati, [&](zel::db::Transaction& tr) {
        zel::db::Statement st(tr,
                              "select A.ID_AD, A.DES, A.PER, A.CCO, A.PR, A.TIPO_RITENUTA, A.COD_TC, P.DES "
                              "from AD A left join PDC_IT P on P.CCO = A.CCO order by A.ID_AD");
        // NULL and blank text both reach the caller as an empty string. P.DES is NULL when the
        // left join finds no account, so such a row is still listed, with an empty PDC_DES.
        const auto t = [&](int i) { return st.IsNull(i) ? std::string() : zel::Trim(st.GetString(i)); };
        while (st.Next()) {
            TAccreditoAddebito r;
            r.ID_AD = st.GetInt(0);
            r.DES = t(1);
            r.PER = st.IsNull(2) ? zel::Currency() : st.GetCurrency(2);
            r.CCO = t(3);
            r.PR = t(4);
            r.TIPO_RITENUTA = t(5);
            r.COD_TC = t(6);
            r.PDC_DES = t(7);
            v.push_back(r);
        }
    });
    return v;
}

int SalvaAccreditoAddebito(TSQLConnection& Dati, TAccreditoAddebito r) {
    UnitaDiLavoro(Dati, [&](zel::db::Transaction& tr) {
        // r is the function's own copy, so a newly drawn key reaches the caller only through the
        // return value. A key of 1 or more is kept, and the statement updates that row or inserts
        // it when it is absent.
        if (r.ID_AD < 1) r.ID_AD = MyDB::Pk(tr, "ID_AD");
        zel::db::Statement st(tr,
                              "update or insert into AD (ID_AD, DES, PER, CCO, PR, TIPO_RITENUTA, COD_TC) "
                              "values (:ID, :DES, :PER, :CCO, :PR, :TR, :TC) matching (ID_AD)");
        st.Set("ID", r.ID_AD).Set("DES", Taglia(r.DES, 30)).Set("PER", r.PER).Set("CCO", Taglia(r.CCO, 6))
            .Set("PR", Taglia(r.PR, 2)).Set("TR", Taglia(r.TIPO_RITENUTA, 4)).Set("TC", Taglia(r.COD_TC, 4));
        st.Execute();
    });
    return r.ID_AD;
}

void CancellaAccreditoAddebito(TSQLConnection& Dati, int id) {
    UnitaDiLavoro(Dati, [&](zel::db::Transaction& tr) {
        zel::db::Statement st(tr, "delete from AD where ID_AD = :ID");
        st.Set("ID", id);
        st.Execute();
    });
}

}  // namespace zelvora
