/*
 * Layers named accessors and a shared-pointer boxed form over std::optional, so whether a value is
 * present is recorded only in the base class. Values enter through the optional, pointer and boxed
 * constructors, each mapping its own empty form to an empty container. They leave through
 * GetValue, which throws when empty, or through the fallback readers, which substitute a value.
 * Box and the boxed constructor convert between the two forms by copying the value.
 */
#pragma once
// Nullable<T>: an optional plain value (a std::optional with the operations and
// messages the foundation code expects), and its boxed immutable form INullable<T>.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>

#include "libs/foundation/core/ZelXDK.SysUtils.h"

namespace ZelXDK::Patterns::Nullable {

template <class T>
class INullable {
public:
    virtual ~INullable() = default;
    virtual T GetValue() const = 0;
};

template <class T>
class TINullableBase final : public INullable<T> {
public:
    explicit TINullableBase(T value) : _value(std::move(value)) {}
    T GetValue() const override { return _value; }

private:
    // Const because several owners may share one box; GetValue returns copies, so no holder can
    // change what another reads.
    const T _value;
};

using TINullableString = TINullableBase<std::string>;

// Partial specialisation answers true for these two library templates, which the standard type
// traits cannot single out; the asserts in Nullable use the result.
template <class T> struct IsSharedPtr : std::false_type {};
template <class T> struct IsSharedPtr<std::shared_ptr<T>> : std::true_type {};
template <class T> struct IsStdFunction : std::false_type {};
template <class R, class... A> struct IsStdFunction<std::function<R(A...)>> : std::true_type {};

template <class T>
class Nullable : public std::optional<T> {
    static_assert(!std::is_abstract_v<T> && !IsSharedPtr<T>::value, "Nullable<> non va usato con interfacce");
    static_assert(!std::is_polymorphic_v<T>, "Nullable<> non va usato con classi");
    static_assert(!std::is_member_pointer_v<T>, "Nullable<> non va usato con metodi");
    static_assert(!std::is_function_v<T> && !IsStdFunction<T>::value, "Nullable<> non va usato con procedure");
    static_assert(!std::is_array_v<T>, "Nullable<> non va usato con array");
    static_assert(!std::is_pointer_v<T>, "Nullable<> non va usato con puntatori");

public:
    using std::optional<T>::optional;
    Nullable() = default;
    Nullable(const std::optional<T>& value) : std::optional<T>(value) {}  // NOLINT
    // A null pointer gives Null, any other the pointed value.
    Nullable(const T* value) : std::optional<T>(value ? std::optional<T>(*value) : std::nullopt) {}  // NOLINT
    // A null interface gives Null.
    Nullable(const std::shared_ptr<INullable<T>>& boxed)  // NOLINT
        : std::optional<T>(boxed ? std::optional<T>(boxed->GetValue()) : std::nullopt) {}

    static Nullable Create(T value) { return Nullable(std::move(value)); }
    static Nullable Null() { return Nullable(); }

    bool HasValue() const noexcept { return this->has_value(); }
    // Overwrites out even when empty: an empty Nullable<int> sets it to 0 and returns false, so a
    // default placed in out beforehand is lost.
    bool TryGetValue(T& out) const {
        out = GetValueOrDefault();
        return HasValue();
    }
    T GetValueOrDefault() const { return this->value_or(T{}); }
    T GetValueOrDefault(T fallback) const { return HasValue() ? **this : std::move(fallback); }
    // Empty raises EInvalidContainer naming T.
    const T& GetValue() const {
        // The returned reference points into this container and is valid only while the container
        // lives and keeps its value.
        if (!HasValue())
            throw SysUtils::EInvalidContainer("GetValue richiamato su contenitore Nullable<" +
                                              SysUtils::TypeName<T>() + "> non assegnato.");
        return **this;
    }
    explicit operator T() const { return GetValue(); }
    // Null exactly when empty.
    const T* AsPointer() const noexcept { return HasValue() ? &**this : nullptr; }
    // A new boxed value, or null when empty.
    std::shared_ptr<INullable<T>> Box() const {
        return HasValue() ? std::make_shared<TINullableBase<T>>(**this) : nullptr;
    }

    friend T operator||(const Nullable& n, const T& fallback) { return n.GetValueOrDefault(fallback); }
    // Accepts exactly a Nullable on the right, so a plain T takes the overload above and yields a
    // T. In a || b || 5 with Nullable<int> operands, the first step stays nullable and the last
    // gives an int.
    template <class N>
        requires std::is_same_v<N, Nullable>
    friend Nullable operator||(const Nullable& n, const N& fallback) {
        return n.HasValue() ? n : fallback;
    }
};

}  // namespace ZelXDK::Patterns::Nullable
