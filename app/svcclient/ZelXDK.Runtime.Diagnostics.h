/*
 * Supplies a list of pairs kept in one vector and the providers whose ids and values fill it. The
 * list searches linearly and allows duplicates, so lookups, counts and walks can see different
 * things for a repeated key. TIDiagnosticProvider is both the base class that holds the id and the
 * static entrance to the registry; its two subclasses differ in whether the value is fixed or
 * computed at each reading.
 */
#pragma once
// The process-wide registry of named diagnostic values (system, library,
// compiler) that error reports append to their details, and the pair list it
// hands them out in.
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/core/SysUtils.h"

namespace ZelXDK::Runtime::Diagnostics {

// Pairs in insertion order; equal keys allowed, the last one wins on lookups.
template <class K, class V>
class TIPairsList {
public:
    void Add(K key, V value) { _pairs.emplace_back(std::move(key), std::move(value)); }
    // Removes every pair of the key and appends the new one, so the key moves to the end: a=1,
    // b=2, a=3 with a set to 4 becomes b=2, a=4.
    void AddOrSetValue(K key, V value) {
        Remove(key);
        Add(std::move(key), std::move(value));
    }
    void Remove(const K& key) {
        std::erase_if(_pairs, [&](const auto& p) { return p.first == key; });
    }
    bool TryGetValue(const K& key, V& value) const {
        // Searching from the back is what makes the last pair win: a=1, a=3 gives 3.
        for (auto it = _pairs.rbegin(); it != _pairs.rend(); ++it)
            if (it->first == key) {
                value = it->second;
                return true;
            }
        // A failed lookup overwrites the caller's variable, so a default put there beforehand is
        // lost.
        value = V{};
        return false;
    }
    V GetItem(const K& key) const {
        V v;
        if (!TryGetValue(key, v)) throw zel::SysUtils::EListError("Nessun elemento trovato per la chiave specificata.");
        return v;
    }
    bool ContainsKey(const K& key) const {
        V v;
        return TryGetValue(key, v);
    }
    // Looks at every pair, even those a later one hides: with a=1, a=3 it finds 1, although
    // looking up a gives 3.
    bool ContainsValue(const V& value) const {
        for (const auto& p : _pairs)
            if (p.second == value) return true;
        return false;
    }
    // Each key once, in the order it first appears.
    std::vector<K> Keys() const {
        std::vector<K> keys;
        for (const auto& p : _pairs)
            if (std::find(keys.begin(), keys.end(), p.first) == keys.end()) keys.push_back(p.first);
        return keys;
    }
    // One value for each key, in the order of Keys and with the last value winning: a=1, b=2, a=3
    // gives 3, 2.
    std::vector<V> Values() const {
        std::vector<V> vals;
        for (const auto& k : Keys()) vals.push_back(GetItem(k));
        return vals;
    }
    // Counts pairs, not different keys, so it can be larger than the size of Keys.
    std::size_t Count() const { return _pairs.size(); }
    void Clear() { _pairs.clear(); }
    auto begin() const { return _pairs.begin(); }
    auto end() const { return _pairs.end(); }

private:
    std::vector<std::pair<K, V>> _pairs;
};
using TDiagPairs = TIPairsList<std::string, std::string>;

class IDiagnosticProvider {
public:
    virtual ~IDiagnosticProvider() = default;
    virtual std::string GetValue() const = 0;
    virtual std::string GetId() const = 0;
    // "id: value"
    virtual std::string ToString() const { return GetId() + ": " + GetValue(); }
};

class TIDiagnosticProvider : public IDiagnosticProvider {
public:
    // An empty id becomes the provider's class name.
    explicit TIDiagnosticProvider(std::string id, std::string className) : _id(id.empty() ? className : id) {}
    std::string GetId() const override { return _id; }

    static void Register(std::shared_ptr<IDiagnosticProvider> provider);
    static void Register(const std::string& id, std::function<std::string()> dynValue);
    static void Register(const std::string& id, const std::string& value);
    // Every provider's pair, in registration order; each value read now.
    static TDiagPairs CollectAll();

private:
    std::string _id;
};

// Calls its function anew at each reading, so a report shows the state of that moment. An empty
// function gives an empty value instead of std::bad_function_call. CollectAll calls it under the
// registry's lock.
class TIDynDiagnosticProvider final : public TIDiagnosticProvider {
public:
    TIDynDiagnosticProvider(std::string id, std::function<std::string()> dynValue)
        : TIDiagnosticProvider(std::move(id), "TIDynDiagnosticProvider"), _dynValue(std::move(dynValue)) {}
    std::string GetValue() const override { return _dynValue ? _dynValue() : std::string(); }

private:
    std::function<std::string()> _dynValue;
};

class TIStaticDiagnosticProvider final : public TIDiagnosticProvider {
public:
    TIStaticDiagnosticProvider(std::string id, std::string value)
        : TIDiagnosticProvider(std::move(id), "TIStaticDiagnosticProvider"), _value(std::move(value)) {}
    std::string GetValue() const override { return _value; }

private:
    std::string _value;
};

}  // namespace ZelXDK::Runtime::Diagnostics
