#include "eshop/IdMap.h"

#include "eshop/PrestaExceptions.h"
#include "platform/db/Statement.h"

namespace Zel2Prestashop {

namespace {

const char* kStore =
    "UPDATE OR INSERT INTO presta_etities\n ( shop_id, class, local_id, remote_id , last_update )\n"
    " VALUES ( :shop_id, :class, :local_id, :remote_id, CURRENT_TIMESTAMP)\n";
const char* kGet =
    "SELECT COALESCE(r.local_id, 0) AS local_id, COALESCE(r.remote_id, 0) AS remote_id, "
    "COALESCE(r.last_update, current_timestamp) AS last_update\nFROM presta_etities r\n"
    "WHERE r.shop_id = :shop_id AND r.class = :class";

}  // namespace

TIdMap::TIdMap(const zel::db::ConnectionParams& params, int shopId) : _db(params), _shopId(shopId) {
    _tr.emplace(_db);
}

void TIdMap::Store(const std::string& cls, int localId, int remoteId) {
    zel::db::Statement(*_tr, std::string(kStore) + " MATCHING ( shop_id, class, local_id )")
        .Set("shop_id", _shopId)
        .Set("class", cls)
        .Set("local_id", localId)
        .Set("remote_id", remoteId)
        .Execute();
    _tr->CommitRetaining();
}

void TIdMap::StoreSingle(const std::string& cls, int localId, int remoteId) {
    zel::db::Statement(*_tr, std::string(kStore) + " MATCHING ( shop_id, class )")
        .Set("shop_id", _shopId)
        .Set("class", cls)
        .Set("local_id", localId)
        .Set("remote_id", remoteId)
        .Execute();
    _tr->CommitRetaining();
}

TMapEntry TIdMap::Read(const std::string& sql, const std::string& cls, std::optional<int> localId) {
    zel::db::Statement q(*_tr, sql);
    q.Set("shop_id", _shopId).Set("class", cls);
    if (localId) q.Set("local_id", *localId);
    TMapEntry e;
    if (q.Next()) {
        e.LocalId = q.GetInt("LOCAL_ID");
        e.RemoteId = q.GetInt("REMOTE_ID");
        e.Found = true;
        if (q.Next()) throw EPrestaException("Cache locale danneggiata; vincolo di univocità violato.");
    }
    return e;
}

TMapEntry TIdMap::Get(const std::string& cls) { return Read(kGet, cls, std::nullopt); }

TMapEntry TIdMap::GetLocal(const std::string& cls, int localId) {
    return Read(std::string(kGet) + " AND r.local_id = :local_id", cls, localId);
}

void TIdMap::Delete(const std::string& cls) {
    zel::db::Statement(*_tr, "DELETE FROM presta_etities r\nWHERE r.shop_id = :shop_id AND r.class = :class")
        .Set("shop_id", _shopId)
        .Set("class", cls)
        .Execute();
    _tr->CommitRetaining();
}

void TIdMap::Drop() {
    zel::db::Statement(*_tr, "DELETE FROM presta_etities r WHERE r.shop_id = :shop_id").Set("shop_id", _shopId).Execute();
    _tr->CommitRetaining();
}

}  // namespace Zel2Prestashop
