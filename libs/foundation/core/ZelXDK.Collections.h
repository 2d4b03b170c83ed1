/*
 * Defines collection interfaces built on enumeration and implements them over a vector (TIList)
 * and a hash map (TIDictionary). A walk starts at GetEnumerator, where the container wraps its own
 * begin and end iterators in a TIRangeEnumerator; the nested iterator class then turns MoveNext
 * and GetCurrent into range-for. An enumerator shares ownership of its container when a shared_ptr
 * already owns it. Because it holds plain container iterators, elements must not be added or
 * removed until the walk ends. Elements are handed out by value, so changes go back through the
 * modifying methods.
 */
#pragma once
// Lists and dictionaries passed around as shared interfaces
// (std::shared_ptr<IList<T>>, ...), so they can be shared, returned and stored
// without explicit ownership. Not synchronized: code that shares one guards it.
#include <algorithm>
#include <concepts>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "libs/foundation/core/ZelXDK.SysUtils.h"

namespace ZelXDK::Collections {

// The cursor starts before the first element: GetCurrent may be called only after MoveNext has
// returned true.
template <class T>
class IEnumerator {
public:
    virtual ~IEnumerator() = default;
    // Advances to the next element (the first on the first call); false at the end.
    virtual bool MoveNext() = 0;
    virtual T GetCurrent() const = 0;
};

template <class T>
class IEnumerable {
public:
    virtual ~IEnumerable() = default;
    virtual std::shared_ptr<IEnumerator<T>> GetEnumerator() const = 0;
    virtual std::vector<T> ToArray() const = 0;

    // Range-for over any enumerable.
    class iterator {
    public:
        using iterator_category = std::input_iterator_tag;
        using value_type = T;
        using difference_type = std::ptrdiff_t;
        using pointer = const T*;
        using reference = const T&;
        iterator() = default;
        // Loads the first element at once, so begin() over an empty sequence already equals end().
        explicit iterator(std::shared_ptr<IEnumerator<T>> e) : _e(std::move(e)) { Advance(); }
        const T& operator*() const { return _current; }
        const T* operator->() const { return &_current; }
        iterator& operator++() {
            Advance();
            return *this;
        }
        // Compares the enumerators, not the elements. Advance drops the enumerator at the end of
        // the walk, which makes the iterator equal to the default-constructed end(). Copies of an
        // iterator share one enumerator, so advancing one copy uses up elements for the other: the
        // sequence can be walked once per begin().
        bool operator==(const iterator& other) const { return _e == other._e; }

    private:
        void Advance() {
            if (_e && _e->MoveNext())
                _current = _e->GetCurrent();
            else
                _e.reset();
        }
        std::shared_ptr<IEnumerator<T>> _e;
        // Holds a copy of the element, so T must be default-constructible for range-for.
        T _current{};
    };
    iterator begin() const { return iterator(GetEnumerator()); }
    iterator end() const { return iterator(); }
};

template <class T>
class IReadOnlyList : public IEnumerable<T> {
public:
    // Index outside 0..count-1: EArgumentOutOfRangeException.
    virtual T GetItem(int index) const = 0;
    virtual int GetCount() const = 0;
    virtual bool Contains(const T& value) const = 0;
    // Empty list: EArgumentOutOfRangeException.
    virtual T First() const = 0;
    virtual int IndexOf(const T& value) const = 0;  // -1 when absent
    virtual T Last() const = 0;
    virtual int LastIndexOf(const T& value) const = 0;
};

template <class T>
class IList : public IReadOnlyList<T> {
public:
    virtual void SetItem(int index, T value) = 0;
    virtual void AddRange(const std::shared_ptr<const IEnumerable<T>>& values) = 0;
    // The elements go to index, index+1, ... in enumeration order.
    virtual void InsertRange(int index, const std::shared_ptr<const IEnumerable<T>>& values) = 0;
    virtual int Add(T value) = 0;  // returns the new element's index
    virtual void AddRange(const std::vector<T>& values) = 0;
    virtual void Clear() = 0;
    virtual void Delete(int index) = 0;
    virtual void DeleteRange(int index, int count) = 0;
    virtual void Insert(int index, T value) = 0;
    virtual void InsertRange(int index, const std::vector<T>& values) = 0;
    virtual int Remove(const T& value) = 0;  // removes the first equal element; its index or -1
    virtual void Reverse() = 0;
    virtual void Sort() = 0;
    virtual void Sort(const std::function<bool(const T&, const T&)>& less) = 0;
};

template <class K, class V>
class IReadOnlyDictionary : public IEnumerable<std::pair<K, V>> {
public:
    virtual int GetCount() const = 0;
    // Missing key: EListError.
    virtual V GetItem(const K& key) const = 0;
    // Live views over the dictionary's keys and values; they keep it alive.
    virtual std::shared_ptr<const IEnumerable<K>> GetKeysEnumerable() const = 0;
    virtual std::shared_ptr<const IEnumerable<V>> GetValuesEnumerable() const = 0;
    virtual bool ContainsKey(const K& key) const = 0;
    virtual bool ContainsValue(const V& value) const = 0;
    virtual bool TryGetValue(const K& key, V& value) const = 0;
};

template <class K, class V>
class IDictionary : public IReadOnlyDictionary<K, V> {
public:
    // Existing key: EListError.
    virtual void Add(const K& key, V value) = 0;
    virtual void AddOrSetValue(const K& key, V value) = 0;
    virtual void Clear() = 0;
    virtual void Remove(const K& key) = 0;  // nothing when absent
};

namespace Internals {

// The noreturn mark lets methods that return a value end in one of these calls without a return
// statement of their own.
[[noreturn]] void RaiseOutOfRange(int index, int count);
[[noreturn]] void RaiseNotComparable();
[[noreturn]] void RaiseItemNotFound();
[[noreturn]] void RaiseDuplicateKey();

// Enumerates [first, last) of a container that `owner` keeps alive, through a
// projection (identity, pair key or pair value).
template <class T, class It, class Proj>
class TIRangeEnumerator final : public IEnumerator<T> {
public:
    // The owner is held just for its lifetime and may be null; in that case the caller must keep
    // the container alive for the whole walk.
    TIRangeEnumerator(std::shared_ptr<const void> owner, It first, It last, Proj proj)
        : _owner(std::move(owner)), _cur(first), _end(last), _proj(proj) {}
    bool MoveNext() override {
        // The first call does not move, because _cur already stands on the first element. The test
        // against _end keeps further calls after the end from stepping past it: over {7, 9} the
        // calls give 7, 9, false, false.
        if (_started && _cur != _end) ++_cur;
        _started = true;
        return _cur != _end;
    }
    // Dereferences _cur unchecked, hence the need for a preceding successful MoveNext. The
    // projection's result is copied into the returned T.
    T GetCurrent() const override { return _proj(*_cur); }

private:
    std::shared_ptr<const void> _owner;
    It _cur, _end;
    Proj _proj;
    bool _started = false;
};

struct Identity {
    template <class X>
    const X& operator()(const X& x) const {
        return x;
    }
};

}  // namespace Internals

// An enumerable over whatever a factory of enumerators walks.
template <class T>
class TIEnumerable final : public IEnumerable<T> {
public:
    // The factory runs again for each GetEnumerator or ToArray call, so every walk starts from the
    // beginning with its own enumerator.
    explicit TIEnumerable(std::function<std::shared_ptr<IEnumerator<T>>()> factory) : _impl(std::move(factory)) {}
    std::shared_ptr<IEnumerator<T>> GetEnumerator() const override { return _impl(); }
    std::vector<T> ToArray() const override {
        std::vector<T> out;
        for (auto e = _impl(); e->MoveNext();) out.push_back(e->GetCurrent());
        return out;
    }

private:
    std::function<std::shared_ptr<IEnumerator<T>>()> _impl;
};

// The elements lie in one vector, in index order. Deriving from enable_shared_from_this lets
// enumerators take a share in the list; a list that no shared_ptr owns still works, but its
// enumerators do not extend its life.
template <class T>
class TIList final : public IList<T>, public std::enable_shared_from_this<TIList<T>> {
public:
    TIList() = default;
    // A negative capacity counts as zero; converted to the unsigned size type it would ask for a
    // huge block.
    explicit TIList(int capacity) { _items.reserve(capacity > 0 ? capacity : 0); }
    explicit TIList(std::vector<T> items) : _items(std::move(items)) {}
    TIList(std::initializer_list<T> items) : _items(items) {}
    // An independent copy; null gives an empty list.
    explicit TIList(const std::shared_ptr<const IReadOnlyList<T>>& from) {
        // The cast of a null pointer gives null, so a null source falls through both branches and
        // leaves the list empty. Another TIList is copied vector to vector; a different
        // implementation goes through its ToArray.
        if (auto* same = dynamic_cast<const TIList*>(from.get()))
            _items = same->_items;
        else if (from)
            AddRange(std::static_pointer_cast<const IEnumerable<T>>(from));
    }

    const std::vector<T>& Items() const noexcept { return _items; }

    std::shared_ptr<IEnumerator<T>> GetEnumerator() const override {
        // weak_from_this().lock() gives null for a list not held by a shared_ptr, where
        // shared_from_this() would throw.
        auto self = this->weak_from_this().lock();
        return std::make_shared<Internals::TIRangeEnumerator<T, typename std::vector<T>::const_iterator, Internals::Identity>>(
            self, _items.begin(), _items.end(), Internals::Identity{});
    }
    std::vector<T> ToArray() const override { return _items; }

    T GetItem(int index) const override { return _items[Checked(index)]; }
    int GetCount() const override { return static_cast<int>(_items.size()); }
    bool Contains(const T& value) const override { return IndexOf(value) >= 0; }
    T First() const override { return GetItem(0); }
    // On an empty list this asks for index -1, which Checked rejects with the out-of-range
    // exception.
    T Last() const override { return GetItem(GetCount() - 1); }
    int IndexOf(const T& value) const override {
        // Virtual methods are compiled together with the class, so the choice is made at compile
        // time: a list of elements without == still builds and raises only when a search is
        // called.
        if constexpr (std::equality_comparable<T>) {
            auto it = std::find(_items.begin(), _items.end(), value);
            return it == _items.end() ? -1 : static_cast<int>(it - _items.begin());
        } else {
            Internals::RaiseNotComparable();
        }
    }
    int LastIndexOf(const T& value) const override {
        if constexpr (std::equality_comparable<T>) {
            for (int i = GetCount() - 1; i >= 0; --i)
                if (_items[i] == value) return i;
            return -1;
        } else {
            Internals::RaiseNotComparable();
        }
    }

    void SetItem(int index, T value) override { _items[Checked(index)] = std::move(value); }
    void AddRange(const std::shared_ptr<const IEnumerable<T>>& values) override {
        // A null source adds nothing and is not an error.
        if (!values) return;
        // Through a snapshot: adding a list to itself must not walk a growing vector.
        for (auto& v : values->ToArray()) _items.push_back(std::move(v));
    }
    void InsertRange(int index, const std::shared_ptr<const IEnumerable<T>>& values) override {
        if (!values) {
            // The index is checked even when there is nothing to insert, so a wrong position
            // raises the same exception with a null source as with a real one.
            CheckedInsert(index);
            return;
        }
        InsertRange(index, values->ToArray());
    }
    int Add(T value) override {
        _items.push_back(std::move(value));
        return GetCount() - 1;
    }
    void AddRange(const std::vector<T>& values) override { _items.insert(_items.end(), values.begin(), values.end()); }
    void Clear() override { _items.clear(); }
    void Delete(int index) override { _items.erase(_items.begin() + Checked(index)); }
    // The range may be empty, and index may then equal the length. The exception names the index
    // if that is itself outside the list, otherwise the end of the range: with 5 elements, index 3
    // and count 4 report 7, while index 6 and count 1 report 6.
    void DeleteRange(int index, int count) override {
        if (index < 0 || count < 0 || index + count > GetCount())
            Internals::RaiseOutOfRange(index < 0 || index >= GetCount() ? index : index + count, GetCount());
        _items.erase(_items.begin() + index, _items.begin() + index + count);
    }
    void Insert(int index, T value) override { _items.insert(_items.begin() + CheckedInsert(index), std::move(value)); }
    void InsertRange(int index, const std::vector<T>& values) override {
        _items.insert(_items.begin() + CheckedInsert(index), values.begin(), values.end());
    }
    int Remove(const T& value) override {
        // Removes the first match alone, so later duplicates stay and move down by one. The
        // returned index is the position before removal.
        int index = IndexOf(value);
        if (index >= 0) Delete(index);
        return index;
    }
    void Reverse() override { std::reverse(_items.begin(), _items.end()); }
    // The sort is stable: elements that compare equal keep their relative order. Types without the
    // full set of ordering operators raise instead.
    void Sort() override {
        if constexpr (std::totally_ordered<T>)
            std::stable_sort(_items.begin(), _items.end());
        else
            Internals::RaiseNotComparable();
    }
    // The function must be a strict ordering, false for two equal elements; passing a "less or
    // equal" test breaks what std::stable_sort requires.
    void Sort(const std::function<bool(const T&, const T&)>& less) override {
        std::stable_sort(_items.begin(), _items.end(), less);
    }

private:
    // Validates before converting to the unsigned type, so a negative index cannot turn into a
    // huge position. On an empty list no index passes.
    std::size_t Checked(int index) const {
        if (index < 0 || index >= GetCount()) Internals::RaiseOutOfRange(index, GetCount());
        return static_cast<std::size_t>(index);
    }
    // Here the length itself is allowed, meaning "append": with 3 elements, 0 to 3 are valid
    // positions, while Checked stops at 2.
    std::size_t CheckedInsert(int index) const {
        if (index < 0 || index > GetCount()) Internals::RaiseOutOfRange(index, GetCount());
        return static_cast<std::size_t>(index);
    }
    std::vector<T> _items;
};

// Hash order, not insertion order.
template <class K, class V, class Hash = std::hash<K>, class Eq = std::equal_to<K>>
class TIDictionary final : public IDictionary<K, V>, public std::enable_shared_from_this<TIDictionary<K, V, Hash, Eq>> {
    using Map = std::unordered_map<K, V, Hash, Eq>;

public:
    TIDictionary() = default;
    // The capacity is a starting number of buckets, not a limit on the entries.
    explicit TIDictionary(int capacity, Hash hash = Hash(), Eq eq = Eq())
        : _map(capacity > 0 ? capacity : 0, std::move(hash), std::move(eq)) {}
    // An independent copy; null gives an empty dictionary.
    explicit TIDictionary(const std::shared_ptr<const IReadOnlyDictionary<K, V>>& from) {
        // Matches only a dictionary with the same Hash and Eq types, whose map is copied together
        // with its hash and equality objects. Any other source is read pair by pair.
        if (auto* same = dynamic_cast<const TIDictionary*>(from.get()))
            _map = same->_map;
        else if (from)
            for (auto e = from->GetEnumerator(); e->MoveNext();) {
                auto pair = e->GetCurrent();
                // Setting rather than adding matters if the source tells apart keys that this Eq
                // treats as equal: the last one enumerated wins, where Add would raise.
                AddOrSetValue(pair.first, std::move(pair.second));
            }
    }

    std::shared_ptr<IEnumerator<std::pair<K, V>>> GetEnumerator() const override {
        // The map stores pairs with a const key; returning them from GetCurrent converts them to
        // std::pair<K, V>, which copies key and value.
        return Enumerate<std::pair<K, V>>(Internals::Identity{});
    }
    std::vector<std::pair<K, V>> ToArray() const override { return {_map.begin(), _map.end()}; }

    int GetCount() const override { return static_cast<int>(_map.size()); }
    V GetItem(const K& key) const override {
        auto it = _map.find(key);
        if (it == _map.end()) Internals::RaiseItemNotFound();
        return it->second;
    }
    std::shared_ptr<const IEnumerable<K>> GetKeysEnumerable() const override {
        // The explicit reference return type keeps the projection from making an extra copy of the
        // key; the one copy is made when the element is handed out.
        return View<K>([](const auto& p) -> const K& { return p.first; });
    }
    std::shared_ptr<const IEnumerable<V>> GetValuesEnumerable() const override {
        return View<V>([](const auto& p) -> const V& { return p.second; });
    }
    bool ContainsKey(const K& key) const override { return _map.find(key) != _map.end(); }
    // Scans the entries one by one, unlike the hashed lookup of ContainsKey. As in TIList, values
    // without == raise when this is called.
    bool ContainsValue(const V& value) const override {
        if constexpr (std::equality_comparable<V>) {
            for (const auto& p : _map)
                if (p.second == value) return true;
            return false;
        } else {
            Internals::RaiseNotComparable();
        }
    }
    bool TryGetValue(const K& key, V& value) const override {
        auto it = _map.find(key);
        if (it == _map.end()) {
            // A miss overwrites the caller's variable with a default value, so a default set there
            // beforehand is lost.
            value = V{};
            return false;
        }
        value = it->second;
        return true;
    }

    void Add(const K& key, V value) override {
        // try_emplace leaves an existing entry untouched, so the dictionary is unchanged when the
        // duplicate is reported.
        if (!_map.try_emplace(key, std::move(value)).second) Internals::RaiseDuplicateKey();
    }
    void AddOrSetValue(const K& key, V value) override { _map.insert_or_assign(key, std::move(value)); }
    void Clear() override { _map.clear(); }
    void Remove(const K& key) override { _map.erase(key); }

private:
    // A live view that keeps the dictionary alive; a dictionary that is not
    // held by a shared_ptr gives a snapshot instead of a view that could dangle.
    template <class X, class Proj>
    std::shared_ptr<const IEnumerable<X>> View(Proj proj) const {
        // The stored function captures the owning pointer, not an enumerator, so each walk begins
        // on the current contents: a key added after the view was obtained appears in the next
        // walk.
        if (auto self = this->weak_from_this().lock())
            return std::make_shared<TIEnumerable<X>>([self, proj] { return self->template Enumerate<X>(proj); });
        // In this branch the contents are fixed when the view is created; later changes to the
        // dictionary do not show.
        auto snapshot = std::make_shared<std::vector<X>>();
        for (const auto& p : _map) snapshot->push_back(proj(p));
        // The vector is shared between the view and its enumerators, so an enumerator stays valid
        // after the view is gone.
        return std::make_shared<TIEnumerable<X>>([snapshot] {
            return std::make_shared<Internals::TIRangeEnumerator<X, typename std::vector<X>::const_iterator, Internals::Identity>>(
                snapshot, snapshot->cbegin(), snapshot->cend(), Internals::Identity{});
        });
    }
    // The owner is null for a dictionary outside a shared_ptr, which must then outlive the
    // enumerator. Adding entries during a walk can rehash the map and invalidate the iterators
    // held here.
    template <class X, class Proj>
    std::shared_ptr<IEnumerator<X>> Enumerate(Proj proj) const {
        return std::make_shared<Internals::TIRangeEnumerator<X, typename Map::const_iterator, Proj>>(
            this->weak_from_this().lock(), _map.begin(), _map.end(), proj);
    }
    Map _map;
};

}  // namespace ZelXDK::Collections
