#pragma once
// The platform's standard exception kinds as framework code names them.
#include "platform/core/SysUtils.h"

namespace Zel {
namespace SysUtils = ::zel::SysUtils;
}  // namespace Zel
