#pragma once
// Foundation exceptions: the aggregate, the exception with a public message,
// the shared exception handle TRException and the standard text of an
// exception with its causes.
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "libs/foundation/core/ZelXDK.Collections.h"
#include "libs/foundation/core/ZelXDK.Exceptions.Internals.h"

namespace ZelXDK::Exceptions {

using Internals::EZelException;

// An exception that supplies its own complete text; ExceptionToString returns
// it unchanged.
class IZelSerializableException {
public:
    virtual ~IZelSerializableException() = default;
    virtual std::string ToString() const = 0;
};

// An exception with a message meant for the end user (nullopt: none).
class IPublicException {
public:
    virtual ~IPublicException() = default;
    virtual std::optional<std::string> GetPublicMessage() const = 0;
};

// An exception object held by value with shared ownership; copies share it and
// may travel between threads. Empty when default-constructed.
class TRException {
public:
    TRException() = default;
    // Takes an exception that was thrown (std::current_exception()) or made
    // with std::make_exception_ptr.
    TRException(std::exception_ptr ex);  // NOLINT: implicit like the record it stands for

    // Holds a copy of the exception object. Pass the most derived type, not a
    // base reference, or the copy is sliced.
    template <class E>
        requires std::is_base_of_v<std::exception, std::decay_t<E>>
    static TRException Create(E&& ex) {
        return TRException(std::make_exception_ptr(std::forward<E>(ex)));
    }
    // The exception currently being handled (empty outside a handler).
    static TRException Current() { return TRException(std::current_exception()); }

    bool IsAssigned() const noexcept { return static_cast<bool>(_ptr); }
    const std::exception_ptr& Ptr() const noexcept { return _ptr; }
    // The pointer itself: ownership is always shared, the object lives while
    // any pointer to it does.
    std::exception_ptr DisOwn() const noexcept { return _ptr; }
    // Rethrows the held exception; does nothing when empty.
    void TryRaise() const;

    // The held object when it is a std::exception (foundation and platform
    // exceptions all are), else nullptr. Valid while a copy of the handle lives.
    const std::exception* Object() const noexcept { return _obj; }
    template <class T>
    const T* As() const noexcept { return dynamic_cast<const T*>(_obj); }
    template <class T>
    bool Is() const noexcept { return As<T>() != nullptr; }
    // Class name of the held exception ("" when empty).
    std::string ClassName() const;

    // ExceptionToString of the object (with causes when recurse), or
    // "(Eccezione non assegnata)" when empty.
    std::string ToString(bool recurse = true) const;

private:
    std::exception_ptr _ptr;
    const std::exception* _obj = nullptr;
};

// Several exceptions raised as one. Never changed after construction.
class EAggregate : public EZelException {
public:
    // An empty list raises EArgumentException
    // "Non è possibile aggregare un insieme vuoto di eccezioni.".
    explicit EAggregate(std::vector<TRException> inner);
    EAggregate(const std::vector<TRException>& inner, TRException more);
    // A copy of a foundation list (null counts as empty), optionally plus one more.
    explicit EAggregate(const std::shared_ptr<const Collections::IReadOnlyList<TRException>>& inner);
    EAggregate(const std::shared_ptr<const Collections::IReadOnlyList<TRException>>& inner, TRException more);
    // The list of `other` (none when null) plus `more`.
    EAggregate(const EAggregate* other, TRException more);
    explicit EAggregate(TRException one);

    const std::vector<TRException>& Inner() const noexcept { return *_inner; }

    // Leaves (nested aggregates opened depth first, empty records skipped):
    // Flatten gives a new aggregate of the leaves, or an empty record when
    // there is none.
    TRException Flatten() const;
    // Like Flatten, but a single leaf is returned as it is.
    TRException Simplify() const;

private:
    void CollectLeaves(std::vector<TRException>& out) const;
    std::shared_ptr<const std::vector<TRException>> _inner;
};

// An exception with a technical message and an optional end-user message.
class EZelPublicException : public EZelException, public IPublicException {
public:
    EZelPublicException(std::optional<std::string> publicMessage, std::string message,
                        std::exception_ptr inner = nullptr);
    // The public message is also the technical one.
    explicit EZelPublicException(std::string publicMessage, std::exception_ptr inner = nullptr);

    // Technical message from techFormat, public message from publicFormat
    // (null stays null) with the same arguments.
    static EZelPublicException CreateFmt(std::optional<std::string_view> publicFormat, std::string_view techFormat,
                                         std::initializer_list<zel::FormatArg> args, std::exception_ptr inner = nullptr);
    // The public format serves as both.
    static EZelPublicException CreateFmt(std::string_view publicFormat, std::initializer_list<zel::FormatArg> args,
                                         std::exception_ptr inner = nullptr) {
        return CreateFmt(std::optional<std::string_view>(publicFormat), publicFormat, args, std::move(inner));
    }

    std::optional<std::string> GetPublicMessage() const override { return _pubMessage; }
    EZelPublicException& SetPublicMessage(std::optional<std::string> value) {
        _pubMessage = std::move(value);
        return *this;
    }
    EZelPublicException& SetPublicMessage(std::optional<std::string_view> publicFormat,
                                          std::initializer_list<zel::FormatArg> args) {
        _pubMessage = publicFormat ? std::optional<std::string>(zel::Format(*publicFormat, args)) : std::nullopt;
        return *this;
    }

private:
    std::optional<std::string> _pubMessage;
};

// The foundation's silent abort: cancelled, not failed.
class EZelAbort : public SysUtils::EAbort {
public:
    using SysUtils::EAbort::EAbort;
};

// Standard text of an exception: "[Class] message" (platform and other
// exceptions show "Namespace\Class"), the stack trace when there is one, and
// with causes each cause after "-> Causata da: ", indented three blanks a level.
std::string ExceptionToString(const std::exception& ex, bool withCauses = true);
std::string ExceptionToString(const std::exception_ptr& ex, bool withCauses = true);

// The abort test, reachable from here too.
using SysUtils::IsAbort;

}  // namespace ZelXDK::Exceptions
