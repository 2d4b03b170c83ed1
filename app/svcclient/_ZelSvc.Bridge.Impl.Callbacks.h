#pragma once
// The main program's push callback: one per method and route, handed to the
// bridge library; it runs the program's handlers on the library's pipe thread.
#include <atomic>

#include "app/svcclient/ZelSvc.Bridge.h"

namespace ZelSvc::Bridge {

class TIZelSvcCallbackXE final : public Interop::IZelSvcCallback {
public:
    // Reference-counted as the library expects: the shared owner holds one
    // reference, the library its own.
    static std::shared_ptr<TIZelSvcCallbackXE> Create();
    std::int32_t QueryInterface(const Interop::TZelGUID& iid, void** obj) noexcept override;
    std::uint32_t AddRef() noexcept override;
    std::uint32_t Release() noexcept override;
    // Answers with status 200 and what the handlers set; an EZelAbort stops the
    // later handlers; any other error goes back in the error record.
    void OnRequest(const Interop::TRZelSHTCRequestInterop* req, Interop::TRZelSHTCResponseInterop* rsp,
                   Interop::TRZelExceptionInterop* error) noexcept override;
    std::shared_ptr<TZelPushEvent> GetEvent() const { return _event; }

private:
    TIZelSvcCallbackXE();
    ~TIZelSvcCallbackXE() = default;
    std::shared_ptr<TZelPushEvent> _event;
    std::atomic<std::uint32_t> _refs{1};
};

}  // namespace ZelSvc::Bridge
