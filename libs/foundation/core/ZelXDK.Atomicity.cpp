/*
 * Gives any object address a recursive lock that exists only while threads hold or wait for it.
 * LockObject returns a handle that enters the monitor on construction and leaves it on release,
 * disposal or destruction, whichever comes first. The mutex is recursive and owned by a thread, so
 * a handle must be released on the thread that made it.
 */
#include "libs/foundation/core/ZelXDK.Atomicity.h"

#include <unordered_map>

#include "libs/foundation/core/ZelXDK.SysUtils.h"

namespace ZelXDK::Atomicity {

namespace {

// Monitors are made on first use and dropped when nobody holds or waits for
// them, so every object has one without carrying it.
struct Monitor {
    std::recursive_mutex mutex;
    int users = 0;  // holders and waiters, guarded by the table's lock
};

struct MonitorTable {
    std::mutex lock;
    std::unordered_map<const void*, Monitor*> monitors;

    Monitor* Acquire(const void* obj) {
        std::lock_guard guard(lock);
        auto& slot = monitors[obj];
        if (!slot) slot = new Monitor();
        // Counted under the table's lock before the caller blocks on the mutex, so a holder
        // leaving meanwhile cannot delete a monitor someone waits for.
        ++slot->users;
        return slot;
    }
    Monitor* Find(const void* obj) {
        std::lock_guard guard(lock);
        auto it = monitors.find(obj);
        return it == monitors.end() ? nullptr : it->second;
    }
    void Release(const void* obj) {
        std::lock_guard guard(lock);
        auto it = monitors.find(obj);
        if (it != monitors.end() && --it->second->users == 0) {
            delete it->second;
            monitors.erase(it);
        }
    }
};

MonitorTable& Table() {
    static auto* table = new MonitorTable();  // never destroyed: locks may be released at exit
    return *table;
}

class TIAcquiredLock final : public IDisposableLock {
public:
    TIAcquiredLock(std::shared_ptr<const void> intf, const void* identity)
        : _intf(std::move(intf)), _obj(identity) {
        MonitorEnter(_obj.load());
    }
    ~TIAcquiredLock() override { ReleaseLock(); }
    void Dispose() override { ReleaseLock(); }
    void ReleaseLock() override {
        // The exchange lets only the first release through; later ones see null.
        if (auto* obj = _obj.exchange(nullptr)) MonitorExit(obj);
    }

private:
    std::shared_ptr<const void> _intf;
    std::atomic<const void*> _obj;
};

}  // namespace

void MonitorEnter(const void* obj) { Table().Acquire(obj)->mutex.lock(); }

void MonitorExit(const void* obj) {
    auto* monitor = Table().Find(obj);
    if (!monitor) return;
    // Unlock comes first because Release may delete the mutex; until then this thread's own count
    // keeps it alive.
    monitor->mutex.unlock();
    Table().Release(obj);
}

std::shared_ptr<IDisposableLock> LockObject(std::shared_ptr<const void> keepAlive, const void* identity) {
    if (!keepAlive || !identity) throw SysUtils::EArgumentNilException("Lock() richiede un'istanza di interfaccia.");
    return std::make_shared<TIAcquiredLock>(std::move(keepAlive), identity);
}

}  // namespace ZelXDK::Atomicity
