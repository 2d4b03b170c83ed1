#pragma once
// The platform's standard exception kinds as foundation code names them, and
// the type names that foundation messages show.
#include <memory>
#include <string>
#include <type_traits>
#include <typeinfo>

#include "platform/core/SysUtils.h"

namespace ZelXDK::SysUtils {

using ::zel::SysUtils::Exception;
using ::zel::SysUtils::EAbort;
using ::zel::SysUtils::EArgumentException;
using ::zel::SysUtils::EArgumentNilException;
using ::zel::SysUtils::EArgumentOutOfRangeException;
using ::zel::SysUtils::EInvalidOperation;
using ::zel::SysUtils::ENotImplemented;
using ::zel::SysUtils::ENotSupportedException;
using ::zel::SysUtils::EInvalidContainer;
using ::zel::SysUtils::EListError;
using ::zel::SysUtils::EInOutError;
using ::zel::SysUtils::IsAbort;
using ::zel::SysUtils::TypeClassName;
using ::zel::SysUtils::TypeUnitName;
using ::zel::SysUtils::TypeQualifiedName;
using ::zel::SysUtils::TypeHierarchy;

// Name of a type as messages show it: "string", "Int64", "Integer", "Double",
// "Boolean"; a shared_ptr shows its element ("ITask"); else the class name.
template <class T>
struct TypeNameOf {
    static std::string Get() { return TypeClassName(typeid(T)); }
};
template <> struct TypeNameOf<std::string> { static std::string Get() { return "string"; } };
template <> struct TypeNameOf<long long> { static std::string Get() { return "Int64"; } };
template <> struct TypeNameOf<long> { static std::string Get() { return "Int64"; } };
template <> struct TypeNameOf<int> { static std::string Get() { return "Integer"; } };
template <> struct TypeNameOf<double> { static std::string Get() { return "Double"; } };
template <> struct TypeNameOf<bool> { static std::string Get() { return "Boolean"; } };
template <class T> struct TypeNameOf<std::shared_ptr<T>> { static std::string Get() { return TypeNameOf<T>::Get(); } };
template <class T>
std::string TypeName() {
    return TypeNameOf<std::remove_cv_t<T>>::Get();
}

}  // namespace ZelXDK::SysUtils
