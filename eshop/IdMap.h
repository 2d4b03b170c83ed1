#pragma once
// The id map of one shop in the company database (PRESTA_ETITIES): which shop
// object stands for which local row, and when the row was last sent; plus the
// bookkeeping rows ".ver", ".ver-up" and ".token". Every write is durable at
// once (commit retaining on its own attachment); a batch's rows together.
#include <future>
#include <map>
#include <mutex>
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
    // The rows of one batch sent to the shop. They are written and committed
    // while the caller goes on talking to the shop: a commit with forced writes
    // waits for the disk longer than a batch takes, so the batches that arrive
    // meanwhile go together in the next commit. Every other use of the map waits
    // for what is pending to be committed, and raises the failure of a write.
    // A product whose row is lost with the program is found again by the next
    // cycle through its link in the shop.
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
    // Waits until what StoreAll left pending is committed.
    void Settle();
    // The writer's loop: the pending rows, one commit for each take.
    void Write();

    zel::db::Connection _db;
    std::optional<zel::db::Transaction> _tr;
    int _shopId;
    // What GetLocal read or Store wrote: a cycle asks for the same category, tax and
    // language of every product. Only this map writes the shop's rows.
    std::map<std::pair<std::string, int>, TMapEntry> _known;
    std::mutex _lock;  // guards _pending and _writing against the writer
    std::vector<std::pair<std::string, std::vector<std::pair<int, int>>>> _pending;
    bool _writing = false;
    std::future<void> _writer;
};

}  // namespace Zel2Prestashop
