/*
 * Widens the general client interface with the pipe's addresses, the opening of the push channel
 * and sends that carry their own timeout.
 */
#pragma once
// The SHTC client over the window-message pipe.
#include <chrono>

#include "libs/svcframework/shtc/Zel.SHTC._IPC.h"
#include "libs/svcframework/shtc/Zel.SHTC.Client.h"

namespace Zel::SHTC::Client::OverIPC {

class IZelSHTCClientOverIPC : public virtual IZelSHTCClient {
public:
    virtual std::string GetSocketPath() const = 0;
    virtual IPC::TZelNativePath GetNativePath() const = 0;
    virtual IPC::TGUID GetGUID() const = 0;
    // Asks the server to open the push channel ("IOF_OPEN" "/").
    virtual void OpenIoF(std::chrono::milliseconds timeout) = 0;
    virtual void OpenIoF() = 0;
    using IZelSHTCClient::Send;
    using IZelSHTCClient::SendAsync;
    // The using-declarations above are needed because declaring these timed overloads would
    // otherwise hide the inherited untimed ones from callers that hold this interface.
    virtual IZelSHTCResponsePtr Send(const IZelSHTCRequestPtr& req, std::chrono::milliseconds timeout) = 0;
    virtual Core::TRZelAsync SendAsync(const IZelSHTCRequestPtr& req, TZelSHTCResponseCallback onRsp,
                                       std::chrono::milliseconds timeout) = 0;
};
using IZelSHTCClientOverIPCPtr = std::shared_ptr<IZelSHTCClientOverIPC>;

}  // namespace Zel::SHTC::Client::OverIPC
