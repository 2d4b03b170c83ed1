#pragma once
// The id map of one shop in the company database (PRESTA_ETITIES): which shop
// object stands for which local row, and when the row was last sent; plus the
// bookkeeping rows ".ver", ".ver-up" and ".token". Every write is durable at
// once (commit retaining on its own attachment).
#include <optional>
#include <string>

#include "platform/core/DateTime.h"
#include "platform/db/Connection.h"
#include "platform/db/Transaction.h"

namespace Zel2Prestashop {

struct TMapEntry {
    int LocalId = 0;
    int RemoteId = 0;
    bool Found = false;
};

class TIdMap {
public:
    TIdMap(const zel::db::ConnectionParams& params, int shopId);

    void Store(const std::string& cls, int localId, int remoteId);
    // One row per class (the bookkeeping rows).
    void StoreSingle(const std::string& cls, int localId, int remoteId);
    // A second row raises "Cache locale danneggiata; vincolo di univocità violato.".
    TMapEntry Get(const std::string& cls);
    TMapEntry GetLocal(const std::string& cls, int localId);
    void Delete(const std::string& cls);
    // Drops every row of the shop.
    void Drop();

private:
    TMapEntry Read(const std::string& sql, const std::string& cls, std::optional<int> localId);

    zel::db::Connection _db;
    std::optional<zel::db::Transaction> _tr;
    int _shopId;
};

}  // namespace Zel2Prestashop
