/*
 * Lists the kinds of asset posting with their causals and changes the causal of one kind, within
 * the caller's transaction.
 */
#include "app/vat/U_CespitiCausali.h"

#include "platform/db/OpenDataset.h"
#include "platform/db/Transaction.h"

namespace zelvora {

zel::db::Dataset CaricaCausaliCespiti(zel::db::Transaction& tr) {
    // The LEFT JOIN keeps kinds without a causal.
    zel::db::Dataset d = zel::db::OpenDataset(
        tr,
        "SELECT K.ID_CESPITI_CAUSALI, K.SCRITTURA, K.ID_CAUS, C.DESCON FROM CESPITI_CAUSALI K "
        "LEFT JOIN CAUS C ON C.ID_CAUS = K.ID_CAUS ORDER BY K.ID_CESPITI_CAUSALI");
    return d;
}

void SalvaCausaleCespiti(zel::db::Transaction& tr, int ID_CESPITI_CAUSALI, int ID_CAUS) {
    // A key without a row changes nothing.
    tr.Execute("UPDATE CESPITI_CAUSALI SET ID_CAUS = :C WHERE ID_CESPITI_CAUSALI = :K",
               {{"C", ID_CAUS > 0 ? zel::db::Value(ID_CAUS) : zel::db::Value()}, {"K", ID_CESPITI_CAUSALI}});
}

}  // namespace zelvora
