#pragma once
// Atomic cells (every access sequentially consistent) and Lock, which enters
// the monitor of the object behind an interface and hands back a releasable
// lock.
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <type_traits>

#include "libs/foundation/core/ZelXDK.Patterns.Disposable.h"

namespace ZelXDK::Atomicity {

template <class V>
class VolatileCell {
public:
    VolatileCell(V value = V{}) noexcept : _value(value) {}  // NOLINT: converts like the plain value
    VolatileCell(const VolatileCell& other) noexcept : _value(other.GetAtomically()) {}
    VolatileCell& operator=(const VolatileCell& other) noexcept {
        SetAtomically(other.GetAtomically());
        return *this;
    }
    VolatileCell& operator=(V value) noexcept {
        SetAtomically(value);
        return *this;
    }
    operator V() const noexcept { return GetAtomically(); }  // NOLINT

    V GetAtomically() const noexcept { return _value.load(); }
    // Exchange: returns the previous value.
    V ReplaceAtomically(V value) noexcept { return _value.exchange(value); }
    // Compare-and-exchange: stores only when the cell holds comparand; returns
    // the previous value either way.
    V ReplaceAtomically(V comparand, V value) noexcept {
        _value.compare_exchange_strong(comparand, value);
        return comparand;
    }
    void SetAtomically(V value) noexcept { _value.exchange(value); }

protected:
    std::atomic<V> _value;
};

template <class I>
class VolatileInt : public VolatileCell<I> {
public:
    using VolatileCell<I>::VolatileCell;
    using VolatileCell<I>::operator=;
    // Returns the new value.
    I AddAtomically(I amount) noexcept { return this->_value.fetch_add(amount) + amount; }
};

using Volatile32 = VolatileInt<std::int32_t>;
using Volatile64 = VolatileInt<std::int64_t>;
using VolatileBoolean = VolatileCell<bool>;

// An owned plain object reference; FreeAndNil destroys it exactly once even
// when threads race for it.
template <class T>
class Volatile : public VolatileCell<T*> {
public:
    using VolatileCell<T*>::VolatileCell;
    using VolatileCell<T*>::operator=;
    bool IsAssigned() const noexcept { return this->GetAtomically() != nullptr; }
    bool IsAssigned(T*& out) const noexcept {
        out = this->GetAtomically();
        return out != nullptr;
    }
    void FreeAndNil() noexcept { delete this->_value.exchange(nullptr); }
};

// A shared interface reference. Reading and taking the new reference is one
// step under a short lock, so a reader never touches a reference that a
// concurrent replace is releasing.
template <class T>
class IVolatile {
public:
    IVolatile() = default;
    IVolatile(std::shared_ptr<T> value) : _value(std::move(value)) {}  // NOLINT
    IVolatile(const IVolatile& other) : _value(other.GetAtomically()) {}
    IVolatile& operator=(const IVolatile& other) {
        if (this != &other) SetAtomically(other.GetAtomically());
        return *this;
    }
    IVolatile& operator=(std::shared_ptr<T> value) {
        SetAtomically(std::move(value));
        return *this;
    }
    operator std::shared_ptr<T>() const { return GetAtomically(); }  // NOLINT

    std::shared_ptr<T> GetAtomically() const {
        std::lock_guard guard(_lock);
        return _value;
    }
    std::shared_ptr<T> ReplaceAtomically(std::shared_ptr<T> value) {
        std::lock_guard guard(_lock);
        _value.swap(value);
        return value;
    }
    std::shared_ptr<T> ReplaceAtomically(const std::shared_ptr<T>& comparand, std::shared_ptr<T> value) {
        std::lock_guard guard(_lock);
        auto previous = _value;
        if (previous == comparand) _value = std::move(value);
        return previous;
    }
    void SetAtomically(std::shared_ptr<T> value) {
        // The previous reference is released outside the lock: its destructor
        // may run arbitrary code.
        auto previous = ReplaceAtomically(std::move(value));
    }
    bool IsAssigned() const { return GetAtomically() != nullptr; }
    bool IsAssigned(std::shared_ptr<T>& out) const {
        out = GetAtomically();
        return out != nullptr;
    }

private:
    mutable std::mutex _lock;
    std::shared_ptr<T> _value;
};

class IDisposableLock : public Patterns::Disposable::IDisposable {
public:
    virtual void ReleaseLock() = 0;
};

// Enters the re-entrant monitor of the object behind `intf`, waiting without
// limit. The lock keeps the object alive; ReleaseLock, Dispose or dropping the
// last reference leaves the monitor, once. A null interface raises
// EArgumentNilException "Lock() richiede un'istanza di interfaccia.".
template <class T>
std::shared_ptr<IDisposableLock> Lock(const std::shared_ptr<T>& intf);

// The same monitors, entered directly (re-entrant per thread). Every Enter is
// matched by an Exit on the same thread. `obj` is the object's identity: for a
// polymorphic type, the most derived address (MonitorIdentity).
void MonitorEnter(const void* obj);
void MonitorExit(const void* obj);

template <class T>
const void* MonitorIdentity(const T* obj) noexcept {
    if constexpr (std::is_polymorphic_v<T>)
        return dynamic_cast<const void*>(obj);
    else
        return obj;
}

std::shared_ptr<IDisposableLock> LockObject(std::shared_ptr<const void> keepAlive, const void* identity);

template <class T>
std::shared_ptr<IDisposableLock> Lock(const std::shared_ptr<T>& intf) {
    return LockObject(intf, intf ? MonitorIdentity(intf.get()) : nullptr);
}

}  // namespace ZelXDK::Atomicity
