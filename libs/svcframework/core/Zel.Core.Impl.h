/*
 * Provides the building blocks that other parts use through interfaces, mostly created by static
 * Create methods that return shared pointers. The critical section guards the handler table of the
 * event and the event slots of the list; the dictionary guards its slots with a plain mutex. The
 * event copies its handlers under the lock and calls them outside it. The list and the dictionary
 * keep their contents in vectors, the dictionary adding a hash index once it grows, and both hand
 * out themselves as their read-only view.
 */
#pragma once
// Implementations of the framework's core interfaces: the re-entrant critical
// section, the counting semaphore, the destruction hook, the owner wrapper,
// the list, the insertion-ordered dictionary and the multicast event.
#include <algorithm>
#include <condition_variable>
#include <map>
#include <mutex>
#include <optional>
#include <unordered_map>

#include "libs/svcframework/core/Zel.Core.h"

namespace Zel::Core::Impl {

// The thread that holds the section may acquire it again, and must release it as many times before
// another thread can enter.
class TIZelCriticalSection final : public TIZelBase, public IZelCriticalSection {
public:
    static std::shared_ptr<IZelCriticalSection> Create() { return std::make_shared<TIZelCriticalSection>(); }
    void Acquire() override { _mutex.lock(); }
    void Release() override { _mutex.unlock(); }
    bool TryEnter() override { return _mutex.try_lock(); }

private:
    std::recursive_mutex _mutex;
};

class TIZelSemaphore final : public TIZelBase, public IZelSemaphore {
public:
    // The count is held in 64 bits although this limit fits in 32, so adding a full 16-bit release
    // to it, 2147483647 + 65535, cannot overflow before it is compared.
    static constexpr std::int64_t MaxCount = 2147483647;
    explicit TIZelSemaphore(std::int32_t initialCount) : _count(initialCount) {}
    static std::shared_ptr<IZelSemaphore> Create(std::int32_t initialCount) {
        return std::make_shared<TIZelSemaphore>(initialCount);
    }
    void P() override;
    bool P(std::chrono::milliseconds timeout) override;
    void V(std::uint16_t count) override;

private:
    std::mutex _mutex;
    std::condition_variable _cv;
    std::int64_t _count;
};

// Runs a callback when the last reference to the object goes, on whichever thread drops it. The
// callback must not throw, since an exception leaving a destructor ends the program. An empty
// callback is skipped.
class TIZelDestructBehavior final : public TIZelBase, public IZelDestructInterceptor {
public:
    explicit TIZelDestructBehavior(CZelProc<> callback) : _callback(std::move(callback)) {}
    static std::shared_ptr<IZelDestructInterceptor> Create(CZelProc<> callback) {
        return std::make_shared<TIZelDestructBehavior>(std::move(callback));
    }
    ~TIZelDestructBehavior() override {
        if (_callback) _callback();
    }

private:
    CZelProc<> _callback;
};

// Wraps a raw pointer and deletes it at the end only if the ownership flag is set at that moment;
// SetOwnership can change that up to then. Without ownership the caller must keep the instance
// alive for as long as the wrapper is used.
template <class T>
class TIZelRC final : public TIZelBase, public IZelRC<T> {
public:
    TIZelRC(T* instance, bool ownership) : _instance(instance), _ownership(ownership) {}
    static std::shared_ptr<IZelRC<T>> Create(T* instance, bool ownership) {
        return std::make_shared<TIZelRC<T>>(instance, ownership);
    }
    static std::shared_ptr<IZelRC<T>> Create(std::unique_ptr<T> instance) {
        return std::make_shared<TIZelRC<T>>(instance.release(), true);
    }
    ~TIZelRC() override {
        T* instance = _instance;
        // Cleared before the delete, so that code called back from the instance's destructor gets
        // null from GetInstance and not a half-destroyed object.
        _instance = nullptr;
        if (_ownership) delete instance;
    }
    // A copy would carry the same pointer and flag, and the instance would be deleted twice.
    TIZelRC(const TIZelRC&) = delete;
    TIZelRC& operator=(const TIZelRC&) = delete;

    T* GetInstance() const override { return _instance; }
    bool GetOwnership() const override { return _ownership; }
    void SetOwnership(bool value) override { _ownership = value; }

private:
    T* _instance;
    bool _ownership;
};

// A list of handlers called in subscription order, where one of them can stop the rest by throwing
// EZelAbort. Subscribe and Unsubscribe may be called from several threads.
template <class T>
class TIZelEvent final : public TIZelBase, public IZelEvent<T> {
public:
    static std::shared_ptr<IZelEvent<T>> Create() { return std::make_shared<TIZelEvent<T>>(); }

    std::uint32_t Subscribe(T handler) override {
        TRZelLock lock(*_lock);
        // Ids start at 1 and are not handed out again after a removal: with 1, 2 and 3 given and 2
        // removed, the next is 4. This keeps the map in subscription order and an old id from
        // hitting a newer handler.
        _handlers.emplace(++_lastId, std::move(handler));
        return _lastId;
    }
    void Unsubscribe(std::uint32_t id) override {
        TRZelLock lock(*_lock);
        // An unknown or already removed id is ignored.
        _handlers.erase(id);
    }
    // Runs on a snapshot taken under the lock, without holding it, so a
    // handler may subscribe or unsubscribe on the same event.
    bool Fire(const CZelProc<const T&>& ignitor) override {
        // A handler removed while Fire runs may still be called from this copy, and one added
        // meanwhile waits for the next Fire. Whatever a handler captures must therefore outlive a
        // Fire in progress, not just its subscription.
        std::vector<T> snapshot;
        {
            TRZelLock lock(*_lock);
            snapshot.reserve(_handlers.size());
            for (const auto& [id, handler] : _handlers) snapshot.push_back(handler);
        }
        for (const auto& handler : snapshot) {
            try {
                ignitor(handler);
            } catch (const EZelAbort&) {
                // The remaining handlers are skipped, but the effects of those already called
                // stay. Other exceptions pass through to the caller of Fire.
                return false;
            }
        }
        // Also the result when nobody is subscribed.
        return true;
    }

private:
    std::shared_ptr<IZelCriticalSection> _lock = TIZelCriticalSection::Create();
    std::map<std::uint32_t, T> _handlers;  // ids grow, so key order is subscription order
    std::uint32_t _lastId = 0;
};

// Being noreturn, these let Get and the other accessors go on after the check as if it had passed,
// without a dummy return value.
[[noreturn]] void RaiseListIndexError(std::size_t index, std::size_t count);
[[noreturn]] void RaiseDuplicateKey();
[[noreturn]] void RaiseKeyNotFound();

template <class T>
class TIZelList final : public TIZelBase, public IZelList<T>, public std::enable_shared_from_this<TIZelList<T>> {
public:
    using typename IZelList<T>::EventType;

    TIZelList() = default;
    explicit TIZelList(std::vector<T> values) : _items(std::move(values)) {}
    static std::shared_ptr<IZelList<T>> Create() { return std::make_shared<TIZelList<T>>(); }
    static std::shared_ptr<IZelList<T>> Create(std::vector<T> values) {
        return std::make_shared<TIZelList<T>>(std::move(values));
    }

    std::size_t Count() const override { return _items.size(); }
    // The reference points into the vector, so adding, inserting or deleting items can make it
    // dangle.
    const T& Get(std::size_t index) const override {
        if (index >= _items.size()) RaiseListIndexError(index, _items.size());
        return _items[index];
    }
    std::vector<T> ToArray() const override { return _items; }

    std::size_t Add(T value) override {
        _items.push_back(std::move(value));
        return _items.size() - 1;
    }
    void Insert(std::size_t index, T value) override {
        // An index equal to the count is accepted and appends, unlike in Get, Set and Delete.
        if (index > _items.size()) RaiseListIndexError(index, _items.size());
        _items.insert(_items.begin() + static_cast<std::ptrdiff_t>(index), std::move(value));
    }
    void Set(std::size_t index, T value) override {
        if (index >= _items.size()) RaiseListIndexError(index, _items.size());
        _items[index] = std::move(value);
    }
    void Delete(std::size_t index) override {
        if (index >= _items.size()) RaiseListIndexError(index, _items.size());
        _items.erase(_items.begin() + static_cast<std::ptrdiff_t>(index));
    }
    void Clear() override { _items.clear(); }
    void Exchange(std::size_t a, std::size_t b) override {
        if (a >= _items.size()) RaiseListIndexError(a, _items.size());
        if (b >= _items.size()) RaiseListIndexError(b, _items.size());
        std::swap(_items[a], _items[b]);
    }
    // The target index counts after the removal, so the item ends up exactly at it: Move(0, 2) on
    // a, b, c, d first leaves b, c, d and then gives b, c, a, d.
    void Move(std::size_t from, std::size_t to) override {
        if (from >= _items.size()) RaiseListIndexError(from, _items.size());
        if (to >= _items.size()) RaiseListIndexError(to, _items.size());
        T v = std::move(_items[from]);
        _items.erase(_items.begin() + static_cast<std::ptrdiff_t>(from));
        _items.insert(_items.begin() + static_cast<std::ptrdiff_t>(to), std::move(v));
    }
    void Sort(const std::function<bool(const T&, const T&)>& less) override {
        // Items that compare equal keep their order. The function must be a strict ordering that
        // returns false for equal items.
        std::stable_sort(_items.begin(), _items.end(), less);
    }

    std::shared_ptr<EventType> GetOnAttach() const override {
        TRZelLock lock(*_lock);
        return _onAttach;
    }
    void SetOnAttach(std::shared_ptr<EventType> value) override {
        TRZelLock lock(*_lock);
        _onAttach = std::move(value);
    }
    std::shared_ptr<EventType> GetOnDetach() const override {
        TRZelLock lock(*_lock);
        return _onDetach;
    }
    void SetOnDetach(std::shared_ptr<EventType> value) override {
        TRZelLock lock(*_lock);
        _onDetach = std::move(value);
    }
    // Returns the same object and not a copy, so later changes show through it. The list must be
    // owned by a shared pointer, as Create ensures, or shared_from_this throws.
    std::shared_ptr<IZelListRO<T>> AsReadOnly() override { return this->shared_from_this(); }

private:
    std::vector<T> _items;
    // Covers the two event slots and not the items; callers that share a list between threads have
    // to synchronise access to its contents themselves.
    std::shared_ptr<IZelCriticalSection> _lock = TIZelCriticalSection::Create();
    std::shared_ptr<EventType> _onAttach = TIZelEvent<CZelProc<T>>::Create();
    std::shared_ptr<EventType> _onDetach = TIZelEvent<CZelProc<T>>::Create();
};

// Keeps pairs in insertion order in a vector and finds them by scanning while there are few, then
// through a hash index from key to place. The index is either empty or holds every key with its
// current place, and each method that changes the pairs has to preserve that. The key type needs
// both equality and a hash.
template <class K, class V>
class TIZelDict final : public TIZelBase, public IZelDict<K, V>, public std::enable_shared_from_this<TIZelDict<K, V>> {
public:
    using typename IZelDict<K, V>::KeyEvent;
    using typename IZelDict<K, V>::ValEvent;

    static std::shared_ptr<IZelDict<K, V>> Create() { return std::make_shared<TIZelDict<K, V>>(); }

    std::size_t Count() const override { return _pairs.size(); }
    bool ContainsKey(const K& key) const override { return Find(key) != NotFound; }
    bool TryGetValue(const K& key, V& value) const override {
        const std::size_t at = Find(key);
        // The output is left untouched when the key is missing.
        if (at == NotFound) return false;
        value = _pairs[at].second;
        return true;
    }
    const V& Get(const K& key) const override {
        const std::size_t at = Find(key);
        if (at == NotFound) RaiseKeyNotFound();
        // The reference is valid only until the next change that moves the pairs, such as Add or
        // Remove.
        return _pairs[at].second;
    }
    const std::pair<K, V>& PairAt(std::size_t index) const override {
        if (index >= _pairs.size()) RaiseListIndexError(index, _pairs.size());
        return _pairs[index];
    }

    void Add(K key, V value) override {
        if (Find(key) != NotFound) RaiseDuplicateKey();
        if (_pairs.empty()) _pairs.reserve(4);
        // Done before the pair is appended, because the current size is the place the new pair
        // will take and the key is moved away on the next line.
        if (!_index.empty()) _index.emplace(key, _pairs.size());
        _pairs.emplace_back(std::move(key), std::move(value));
        // The ninth key takes the size past 8 and builds the index for all nine at once; from then
        // on the line above maintains it.
        if (_index.empty() && _pairs.size() > IndexFrom)
            for (std::size_t i = 0; i < _pairs.size(); ++i) _index.emplace(_pairs[i].first, i);
    }
    void SetItem(const K& key, V value) override {
        const std::size_t at = Find(key);
        if (at == NotFound) RaiseKeyNotFound();
        _pairs[at].second = std::move(value);
    }
    void AddOrSetValue(K key, V value) override {
        // An existing key keeps its place in the order and only its value is replaced.
        const std::size_t at = Find(key);
        if (at == NotFound)
            Add(std::move(key), std::move(value));
        else
            _pairs[at].second = std::move(value);
    }
    void Remove(const K& key) override { Extract(key); }
    std::optional<V> Extract(const K& key) override {
        const std::size_t pos = Find(key);
        if (pos == NotFound) return std::nullopt;
        std::optional<V> out(std::move(_pairs[pos].second));
        if (!_index.empty()) {
            // The key may be a reference into the pair itself, for example from PairAt, so it is
            // used here before that pair is erased.
            _index.erase(key);
            // Places behind the gap move down by one: removing place 2 of 10 turns 3 to 9 into 2
            // to 8. The cost of a removal therefore grows with the size. The index is kept even
            // when the count falls back to 8 or fewer.
            for (auto& [k, i] : _index)
                if (i > pos) --i;
        }
        _pairs.erase(_pairs.begin() + static_cast<std::ptrdiff_t>(pos));
        return out;
    }
    void Clear() override {
        _pairs.clear();
        _index.clear();
    }

    // The events are made when first asked for: there is a dictionary for
    // every message header, and nothing subscribes to most of them.
#define ZEL_DICT_EVENT_SLOT(Name, Type, Handler)           \
    std::shared_ptr<Type> Get##Name() const override {     \
        std::lock_guard lock(_eventsLock);                 \
        if (!_##Name) _##Name = TIZelEvent<Handler>::Create(); \
        return *_##Name;                                   \
    }                                                      \
    void Set##Name(std::shared_ptr<Type> value) override { \
        std::lock_guard lock(_eventsLock);                 \
        _##Name = std::move(value);                        \
    }
    // Each line generates a getter and a setter for one event slot. The optional tells "not made
    // yet" from "set to null": after a setter call with null the getter returns null and does not
    // create an event. The slots are mutable because the getter creates the event although it is
    // const.
    ZEL_DICT_EVENT_SLOT(OnKeyAttach, KeyEvent, CZelProc<K>)
    ZEL_DICT_EVENT_SLOT(OnKeyDetach, KeyEvent, CZelProc<K>)
    ZEL_DICT_EVENT_SLOT(OnValAttach, ValEvent, CZelProc<V>)
    ZEL_DICT_EVENT_SLOT(OnValDetach, ValEvent, CZelProc<V>)
#undef ZEL_DICT_EVENT_SLOT

    std::shared_ptr<IZelDictRO<K, V>> AsReadOnly() override { return this->shared_from_this(); }

private:
    // The largest size value, which cannot be the place of a real pair.
    static constexpr std::size_t NotFound = std::size_t(-1);
    // Up to this many keys are found by looking along the pairs, and the index
    // is not kept: most dictionaries are a message's few headers, for which the
    // index's nodes cost more than the look.
    static constexpr std::size_t IndexFrom = 8;

    std::size_t Find(const K& key) const {
        // An empty index means that the pairs are few or absent, not that the key is missing, so
        // they are scanned.
        if (_index.empty()) {
            for (std::size_t i = 0; i < _pairs.size(); ++i)
                if (_pairs[i].first == key) return i;
            return NotFound;
        }
        auto it = _index.find(key);
        return it == _index.end() ? NotFound : it->second;
    }

    std::vector<std::pair<K, V>> _pairs;
    std::unordered_map<K, std::size_t> _index;  // every key's place once there are more than IndexFrom, else empty
    mutable std::mutex _eventsLock;
    mutable std::optional<std::shared_ptr<KeyEvent>> _OnKeyAttach;  // empty: not made yet
    mutable std::optional<std::shared_ptr<KeyEvent>> _OnKeyDetach;
    mutable std::optional<std::shared_ptr<ValEvent>> _OnValAttach;
    mutable std::optional<std::shared_ptr<ValEvent>> _OnValDetach;
};

}  // namespace Zel::Core::Impl
