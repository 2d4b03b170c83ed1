#pragma once
// The bottom layer of the service framework: its exception tree (rooted at
// Zel::Core::EZelException, unrelated to the foundation library's root), the
// interfaces of its locks, collections, events and owner wrapper, the callable
// types, the handle of work on its own thread and a few text helpers.
//
// Interfaces are abstract classes held by std::shared_ptr; the TI classes of
// Zel.Core.Impl.h implement them.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <optional>
#include <span>
#include <stop_token>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "libs/svcframework/core/Zel.SysUtils.h"
#include "platform/core/DateTime.h"
#include "platform/core/Format.h"

namespace Zel::Core {

// ---- Callable types ---------------------------------------------------------

template <class... A>
using CZelProc = std::function<void(A...)>;

namespace Detail {
template <class Tuple, class Idx>
struct FuncOf;
template <class Tuple, std::size_t... I>
struct FuncOf<Tuple, std::index_sequence<I...>> {
    using type = std::function<std::tuple_element_t<sizeof...(I), Tuple>(std::tuple_element_t<I, Tuple>...)>;
};
template <class Tuple, class Idx>
struct ProcLastByRef;
template <class Tuple, std::size_t... I>
struct ProcLastByRef<Tuple, std::index_sequence<I...>> {
    using type = std::function<void(std::tuple_element_t<I, Tuple>..., std::tuple_element_t<sizeof...(I), Tuple>&)>;
};
}  // namespace Detail

// Argument types first, the result type last: CZelFunc<int, std::string> takes an int.
template <class... T>
using CZelFunc = typename Detail::FuncOf<std::tuple<T...>, std::make_index_sequence<sizeof...(T) - 1>>::type;
// The last argument by reference, so the callee can replace it.
template <class... T>
using CZelProcV1 = typename Detail::ProcLastByRef<std::tuple<T...>, std::make_index_sequence<sizeof...(T) - 1>>::type;
// The last two arguments by reference.
template <class A, class B, class C, class D>
using CZelProcV2 = std::function<void(A, B, C&, D&)>;

// ---- Base classes -----------------------------------------------------------

// Common ancestor of every framework implementation class.
class TIZelBase {
public:
    virtual ~TIZelBase() = default;
};

// A class that can be made without arguments from its type alone.
class TIZelCtorlessBase : public TIZelBase {};

// ---- Exceptions -------------------------------------------------------------

class EZelException : public SysUtils::Exception {
public:
    // The message is taken as it is. The inner exception is usually
    // std::current_exception(): the pointer keeps the caught object alive.
    explicit EZelException(std::string message, std::exception_ptr inner = nullptr)
        : SysUtils::Exception(std::move(message), std::move(inner)) {}
    EZelException(std::string_view format, std::initializer_list<zel::FormatArg> args, std::exception_ptr inner = nullptr)
        : EZelException(zel::Format(format, args), std::move(inner)) {}

    void SetInnerException(std::exception_ptr inner) noexcept { SetInner(std::move(inner)); }
    // "[ Class ] message", then "\r\n\r\nCausata da: " and the inner chain.
    std::string ToString() const override;
};

class EZelArgumentException : public EZelException {
public:
    // "Argomento \"name\": reason"
    EZelArgumentException(std::string_view argName, std::string_view reason, std::exception_ptr inner = nullptr);
    static EZelArgumentException CreateBecauseNull(std::string_view argName) {
        return EZelArgumentException(argName, "Previsto valore non nullo");
    }
};

class EZelTimeoutException : public EZelException {
public:
    using EZelException::EZelException;
};

template <class T>
class IZelListRO;

// Several collected exceptions raised as one.
class EZelAggregatedException : public EZelException {
public:
    explicit EZelAggregatedException(std::shared_ptr<const IZelListRO<std::exception_ptr>> inner);

    // A new list of the collected exceptions, in order.
    std::shared_ptr<const IZelListRO<std::exception_ptr>> GetInnerExceptions() const;
    // The EZelException text, "\n", then "#n <description>\n" for each.
    std::string ToString() const override;

    // No exception: returns. One: rethrows that very object. Several: raises
    // an EZelAggregatedException over them. Empty pointers are skipped.
    static void RaiseIfAny(std::span<const std::exception_ptr> exceptions);
    static void RaiseIfAny(std::initializer_list<std::exception_ptr> exceptions) {
        RaiseIfAny(std::span<const std::exception_ptr>(exceptions.begin(), exceptions.size()));
    }

private:
    std::shared_ptr<const IZelListRO<std::exception_ptr>> _inner;
};

// Raised by a handler to stop an event's dispatch: cancelled, not failed.
class EZelAbort : public SysUtils::EAbort {
public:
    EZelAbort() : SysUtils::EAbort("Pervenuta richiesta di annullamento") {}
};

// Holder of class-level operations only: making an instance always fails.
template <class Self>
class TTZelStaticBase {
protected:
    TTZelStaticBase() {
        throw EZelException("Tentativo di istanziamento della classe statica \"%s\"",
                            {SysUtils::TypeQualifiedName(typeid(Self))});
    }
};

// ---- Synchronisation --------------------------------------------------------

// Re-entrant for the thread that holds it.
class IZelCriticalSection {
public:
    virtual ~IZelCriticalSection() = default;
    virtual void Acquire() = 0;
    virtual void Release() = 0;
    virtual bool TryEnter() = 0;
};

// Holds a critical section for a scope.
class TRZelLock {
public:
    explicit TRZelLock(IZelCriticalSection& cs) : _cs(cs) { _cs.Acquire(); }
    explicit TRZelLock(const std::shared_ptr<IZelCriticalSection>& cs) : TRZelLock(*cs) {}
    ~TRZelLock() { _cs.Release(); }
    TRZelLock(const TRZelLock&) = delete;
    TRZelLock& operator=(const TRZelLock&) = delete;

private:
    IZelCriticalSection& _cs;
};

class IZelSemaphore {
public:
    virtual ~IZelSemaphore() = default;
    virtual void P() = 0;
    // True when a count was taken within the span.
    virtual bool P(std::chrono::milliseconds timeout) = 0;
    virtual void V(std::uint16_t count) = 0;
};

// Runs its callback once, when the last reference goes.
class IZelDestructInterceptor {
public:
    virtual ~IZelDestructInterceptor() = default;
};

// ---- Owner wrapper ----------------------------------------------------------

// A shared handle to a plain object that frees it, when its ownership flag is
// set, as the last reference goes.
template <class T>
class IZelRC {
public:
    virtual ~IZelRC() = default;
    virtual T* GetInstance() const = 0;
    virtual bool GetOwnership() const = 0;
    virtual void SetOwnership(bool value) = 0;
};

// ---- Events -----------------------------------------------------------------

// Type-free face of an event: enough to drop a subscription by its id.
class IZelEventBase {
public:
    virtual ~IZelEventBase() = default;
    // An id that is not subscribed is ignored.
    virtual void Unsubscribe(std::uint32_t id) = 0;
};

// A multicast event of handlers of type T (one of the CZelProc types).
template <class T>
class IZelEvent : public IZelEventBase {
public:
    // Ids start at 1 and are never reused.
    virtual std::uint32_t Subscribe(T handler) = 0;
    // Calls the ignitor with every handler in order of subscription; an
    // EZelAbort stops the dispatch and gives false, other exceptions propagate.
    virtual bool Fire(const CZelProc<const T&>& ignitor) = 0;
};

// ---- Lists and dictionaries -------------------------------------------------

template <class T>
class IZelListRO {
public:
    virtual ~IZelListRO() = default;
    virtual std::size_t Count() const = 0;
    // EListError for an index out of range.
    virtual const T& Get(std::size_t index) const = 0;
    virtual std::vector<T> ToArray() const = 0;

    const T& operator[](std::size_t index) const { return Get(index); }
    bool IsEmpty() const { return Count() == 0; }
    std::ptrdiff_t IndexOf(const T& value) const {
        for (std::size_t i = 0, n = Count(); i < n; ++i)
            if (Get(i) == value) return static_cast<std::ptrdiff_t>(i);
        return -1;
    }
    bool Contains(const T& value) const { return IndexOf(value) >= 0; }

    class const_iterator {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = T;
        using difference_type = std::ptrdiff_t;
        using pointer = const T*;
        using reference = const T&;
        const_iterator() = default;
        const_iterator(const IZelListRO* list, std::size_t i) : _list(list), _i(i) {}
        const T& operator*() const { return _list->Get(_i); }
        const T* operator->() const { return &_list->Get(_i); }
        const_iterator& operator++() {
            ++_i;
            return *this;
        }
        const_iterator operator++(int) {
            auto old = *this;
            ++_i;
            return old;
        }
        bool operator==(const const_iterator& o) const { return _i == o._i; }

    private:
        const IZelListRO* _list = nullptr;
        std::size_t _i = 0;
    };
    const_iterator begin() const { return const_iterator(this, 0); }
    const_iterator end() const { return const_iterator(this, Count()); }
};

template <class T>
class IZelList : public IZelListRO<T> {
public:
    using EventType = IZelEvent<CZelProc<T>>;

    virtual std::size_t Add(T value) = 0;
    virtual void Insert(std::size_t index, T value) = 0;
    virtual void Set(std::size_t index, T value) = 0;
    virtual void Delete(std::size_t index) = 0;
    virtual void Clear() = 0;
    virtual void Exchange(std::size_t a, std::size_t b) = 0;
    virtual void Move(std::size_t from, std::size_t to) = 0;
    virtual void Sort(const std::function<bool(const T&, const T&)>& less) = 0;

    virtual std::shared_ptr<EventType> GetOnAttach() const = 0;
    virtual void SetOnAttach(std::shared_ptr<EventType> value) = 0;
    virtual std::shared_ptr<EventType> GetOnDetach() const = 0;
    virtual void SetOnDetach(std::shared_ptr<EventType> value) = 0;
    // The same object through its read-only interface.
    virtual std::shared_ptr<IZelListRO<T>> AsReadOnly() = 0;

    void AddRange(const std::vector<T>& values) {
        for (const auto& v : values) Add(v);
    }
    // Removes the first equal element; its former index, or -1.
    std::ptrdiff_t Remove(const T& value) {
        auto i = this->IndexOf(value);
        if (i >= 0) Delete(static_cast<std::size_t>(i));
        return i;
    }
};

// Dictionaries keep their pairs in insertion order.
template <class K, class V>
class IZelDictRO {
public:
    virtual ~IZelDictRO() = default;
    virtual std::size_t Count() const = 0;
    virtual bool ContainsKey(const K& key) const = 0;
    virtual bool TryGetValue(const K& key, V& value) const = 0;
    // EListError "Elemento non trovato" for a missing key.
    virtual const V& Get(const K& key) const = 0;
    virtual const std::pair<K, V>& PairAt(std::size_t index) const = 0;

    V GetValueOrDefault(const K& key, V def = V()) const {
        V v;
        return TryGetValue(key, v) ? v : def;
    }
    std::vector<K> Keys() const {
        std::vector<K> out;
        for (std::size_t i = 0, n = Count(); i < n; ++i) out.push_back(PairAt(i).first);
        return out;
    }
    std::vector<V> Values() const {
        std::vector<V> out;
        for (std::size_t i = 0, n = Count(); i < n; ++i) out.push_back(PairAt(i).second);
        return out;
    }
    std::vector<std::pair<K, V>> ToArray() const {
        std::vector<std::pair<K, V>> out;
        for (std::size_t i = 0, n = Count(); i < n; ++i) out.push_back(PairAt(i));
        return out;
    }
};

template <class K, class V>
class IZelDict : public IZelDictRO<K, V> {
public:
    using KeyEvent = IZelEvent<CZelProc<K>>;
    using ValEvent = IZelEvent<CZelProc<V>>;

    // EListError "Duplicati non ammessi" when the key is there.
    virtual void Add(K key, V value) = 0;
    // EListError "Elemento non trovato" when the key is missing.
    virtual void SetItem(const K& key, V value) = 0;
    virtual void AddOrSetValue(K key, V value) = 0;
    // A missing key is ignored.
    virtual void Remove(const K& key) = 0;
    // Removes the pair and gives its value (nullopt when missing).
    virtual std::optional<V> Extract(const K& key) = 0;
    virtual void Clear() = 0;

    virtual std::shared_ptr<KeyEvent> GetOnKeyAttach() const = 0;
    virtual void SetOnKeyAttach(std::shared_ptr<KeyEvent> value) = 0;
    virtual std::shared_ptr<KeyEvent> GetOnKeyDetach() const = 0;
    virtual void SetOnKeyDetach(std::shared_ptr<KeyEvent> value) = 0;
    virtual std::shared_ptr<ValEvent> GetOnValAttach() const = 0;
    virtual void SetOnValAttach(std::shared_ptr<ValEvent> value) = 0;
    virtual std::shared_ptr<ValEvent> GetOnValDetach() const = 0;
    virtual void SetOnValDetach(std::shared_ptr<ValEvent> value) = 0;
    virtual std::shared_ptr<IZelDictRO<K, V>> AsReadOnly() = 0;
};

// ---- Work on its own thread -------------------------------------------------

// Handle of work running on a detached thread that signals a semaphore when
// it ends. The work receives a stop token: a timed-out wait asks it to stop.
class TRZelAsync {
public:
    TRZelAsync() = default;
    TRZelAsync(std::shared_ptr<IZelSemaphore> sem, std::stop_source stop) : _sem(std::move(sem)), _stop(std::move(stop)) {}
    // Starts the work on a new detached thread. An exception that ends the
    // work is kept and raised again by the waits, so a failure never passes
    // for a completion.
    static TRZelAsync Run(std::function<void(std::stop_token)> work);

    // Without limit; later waits pass too.
    void Wait() const;
    // Consumes the signal; on time-out asks the work to stop and raises
    // EZelTimeoutException "Timeout raggiunto durante l'attesa del
    // completamento dell'operazione.".
    void Wait(std::chrono::milliseconds timeout) const;

private:
    void RaiseFailure() const;
    std::shared_ptr<IZelSemaphore> _sem;
    std::stop_source _stop;
    std::shared_ptr<std::exception_ptr> _failure;
};

struct TRZelBlob {
    std::vector<std::uint8_t> Data;
};

// ---- Helpers ----------------------------------------------------------------

// "[ Class ] message" for framework exceptions (with their chain); for other
// exceptions "[ $Class ] text", with the deep flag followed by the inner chain.
std::string DescribeException(const std::exception& ex, bool deep);
std::string DescribeException(const std::exception_ptr& ex, bool deep);

// "yyyy<d>mm<d>dd<dt>hh<t>nn<t>ss"
std::string DateTimeToSeparatedText(zel::TDateTime dt, char dateSep, char timeSep, char dateTimeSep);

// Two lower-case hexadecimal digits per byte, high nibble first.
std::string BytesToHex(std::span<const std::uint8_t> bytes);

}  // namespace Zel::Core
