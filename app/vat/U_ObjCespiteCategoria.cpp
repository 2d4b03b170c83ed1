/*
 * Loads one asset category in the constructor and keeps it as plain public fields. The transaction
 * is used during construction and not retained.
 */
#include "app/vat/U_ObjCespiteCategoria.h"

#include "platform/db/Statement.h"
#include "platform/db/Transaction.h"

namespace zelvora {

TdbCespiteCategoria::TdbCespiteCategoria(zel::db::Transaction& tr, const std::string& ID) {
    zel::db::Statement st(tr,
                          "SELECT ID_CAT, ALIQORDINARIA, ALIQACCELERATA, CCO_CONTOCESPITE, CCO_CONTOAMMORTAMENTO, "
                          "CCO_CONTOFONDOAMM, CCO_CONTOAMMANTICIPATO, CCO_CONTOFONDOAMMANT, CCO_CATEGORIA, CCO_PLUS, "
                          "CCO_MINUS FROM CATCESPITI WHERE CCO_CATEGORIA = :CCO_CATEGORIA ORDER BY ID_CAT");
    // The code goes in as a bound parameter. If several rows share it, the one with the lowest
    // ID_CAT is taken, because a single row is read.
    st.Set("CCO_CATEGORIA", ID);
    st.Execute();
    if (!st.Next()) return;
    // Columns are read by position, so these numbers must follow the order of the SELECT list.
    FID_CAT = st.GetInt(0);
    FALIQORDINARIA = st.GetCurrency(1);
    FALIQACCELERATA = st.GetCurrency(2);
    FCCO_CONTOCESPITE = st.GetString(3);
    FCCO_CONTOAMMORTAMENTO = st.GetString(4);
    FCCO_CONTOFONDOAMM = st.GetString(5);
    FCCO_CONTOAMMANTICIPATO = st.GetString(6);
    FCCO_CONTOFONDOAMMANT = st.GetString(7);
    FCCO_CATEGORIA = st.GetString(8);
    FCCO_PLUS = st.GetString(9);
    FCCO_MINUS = st.GetString(10);
}

}  // namespace zelvora
