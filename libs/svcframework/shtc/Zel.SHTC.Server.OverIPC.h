#pragma once
// The SHTC server over the window-message pipe, and its users.
#include "libs/svcframework/shtc/Zel.SHTC._IPC.h"
#include "libs/svcframework/shtc/Zel.SHTC.Server.h"

namespace Zel::SHTC::Server::OverIPC {

class IZelSHTCServerOverIPC : public virtual IZelSHTCServer {
public:
    virtual std::string GetSocketPath() const = 0;
    virtual IPC::TZelNativePath GetNativePath() const = 0;
};
using IZelSHTCServerOverIPCPtr = std::shared_ptr<IZelSHTCServerOverIPC>;

class IZelSHTCUserOverIPC : public virtual IZelSHTCServerUser {
public:
    virtual IPC::TGUID GetGUID() const = 0;
};

}  // namespace Zel::SHTC::Server::OverIPC
