#pragma once
// Records by which lists and dictionaries cross the bridge library's C
// boundary. Their field order is binding; widths and offsets are those of the
// 64-bit platform (checked below). A record's pointers stay valid as long as a
// reference to its context is held.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "libs/svcframework/core/Zel.Core.Impl.h"

namespace Zel::Core::Interop {

// Reference-counted owner of the arrays, texts and buffers a record points to.
class IZelInteropContext {
public:
    virtual void AddRef() noexcept = 0;
    virtual void Release() noexcept = 0;

protected:
    ~IZelInteropContext() = default;
};

// The reference count of every context; the last release deletes it.
class TIZelInteropRefCounted : public IZelInteropContext {
public:
    void AddRef() noexcept final { _refs.fetch_add(1, std::memory_order_relaxed); }
    void Release() noexcept final {
        if (_refs.fetch_sub(1, std::memory_order_acq_rel) == 1) delete this;
    }

protected:
    TIZelInteropRefCounted() = default;
    virtual ~TIZelInteropRefCounted() = default;

private:
    std::atomic<std::uint32_t> _refs{1};
};

class TIZelInteropContext final : public TIZelInteropRefCounted {
public:
    // Starts with one reference, owned by the caller.
    static TIZelInteropContext* Create() { return new TIZelInteropContext(); }
    // Objects kept alive for as long as the context lives.
    void Keep(std::shared_ptr<void> object) { _kept.push_back(std::move(object)); }

private:
    TIZelInteropContext() = default;
    std::vector<std::shared_ptr<void>> _kept;
};

// A context holding what its record points to in place: one allocation, where
// a kept object costs its own, its control block's and the list's.
template <class T>
class TIZelInteropValueContext final : public TIZelInteropRefCounted {
public:
    // Starts with one reference, owned by the caller.
    template <class... A>
    static TIZelInteropValueContext* Create(A&&... args) {
        return new TIZelInteropValueContext(std::forward<A>(args)...);
    }
    T Value;

private:
    template <class... A>
    explicit TIZelInteropValueContext(A&&... args) : Value(std::forward<A>(args)...) {}
};

template <class T>
struct TRZelListInterop {
    IZelInteropContext* _ctx;
    const T* ArrayPtr;  // null when there are no elements
    std::uint32_t ArrayCount;
};

template <class K, class V>
struct TRZelDictInterop {
    IZelInteropContext* _ctx;
    const K* KeysArrayPtr;
    const V* ValsArrayPtr;
    std::uint32_t ArrayCount;

    // Calls proc(key i, value i) in array order; returns ArrayCount.
    template <class F>
    std::uint32_t EnumeratePairs(F&& proc) const {
        for (std::uint32_t i = 0; i < ArrayCount; ++i) proc(KeysArrayPtr[i], ValsArrayPtr[i]);
        return ArrayCount;
    }
};

static_assert(sizeof(void*) == 8, "interop records are laid out for the 64-bit platform");
static_assert(offsetof(TRZelListInterop<int>, _ctx) == 0);
static_assert(offsetof(TRZelListInterop<int>, ArrayPtr) == 8);
static_assert(offsetof(TRZelListInterop<int>, ArrayCount) == 16);
static_assert(sizeof(TRZelListInterop<int>) == 24);
using TRZelDictInteropProbe = TRZelDictInterop<int, int>;
static_assert(offsetof(TRZelDictInteropProbe, _ctx) == 0);
static_assert(offsetof(TRZelDictInteropProbe, KeysArrayPtr) == 8);
static_assert(offsetof(TRZelDictInteropProbe, ValsArrayPtr) == 16);
static_assert(offsetof(TRZelDictInteropProbe, ArrayCount) == 24);
static_assert(sizeof(TRZelDictInteropProbe) == 32);

// Owns one reference to a record's context for a scope; move-only.
template <class Rec>
class TRZelInteropOwned {
public:
    explicit TRZelInteropOwned(Rec rec) : _rec(rec) {}
    TRZelInteropOwned(TRZelInteropOwned&& o) noexcept : _rec(o._rec) { o._rec._ctx = nullptr; }
    TRZelInteropOwned& operator=(TRZelInteropOwned&&) = delete;
    TRZelInteropOwned(const TRZelInteropOwned&) = delete;
    ~TRZelInteropOwned() {
        if (_rec._ctx) _rec._ctx->Release();
    }
    const Rec& Get() const noexcept { return _rec; }

private:
    Rec _rec;
};

// A record over a copy of the list's elements.
template <class T>
TRZelInteropOwned<TRZelListInterop<T>> MarshalList(const IZelListRO<T>& list) {
    auto array = std::make_shared<std::vector<T>>(list.ToArray());
    auto* ctx = TIZelInteropContext::Create();
    ctx->Keep(array);
    return TRZelInteropOwned<TRZelListInterop<T>>(TRZelListInterop<T>{
        ctx, array->empty() ? nullptr : array->data(), static_cast<std::uint32_t>(array->size())});
}

template <class T>
std::shared_ptr<IZelList<T>> UnmarshalList(const TRZelListInterop<T>& rec) {
    auto list = Impl::TIZelList<T>::Create();
    for (std::uint32_t i = 0; i < rec.ArrayCount; ++i) list->Add(rec.ArrayPtr[i]);
    return list;
}

// A repeated key fails as Add does.
template <class K, class V>
std::shared_ptr<IZelDict<K, V>> UnmarshalDict(const TRZelDictInterop<K, V>& rec) {
    auto dict = Impl::TIZelDict<K, V>::Create();
    rec.EnumeratePairs([&](const K& k, const V& v) { dict->Add(k, v); });
    return dict;
}

// Pairs of foreign types, converted value first, then key.
template <class K, class V, class FK, class FV>
std::shared_ptr<IZelDict<K, V>> UnmarshalDict(const TRZelDictInterop<FK, FV>& rec, const CZelFunc<FK, K>& keyConv,
                                              const CZelFunc<FV, V>& valConv) {
    auto dict = Impl::TIZelDict<K, V>::Create();
    rec.EnumeratePairs([&](const FK& k, const FV& v) {
        V value = valConv(v);
        K key = keyConv(k);
        dict->Add(std::move(key), std::move(value));
    });
    return dict;
}

}  // namespace Zel::Core::Interop
