#pragma once
// Type descriptions for the JSON serializer: a hand-written registry in place
// of run-time type information. Every type that crosses the serializer is
// described once, by a function `DescribeJsonType(TJsonDescriber<T>&)` found
// next to the type (argument-dependent lookup); the description names its
// members, their visibility and order, its base type and, for classes, how a
// blank instance is made. It is the single source of member names, and only a
// described class with a factory can be created from a peer's input.
//
// Storage: a record is held by value; a class or interface value is held as
// std::shared_ptr<T> (an empty pointer is JSON null); a dynamic array is
// std::vector<T>, a static one std::array<T, N>; a nullable holder is
// std::optional<T> or Nullable<T>; an enumeration is an enum (ordinals 0..n-1).
//
//   void DescribeJsonType(TJsonDescriber<TRPacket>& d) {
//       d.Name("TRPacket", "ZelXDK.SeTC").Field("Id", &TRPacket::Id).Field("_data", &TRPacket::_data, TEVisibility::Private);
//   }
//   void DescribeJsonType(TJsonDescriber<TIThing>& d) {   // held as std::shared_ptr<TIThing>
//       d.Name("TIThing", "Unit").Base<TIBase>().Implements<IThing>().Property("Name", &TIThing::GetName, &TIThing::SetName);
//   }
//
// A description only names other types (their descriptions are made when first
// needed); it must not call TypeOf or JsonRegister itself.
#include <any>
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeindex>
#include <typeinfo>
#include <vector>

#include "libs/foundation/core/ZelXDK.Patterns.Nullable.h"
#include "libs/foundation/core/ZelXDK.Text.h"
#include "libs/foundation/text/ZelXDK.Guid.h"
#include "libs/foundation/text/ZelXDK.Text.Json.h"
#include "platform/core/DateTime.h"

namespace ZelXDK::Text::Json::Serialization {

enum class TETypeKind : std::uint8_t {
    Boolean,
    Integer,
    Float,
    DateTime,
    UtcDateTime,
    Guid,
    String,
    Enumeration,
    StaticArray,
    DynArray,
    Record,
    Class,
    Interface,
    Nullable,
    Other,  // characters, pointers, sets...: no converter accepts them
};

enum class TEVisibility : std::uint8_t { Private = 0, Protected = 1, Public = 2, Published = 3 };
enum class TEMemberKind : std::uint8_t { Field, Property };

struct TTypeInfo;
using TTypeFn = const TTypeInfo* (*)();

struct TMemberInfo {
    std::string Name;  // as declared
    TEMemberKind Kind = TEMemberKind::Field;
    TEVisibility Visibility = TEVisibility::Public;
    TTypeFn TypeFn = nullptr;
    bool CanRead = true;
    bool CanWrite = true;
    // Names under the two built-in policies, worked out once.
    std::string PascalName, CamelName;

    const TTypeInfo& Type() const { return *TypeFn(); }

    // Field: its storage inside an instance of the declaring type.
    std::function<void*(void* instance)> Address;
    // Property: the getter hands a value to `use`; the setter gets a fresh
    // value filled by `fill`.
    using Use = void (*)(void* ctx, const void* value);
    using Fill = void (*)(void* ctx, void* value);
    std::function<void(const void* instance, Use use, void* ctx)> Get;
    std::function<void(void* instance, Fill fill, void* ctx)> Set;
};

// An implemented interface of a class: stores a class holder into an interface holder.
struct TImplementedInterface {
    TTypeFn Interface;
    void (*Assign)(void* interfaceHolder, const void* classHolder);
};

// The description of one type.
struct TTypeInfo {
    TETypeKind Kind = TETypeKind::Other;
    std::string Name;      // as declared ("TRSetcPacket", "TArray<Int64>")
    std::string UnitName;  // declaring unit ("ZelXDK.SeTC"); "System" for built-ins
    std::type_index CppType = typeid(void);
    std::string QualifiedName() const { return UnitName.empty() ? Name : UnitName + "." + Name; }

    // A parent class or parent interface.
    TTypeFn BaseFn = nullptr;
    const TTypeInfo* Base() const { return BaseFn ? BaseFn() : nullptr; }

    // A default value of this type's storage.
    std::shared_ptr<void> (*NewValue)() = nullptr;

    // Integer and floating point: size in bytes; integers: signed or not.
    std::uint8_t Size = 0;
    bool Signed = true;

    // Enumeration: value names by ordinal.
    std::vector<std::string> EnumNames;
    std::int64_t (*GetOrdinal)(const void*) = nullptr;
    void (*SetOrdinal)(void*, std::int64_t) = nullptr;

    // Arrays and nullable holders: the element or held type.
    TTypeFn ElementFn = nullptr;
    const TTypeInfo& Element() const { return *ElementFn(); }
    std::int32_t StaticLength = 0;
    std::size_t (*ArrayLength)(const void*) = nullptr;
    void* (*ArrayItem)(void*, std::size_t) = nullptr;  // nullable holders: the held value
    void (*ArrayClear)(void*) = nullptr;
    void* (*ArrayAppend)(void*) = nullptr;  // dynamic arrays
    bool (*HasValue)(const void*) = nullptr;
    void (*ResetValue)(void*) = nullptr;  // also empties class and interface holders
    void* (*EmplaceValue)(void*) = nullptr;  // returns the held value

    // Records and classes: own members in declaration order (fields and
    // properties mixed as declared; the converters take fields first).
    std::vector<TMemberInfo> Members;
    void (*ResetRecord)(void*) = nullptr;

    // Classes and interfaces (held as std::shared_ptr):
    bool IsPublic = true;
    // The object held and the description of its actual class (null when empty).
    void* (*Instance)(const void* holder, const TTypeInfo** actual) = nullptr;
    // Classes: a blank instance into the holder; returns it (null: no factory).
    void* (*CreateInstance)(void* holder) = nullptr;
    // Classes: this class's object as its base class's object.
    void* (*UpCast)(void* instance) = nullptr;
    std::vector<TImplementedInterface> Interfaces;
    // Holder conversions along the base chain.
    void (*ToBase)(const void* holder, void* baseHolder) = nullptr;
    bool (*FromBase)(void* holder, const void* baseHolder) = nullptr;
    // Interfaces: the class named by the interface's implementation attribute.
    TTypeFn ImplementationFn = nullptr;

    // Attributes of the type (SeTC conventions...).
    std::vector<std::any> Attributes;
    template <class A>
    const A* Attribute() const {
        for (const auto& a : Attributes)
            if (const A* p = std::any_cast<A>(&a)) return p;
        return nullptr;
    }

    // Members of the type and its ancestors in converter order: fields
    // (own first, then nearest ancestor's...), then properties likewise. Level
    // is the number of UpCast steps from the actual class.
    struct TFlatMember {
        const TMemberInfo* Member;
        int Level;
    };
    const std::vector<TFlatMember>& FlatMembers() const;
    int Levels() const;  // 1 + number of ancestors

    TTypeInfo() = default;
    TTypeInfo(const TTypeInfo&) = delete;
    TTypeInfo& operator=(const TTypeInfo&) = delete;

private:
    mutable std::once_flag _flatOnce;
    mutable std::vector<TFlatMember> _flat;
    mutable int _levels = 1;
};

// Described types by C++ type and by qualified name.
class TJsonTypeRegistry {
public:
    static void Add(const TTypeInfo& type);
    static const TTypeInfo* Find(const std::type_info& cppType);
    static const TTypeInfo* FindByName(std::string_view qualifiedName);
};

// Pascal-case strips applied to a declared name (field or property), and the camel-case form.
std::string JsonPascalFieldName(std::string_view name);
std::string JsonPascalPropName(std::string_view name);
std::string JsonAsCamelCase(std::string_view name);

template <class T>
const TTypeInfo& TypeOf();

namespace Detail {

template <class T>
struct IsVector : std::false_type {};
template <class T, class A>
struct IsVector<std::vector<T, A>> : std::true_type {};
template <class T>
struct IsStdArray : std::false_type {};
template <class T, std::size_t N>
struct IsStdArray<std::array<T, N>> : std::true_type {};
template <class T>
struct IsOptional : std::false_type {};
template <class T>
struct IsOptional<std::optional<T>> : std::true_type {};
template <class T>
struct IsOptional<Patterns::Nullable::Nullable<T>> : std::true_type {};
template <class T>
struct IsSharedPtr : std::false_type {};
template <class T>
struct IsSharedPtr<std::shared_ptr<T>> : std::true_type {};

template <class T>
constexpr bool IsJsonElementHolder() {
    if constexpr (IsSharedPtr<T>::value)
        return std::is_base_of_v<IJsonElement, typename T::element_type>;
    else
        return false;
}

template <class T>
std::shared_ptr<void> NewValue() {
    return std::make_shared<T>();
}

template <class T>
TTypeFn Fn() {
    return [] { return &TypeOf<T>(); };
}

std::string DemangledName(const std::type_info& type);

// The document element interfaces: names and parents.
template <class X>
struct ElementInterface;
#define ZEL_JSON_ELEMENT_INTERFACE(X, P)              \
    template <>                                       \
    struct ElementInterface<X> {                      \
        using Parent = P;                             \
        static constexpr const char* Name = #X;       \
    };
ZEL_JSON_ELEMENT_INTERFACE(IJsonElement, void)
ZEL_JSON_ELEMENT_INTERFACE(IJsonValue, IJsonElement)
ZEL_JSON_ELEMENT_INTERFACE(IJsonBoolean, IJsonValue)
ZEL_JSON_ELEMENT_INTERFACE(IJsonTrue, IJsonBoolean)
ZEL_JSON_ELEMENT_INTERFACE(IJsonFalse, IJsonBoolean)
ZEL_JSON_ELEMENT_INTERFACE(IJsonString, IJsonValue)
ZEL_JSON_ELEMENT_INTERFACE(IJsonNumber, IJsonValue)
ZEL_JSON_ELEMENT_INTERFACE(IJsonInteger, IJsonNumber)
ZEL_JSON_ELEMENT_INTERFACE(IJsonContainer, IJsonElement)
ZEL_JSON_ELEMENT_INTERFACE(IJsonArray, IJsonContainer)
ZEL_JSON_ELEMENT_INTERFACE(IJsonArrayWritable, IJsonArray)
ZEL_JSON_ELEMENT_INTERFACE(IJsonObject, IJsonContainer)
ZEL_JSON_ELEMENT_INTERFACE(IJsonObjectWritable, IJsonObject)
#undef ZEL_JSON_ELEMENT_INTERFACE

template <class X>
TTypeInfo* BuildElementInterface() {
    using H = std::shared_ptr<X>;
    using P = typename ElementInterface<X>::Parent;
    auto* info = new TTypeInfo;
    info->Kind = TETypeKind::Interface;
    info->Name = ElementInterface<X>::Name;
    info->UnitName = "ZelXDK.Text.Json";
    info->CppType = typeid(X);
    info->NewValue = &NewValue<H>;
    info->ResetValue = [](void* h) { static_cast<H*>(h)->reset(); };
    if constexpr (!std::is_void_v<P>) {
        info->BaseFn = Fn<std::shared_ptr<P>>();
        info->ToBase = [](const void* h, void* bh) {
            *static_cast<std::shared_ptr<P>*>(bh) = *static_cast<const H*>(h);
        };
        info->FromBase = [](void* h, const void* bh) {
            const auto& b = *static_cast<const std::shared_ptr<P>*>(bh);
            auto d = std::dynamic_pointer_cast<X>(b);
            *static_cast<H*>(h) = d;
            return d != nullptr || b == nullptr;
        };
    }
    return info;
}

}  // namespace Detail

// Describes one record, class, interface or enumeration. `T` is the class or
// record itself (class values are held as std::shared_ptr<T>).
template <class T>
class TJsonDescriber {
public:
    explicit TJsonDescriber(TTypeInfo& info) : _info(info) {}

    TJsonDescriber& Name(std::string name, std::string unitName) {
        _info.Name = std::move(name);
        _info.UnitName = std::move(unitName);
        return *this;
    }
    // A class that is not public in its unit is never a default implementation.
    TJsonDescriber& Public(bool value) {
        _info.IsPublic = value;
        return *this;
    }
    // An interface rather than a class: no instance is ever created for it.
    TJsonDescriber& Interface() {
        _info.Kind = TETypeKind::Interface;
        _info.CreateInstance = nullptr;
        return *this;
    }
    // Parent class (T derives from B) or parent interface.
    template <class B>
    TJsonDescriber& Base() {
        static_assert(std::is_base_of_v<B, T>);
        _info.BaseFn = Detail::Fn<std::shared_ptr<B>>();
        _info.UpCast = [](void* p) -> void* { return static_cast<B*>(static_cast<T*>(p)); };
        _info.ToBase = [](const void* h, void* bh) {
            *static_cast<std::shared_ptr<B>*>(bh) = *static_cast<const std::shared_ptr<T>*>(h);
        };
        _info.FromBase = [](void* h, const void* bh) {
            const auto& b = *static_cast<const std::shared_ptr<B>*>(bh);
            auto d = std::dynamic_pointer_cast<T>(b);
            *static_cast<std::shared_ptr<T>*>(h) = d;
            return d != nullptr || b == nullptr;
        };
        return *this;
    }
    template <class I>
    TJsonDescriber& Implements() {
        static_assert(std::is_base_of_v<I, T>);
        _info.Interfaces.push_back({Detail::Fn<std::shared_ptr<I>>(), [](void* ih, const void* ch) {
                                        *static_cast<std::shared_ptr<I>*>(ih) =
                                            *static_cast<const std::shared_ptr<T>*>(ch);
                                    }});
        return *this;
    }
    // Interfaces: the class the serializer creates for a value of this interface.
    template <class C>
    TJsonDescriber& Implementation() {
        _info.ImplementationFn = Detail::Fn<std::shared_ptr<C>>();
        return *this;
    }
    // Classes: how a blank instance is made (default: std::make_shared<T>()).
    template <class F>
    TJsonDescriber& Factory(F) {
        static_assert(std::is_empty_v<F>, "the factory must be a captureless callable");
        _info.CreateInstance = [](void* h) -> void* {
            auto& holder = *static_cast<std::shared_ptr<T>*>(h);
            holder = F{}();
            return holder.get();
        };
        return *this;
    }
    TJsonDescriber& Attribute(std::any attribute) {
        _info.Attributes.push_back(std::move(attribute));
        return *this;
    }
    // Enumerations: the value names by ordinal.
    TJsonDescriber& Values(std::vector<std::string> names) {
        _info.EnumNames = std::move(names);
        return *this;
    }

    template <class M, class C = T>
    TJsonDescriber& Field(std::string name, M C::*field, TEVisibility visibility = TEVisibility::Public) {
        static_assert(std::is_same_v<C, T>);
        TMemberInfo& m = Add(std::move(name), TEMemberKind::Field, visibility, Detail::Fn<M>());
        m.Address = [field](void* obj) -> void* { return &(static_cast<T*>(obj)->*field); };
        return *this;
    }

    // A property read through `getter` (a member function or a callable taking
    // const T&) and written through `setter` (taking T& and the value), or
    // read-only when the setter is nullptr.
    template <class G, class S>
    TJsonDescriber& Property(std::string name, G getter, S setter,
                             TEVisibility visibility = TEVisibility::Published) {
        using M = std::decay_t<std::invoke_result_t<G, const T&>>;
        TMemberInfo& m = Add(std::move(name), TEMemberKind::Property, visibility, Detail::Fn<M>());
        m.Get = [getter](const void* obj, TMemberInfo::Use use, void* ctx) {
            const M value = std::invoke(getter, *static_cast<const T*>(obj));
            use(ctx, &value);
        };
        if constexpr (std::is_null_pointer_v<S>) {
            m.CanWrite = false;
        } else {
            m.Set = [setter](void* obj, TMemberInfo::Fill fill, void* ctx) {
                M value{};
                fill(ctx, &value);
                std::invoke(setter, *static_cast<T*>(obj), std::move(value));
            };
        }
        return *this;
    }

private:
    TMemberInfo& Add(std::string name, TEMemberKind kind, TEVisibility visibility, TTypeFn type) {
        TMemberInfo m;
        m.PascalName = kind == TEMemberKind::Field ? JsonPascalFieldName(name) : JsonPascalPropName(name);
        m.CamelName = JsonAsCamelCase(m.PascalName);
        m.Name = std::move(name);
        m.Kind = kind;
        m.Visibility = visibility;
        m.TypeFn = type;
        _info.Members.push_back(std::move(m));
        return _info.Members.back();
    }

    TTypeInfo& _info;
};

namespace Detail {

template <class T, TETypeKind kind>
TTypeInfo* BuildDescribed() {
    auto* info = new TTypeInfo;  // lives for the whole process
    info->Kind = kind;
    info->Name = DemangledName(typeid(T));
    info->CppType = typeid(T);
    if constexpr (kind == TETypeKind::Class) {
        using H = std::shared_ptr<T>;
        info->NewValue = &NewValue<H>;
        info->ResetValue = [](void* h) { static_cast<H*>(h)->reset(); };
        info->Instance = [](const void* h, const TTypeInfo** actual) -> void* {
            const auto& p = *static_cast<const H*>(h);
            if (!p) return nullptr;
            if constexpr (std::is_polymorphic_v<T>) {
                const std::type_info& dyn = typeid(*p);
                if (dyn != typeid(T)) {
                    const TTypeInfo* d = TJsonTypeRegistry::Find(dyn);
                    if (!d) {
                        // The implementation named by the interface may not be described yet.
                        const TTypeInfo& self = TypeOf<H>();
                        if (self.ImplementationFn && self.ImplementationFn()->CppType == std::type_index(dyn))
                            d = self.ImplementationFn();
                    }
                    if (!d || !d->Instance)
                        throw EJsonException("Nessun convertitore definito per il tipo \"" + DemangledName(dyn) + "\".");
                    *actual = d;
                    return dynamic_cast<void*>(p.get());
                }
            }
            *actual = &TypeOf<H>();
            return p.get();
        };
        if constexpr (std::is_default_constructible_v<T> && !std::is_abstract_v<T>) {
            info->CreateInstance = [](void* h) -> void* {
                auto& holder = *static_cast<H*>(h);
                holder = std::make_shared<T>();
                return holder.get();
            };
        }
    } else if constexpr (kind == TETypeKind::Record) {
        info->NewValue = &NewValue<T>;
        info->ResetRecord = [](void* p) { *static_cast<T*>(p) = T{}; };
    } else if constexpr (kind == TETypeKind::Enumeration) {
        info->NewValue = &NewValue<T>;
        info->GetOrdinal = [](const void* p) {
            return static_cast<std::int64_t>(*static_cast<const T*>(p));
        };
        info->SetOrdinal = [](void* p, std::int64_t v) { *static_cast<T*>(p) = static_cast<T>(v); };
    }
    TJsonDescriber<T> d(*info);
    DescribeJsonType(d);  // found next to T
    if (kind == TETypeKind::Class && info->Kind == TETypeKind::Interface) info->CreateInstance = nullptr;
    TJsonTypeRegistry::Add(*info);
    return info;
}

TTypeInfo* BuildScalar(TETypeKind kind, const char* name, const std::type_info& type, std::uint8_t size,
                       bool isSigned, std::shared_ptr<void> (*newValue)());

template <class T>
const TTypeInfo* Build() {
    if constexpr (std::is_same_v<T, bool>) {
        return BuildScalar(TETypeKind::Boolean, "Boolean", typeid(T), 1, false, &NewValue<T>);
    } else if constexpr (std::is_same_v<T, char> || std::is_same_v<T, char8_t> || std::is_same_v<T, char16_t> ||
                         std::is_same_v<T, char32_t> || std::is_same_v<T, wchar_t>) {
        return BuildScalar(TETypeKind::Other, "Char", typeid(T), sizeof(T), false, &NewValue<T>);
    } else if constexpr (std::is_integral_v<T>) {
        const char* names[2][4] = {{"Byte", "Word", "Cardinal", "UInt64"}, {"ShortInt", "SmallInt", "Integer", "Int64"}};
        int idx = sizeof(T) == 1 ? 0 : sizeof(T) == 2 ? 1 : sizeof(T) == 4 ? 2 : 3;
        return BuildScalar(TETypeKind::Integer, names[std::is_signed_v<T> ? 1 : 0][idx], typeid(T), sizeof(T),
                           std::is_signed_v<T>, &NewValue<T>);
    } else if constexpr (std::is_same_v<T, double> || std::is_same_v<T, float>) {
        return BuildScalar(TETypeKind::Float, sizeof(T) == 8 ? "Double" : "Single", typeid(T), sizeof(T), true,
                           &NewValue<T>);
    } else if constexpr (std::is_same_v<T, std::string>) {
        return BuildScalar(TETypeKind::String, "string", typeid(T), 0, false, &NewValue<T>);
    } else if constexpr (std::is_same_v<T, zel::TDateTime>) {
        return BuildScalar(TETypeKind::DateTime, "TDateTime", typeid(T), 8, true, &NewValue<T>);
    } else if constexpr (std::is_same_v<T, Text::TUtcDateTime>) {
        return BuildScalar(TETypeKind::UtcDateTime, "TUtcDateTime", typeid(T), 8, true, &NewValue<T>);
    } else if constexpr (std::is_same_v<T, TGUID>) {
        return BuildScalar(TETypeKind::Guid, "TGUID", typeid(T), 16, false, &NewValue<T>);
    } else if constexpr (std::is_enum_v<T>) {
        return BuildDescribed<T, TETypeKind::Enumeration>();
    } else if constexpr (IsVector<T>::value) {
        using E = typename T::value_type;
        static_assert(!std::is_same_v<E, bool>, "std::vector<bool> has no addressable elements");
        auto* info = new TTypeInfo;
        info->Kind = TETypeKind::DynArray;
        info->Name = "TArray<" + TypeOf<E>().Name + ">";
        info->UnitName = "System";
        info->CppType = typeid(T);
        info->NewValue = &NewValue<T>;
        info->ElementFn = Fn<E>();
        info->ArrayLength = [](const void* p) { return static_cast<const T*>(p)->size(); };
        info->ArrayItem = [](void* p, std::size_t i) -> void* { return &(*static_cast<T*>(p))[i]; };
        info->ArrayClear = [](void* p) { static_cast<T*>(p)->clear(); };
        info->ArrayAppend = [](void* p) -> void* { return &static_cast<T*>(p)->emplace_back(); };
        return info;
    } else if constexpr (IsStdArray<T>::value) {
        using E = typename T::value_type;
        auto* info = new TTypeInfo;
        info->Kind = TETypeKind::StaticArray;
        info->Name = "array[" + std::to_string(std::tuple_size_v<T>) + "] of " + TypeOf<E>().Name;
        info->UnitName = "System";
        info->CppType = typeid(T);
        info->NewValue = &NewValue<T>;
        info->ElementFn = Fn<E>();
        info->StaticLength = static_cast<std::int32_t>(std::tuple_size_v<T>);
        info->ArrayLength = [](const void*) { return std::tuple_size_v<T>; };
        info->ArrayItem = [](void* p, std::size_t i) -> void* { return &(*static_cast<T*>(p))[i]; };
        info->ArrayClear = [](void* p) { static_cast<T*>(p)->fill(E{}); };
        return info;
    } else if constexpr (IsOptional<T>::value) {
        using E = typename T::value_type;
        auto* info = new TTypeInfo;
        info->Kind = TETypeKind::Nullable;
        info->Name = "Nullable<" + TypeOf<E>().Name + ">";
        info->UnitName = "ZelXDK.Patterns.Nullable";
        info->CppType = typeid(T);
        info->NewValue = &NewValue<T>;
        info->ElementFn = Fn<E>();
        info->HasValue = [](const void* p) { return static_cast<const T*>(p)->has_value(); };
        info->ResetValue = [](void* p) { static_cast<T*>(p)->reset(); };
        info->EmplaceValue = [](void* p) -> void* { return &static_cast<T*>(p)->emplace(); };
        info->ArrayItem = [](void* p, std::size_t) -> void* { return &**static_cast<T*>(p); };
        return info;
    } else if constexpr (IsJsonElementHolder<T>()) {
        return BuildElementInterface<typename T::element_type>();
    } else if constexpr (IsSharedPtr<T>::value) {
        return BuildDescribed<typename T::element_type, TETypeKind::Class>();
    } else if constexpr (std::is_class_v<T>) {
        return BuildDescribed<T, TETypeKind::Record>();
    } else {
        return BuildScalar(TETypeKind::Other, "Pointer", typeid(T), sizeof(T), false, nullptr);
    }
}

}  // namespace Detail

// The description of T (built on first use, then shared by every thread).
template <class T>
const TTypeInfo& TypeOf() {
    static const TTypeInfo* info = Detail::Build<T>();
    return *info;
}

// Forces descriptions to exist (so that a class is found by name or as the
// actual class behind a base pointer before any value of it was seen).
template <class... T>
void JsonRegister() {
    (TypeOf<T>(), ...);
}

// A value together with the description of its type.
struct TValue {
    const TTypeInfo* Type = nullptr;
    const void* Ptr = nullptr;

    TValue() = default;
    TValue(const TTypeInfo* type, const void* ptr) : Type(type), Ptr(ptr) {}
    template <class T>
    static TValue From(const T& value) {
        return TValue(&TypeOf<T>(), &value);
    }
};

}  // namespace ZelXDK::Text::Json::Serialization
