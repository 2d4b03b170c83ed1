#pragma once
// The HTTP server interface the framework declares; no class implements it.
#include "libs/svcframework/shtc/Zel.SHTC.Server.h"

namespace Zel::SHTC::Server::OverHTTP {

class IZelSHTCServerOverHTTP : public virtual IZelSHTCServer {};

}  // namespace Zel::SHTC::Server::OverHTTP
