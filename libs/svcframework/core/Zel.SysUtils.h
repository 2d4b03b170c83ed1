#pragma once
// The platform's standard exception kinds as framework code names them.
#include "platform/core/SysUtils.h"

namespace Zel::SysUtils {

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

}  // namespace Zel::SysUtils
