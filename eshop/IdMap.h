#pragma once
// The id map of one shop in the company database (PRESTA_ETITIES): which shop
// object stands for which local row, and when the row was last sent; plus the
// bookkeeping rows ".ver", ".ver-up" and ".token". Every write is durable at
// once (commit retaining on its own attachment); a batch's rows together.
#include <future>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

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
    ~TIdMap();
    TIdMap(const TIdMap&) = delete;
    TIdMap& operator=(const TIdMap&) = delete;

    void Store(const std::string& cls, int localId, int remoteId);
    // The rows of one batch sent to the shop, durable together: their commit runs
    // beside the caller's next request to the shop, and the next use of the map
    // waits for it (and raises its failure).
    void StoreAll(const std::string& cls, const std::vector<std::pair<int, int>>& localRemote);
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

    void Forget(const std::string& cls);
    // Waits for the commit StoreAll left running.
    void Settle();

    zel::db::Connection _db;
    std::optional<zel::db::Transaction> _tr;
    int _shopId;
    // What GetLocal read or Store wrote: a cycle asks for the same category, tax and
    // language of every product. Only this map writes the shop's rows.
    std::map<std::pair<std::string, int>, TMapEntry> _known;
    std::future<void> _committing;
};

}  // namespace Zel2Prestashop
