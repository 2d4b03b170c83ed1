/*
 * Keeps one shop's id rows behind an in-memory cache, with a single connection and transaction
 * shared by the caller and a background writer. StoreAll updates the cache at once, queues its
 * rows and starts a writer if none is running; the writer then commits whatever has gathered until
 * the queue is empty. Since both sides use the same transaction, each operation that reaches the
 * database from the caller's side first calls Settle, which waits for the writer and raises its
 * failure. A GetLocal answered by the cache does not wait.
 */
#include "eshop/IdMap.h"

#include <limits>

#include "eshop/PrestaExceptions.h"
#include "platform/db/Statement.h"

namespace Zel2Prestashop {

namespace {

// The statement is completed by its caller: matching on local_id too keeps many rows per class,
// while matching on shop and class alone keeps one.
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
    // A cycle looks the same few rows up for every product: each statement is prepared once.
    _tr->ReusePrepared();
}

TIdMap::~TIdMap() {
    try {
        Settle();
    } catch (...) {
        // Nothing to tell at the end: the rows not committed are found again by the
        // next cycle, which maps the shop's products by their link.
    }
}

void TIdMap::Settle() {
    // get() also empties the future, so a failure is raised once and a second Settle returns
    // immediately.
    if (_writer.valid()) _writer.get();
}

void TIdMap::Store(const std::string& cls, int localId, int remoteId) { StoreAll(cls, {{localId, remoteId}}); }

void TIdMap::StoreAll(const std::string& cls, const std::vector<std::pair<int, int>>& localRemote) {
    if (localRemote.empty()) return;
    // The writer never touches _known, so it has no lock; calls on one map must therefore not
    // overlap.
    for (const auto& [localId, remoteId] : localRemote) _known[{cls, localId}] = {localId, remoteId, true};
    {
        std::lock_guard l(_lock);
        _pending.emplace_back(cls, localRemote);
        if (_writing) return;  // the writer takes these rows with its next commit
    }
    Settle();  // a writer that has just finished: its failure is raised here
    _writing = true;
    _writer = std::async(std::launch::async, [this] { Write(); });
}

void TIdMap::Write() {
    for (;;) {
        std::vector<std::pair<std::string, std::vector<std::pair<int, int>>>> rows;
        {
            std::lock_guard l(_lock);
            // The empty check and the clearing of _writing share one lock. Otherwise StoreAll
            // could queue rows in between, still see a running writer and leave them with nobody
            // to write them.
            if (_pending.empty()) {
                _writing = false;
                return;
            }
            // Taking the whole queue frees the lock before the slow work, so StoreAll does not
            // wait for the disk.
            rows.swap(_pending);
        }
        try {
            {
                zel::db::Statement st(*_tr, std::string(kStore) + " MATCHING ( shop_id, class, local_id )");
                st.Set("shop_id", _shopId);
                for (const auto& [cls, batch] : rows) {
                    st.Set("class", cls);
                    for (const auto& [localId, remoteId] : batch)
                        st.Set("local_id", localId).Set("remote_id", remoteId).Execute();
                }
            }
            _tr->CommitRetaining();
        } catch (...) {
            std::lock_guard l(_lock);
            _pending.clear();
            _writing = false;
            throw;
        }
    }
}

void TIdMap::Forget(const std::string& cls) {
    // Keys sort by class and then by id, so the smallest int lands on the first entry of the
    // class.
    auto it = _known.lower_bound({cls, std::numeric_limits<int>::min()});
    while (it != _known.end() && it->first.first == cls) it = _known.erase(it);
}

void TIdMap::StoreSingle(const std::string& cls, int localId, int remoteId) {
    Settle();
    zel::db::Statement(*_tr, std::string(kStore) + " MATCHING ( shop_id, class )")
        .Set("shop_id", _shopId)
        .Set("class", cls)
        .Set("local_id", localId)
        .Set("remote_id", remoteId)
        .Execute();
    _tr->CommitRetaining();
    // The row's local id may have changed, say from 5 to 7, and an entry cached under 5 would
    // still answer.
    Forget(cls);
}

TMapEntry TIdMap::Read(const std::string& sql, const std::string& cls, std::optional<int> localId) {
    Settle();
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
    auto it = _known.find({cls, localId});
    if (it != _known.end()) return it->second;
    const TMapEntry e = Read(std::string(kGet) + " AND r.local_id = :local_id", cls, localId);
    // A missing row is remembered too, with Found false, until a store or Forget replaces or
    // removes it.
    _known.emplace(std::pair{cls, localId}, e);
    return e;
}

void TIdMap::Delete(const std::string& cls) {
    Settle();
    zel::db::Statement(*_tr, "DELETE FROM presta_etities r\nWHERE r.shop_id = :shop_id AND r.class = :class")
        .Set("shop_id", _shopId)
        .Set("class", cls)
        .Execute();
    _tr->CommitRetaining();
    Forget(cls);
}

void TIdMap::Drop() {
    Settle();
    zel::db::Statement(*_tr, "DELETE FROM presta_etities r WHERE r.shop_id = :shop_id").Set("shop_id", _shopId).Execute();
    _tr->CommitRetaining();
    _known.clear();
}

}  // namespace Zel2Prestashop
