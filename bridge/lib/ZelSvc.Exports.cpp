// The bridge library's four entry points. None raises: every failure comes back
// in the caller's error record (or, for the slim stop, in its buffer). A call
// given no error record could report nothing, so it does nothing: it leaves
// the connection variable null and returns.
#include <algorithm>
#include <cstring>

#include "bridge/_ZelSvc.Bridge.Interop.Impl.h"

using namespace ZelSvc::Bridge::Interop;
using ZelSvc::Bridge::Interop::Impl::TIZelSHTCConnection;
using ZelSvc::Bridge::Interop::Impl::TIZelSvcUConnection;

#define ZELSVC_EXPORT extern "C" __attribute__((visibility("default")))

ZELSVC_EXPORT void ZelSvc_JoinSvcU(const TRZelSvcParams* params, IZelSvcUConnection** conn,
                                   TRZelExceptionInterop* error) {
    if (conn) *conn = nullptr;
    if (!error) return;
    FromException(*error, nullptr);
    try {
        if (!params) throw Zel::Core::EZelArgumentException::CreateBecauseNull("params");
        auto* c = new TIZelSvcUConnection(*params, true);
        if (conn)
            *conn = c;
        else
            c->Release();
    } catch (...) {
        FromCurrentException(*error);
    }
}

ZELSVC_EXPORT void ZelSvc_StopSvcU(const TRZelSvcParams* params, TRZelExceptionInterop* error) {
    if (!error) return;
    FromException(*error, nullptr);
    try {
        if (!params) throw Zel::Core::EZelArgumentException::CreateBecauseNull("params");
        auto* c = new TIZelSvcUConnection(*params, false);
        try {
            c->StopSvcU();
        } catch (...) {
            c->Release();
            throw;
        }
        c->Release();
    } catch (const EZelSvcUNotRunning&) {
        // Not running: nothing to stop.
    } catch (...) {
        FromCurrentException(*error);
    }
}

ZELSVC_EXPORT void ZelSvc_StopSvcU_Slim(const char16_t* zelDir, char16_t* buffer, std::int32_t* length) {
    const TRZelSvcParams params{zelDir, nullptr, 30400};
    TRZelExceptionInterop error{};
    ZelSvc_StopSvcU(&params, &error);
    if (!buffer || !length || *length < 1) return;
    const char16_t* text = error.ExClass && *error.ExClass && error.ExStringForm ? error.ExStringForm : u"";
    std::size_t n = 0;
    while (text[n] && n < std::size_t(*length - 1)) ++n;
    std::memcpy(buffer, text, n * sizeof(char16_t));
    buffer[n] = u'\0';
    *length = static_cast<std::int32_t>(n);
}

ZELSVC_EXPORT void ZelShtc_Pipe(std::uint32_t nativePathLo, std::uint32_t nativePathHi, IZelSHTCConnection** conn,
                                TRZelExceptionInterop* error) {
    if (conn) *conn = nullptr;
    if (!error) return;
    FromException(*error, nullptr);
    try {
        const auto native = static_cast<std::int64_t>((std::uint64_t(nativePathHi) << 32) | nativePathLo);
        auto* c = new TIZelSHTCConnection(native);
        if (conn)
            *conn = c;
        else
            c->Release();
    } catch (...) {
        FromCurrentException(*error);
    }
}

// Checked at build time against the caller-side declarations.
static_assert(std::is_same_v<decltype(&ZelSvc_JoinSvcU), TZelSvc_JoinSvcU>);
static_assert(std::is_same_v<decltype(&ZelSvc_StopSvcU), TZelSvc_StopSvcU>);
static_assert(std::is_same_v<decltype(&ZelSvc_StopSvcU_Slim), TZelSvc_StopSvcU_Slim>);
static_assert(std::is_same_v<decltype(&ZelShtc_Pipe), TZelShtc_Pipe>);
