#pragma once
// What the bridge library and the main program share: the flat records and
// interfaces that cross the library's C boundary, its exceptions, and the
// helpers that flatten messages and errors into records and rebuild them.
// Layouts are those of the 64-bit platform and are checked below; interfaces
// keep the COM slot order (no virtual destructor, so no hidden slots).
#include <cstddef>
#include <cstdint>
#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "libs/svcframework/shtc/Zel.SHTC.Impl.h"
#include "libs/svcframework/shtc/Zel.SHTC.Interop.h"

namespace ZelSvc::Bridge::Interop {

using Zel::SHTC::Interop::TRZelSHTCRequestInterop;
using Zel::SHTC::Interop::TRZelSHTCResponseInterop;
using Zel::SHTC::Interop::TRZelTextDictInterop;

// ---- Records -----------------------------------------------------------------

// The error result of every boundary call; an empty ExClass means success.
// The texts live in the sender's thread-local storage until its next call on
// that thread: the receiver copies them right after the call. A call given a
// null record does nothing (an out connection stays null): it could not tell
// its caller what went wrong.
struct TRZelExceptionInterop {
    const char16_t* ExMessage;
    const char16_t* ExStringForm;
    const char16_t* ExClass;
};
static_assert(offsetof(TRZelExceptionInterop, ExMessage) == 0);
static_assert(offsetof(TRZelExceptionInterop, ExStringForm) == 8);
static_assert(offsetof(TRZelExceptionInterop, ExClass) == 16);
static_assert(sizeof(TRZelExceptionInterop) == 24);

#pragma pack(push, 1)
struct TRZelSvcParams {
    const char16_t* ZelDir;
    const char16_t* RemoteAddr;
    std::uint16_t RemotePort;  // carried, not read by the library
};
#pragma pack(pop)
static_assert(offsetof(TRZelSvcParams, ZelDir) == 0);
static_assert(offsetof(TRZelSvcParams, RemoteAddr) == 8);
static_assert(offsetof(TRZelSvcParams, RemotePort) == 16);
static_assert(sizeof(TRZelSvcParams) == 18);

// ---- Interfaces ----------------------------------------------------------------

struct TZelGUID {
    std::uint32_t D1;
    std::uint16_t D2, D3;
    std::uint8_t D4[8];
};

class IZelUnknown {
public:
    virtual std::int32_t QueryInterface(const TZelGUID& iid, void** obj) noexcept = 0;
    virtual std::uint32_t AddRef() noexcept = 0;
    virtual std::uint32_t Release() noexcept = 0;

protected:
    ~IZelUnknown() = default;
};

// Implemented by the module that registers push routes; called on a pipe thread.
class IZelSvcCallback : public IZelUnknown {
public:
    virtual void OnRequest(const TRZelSHTCRequestInterop* req, TRZelSHTCResponseInterop* rsp,
                           TRZelExceptionInterop* error) noexcept = 0;

protected:
    ~IZelSvcCallback() = default;
};

class IZelSHTCConnection : public IZelUnknown {
public:
    virtual void OpenIoF(TRZelExceptionInterop* error) noexcept = 0;
    // Any status comes back as a response; timeoutMs 0 is the client's default (30 s).
    virtual void SendRequest(const TRZelSHTCRequestInterop* req, TRZelSHTCResponseInterop* rsp, std::uint32_t timeoutMs,
                             TRZelExceptionInterop* error) noexcept = 0;
    virtual void RegisterPushCallback(const char16_t* method, const char16_t* route, IZelSvcCallback* callback,
                                      TRZelExceptionInterop* error) noexcept = 0;

protected:
    ~IZelSHTCConnection() = default;
};

// Slot 6 is the library's own: only the library calls StopSvcU, and it raises.
class IZelSvcUConnection : public IZelSHTCConnection {
public:
    virtual void StopSvcU() = 0;

protected:
    ~IZelSvcUConnection() = default;
};

inline constexpr TZelGUID IID_IZelInteropContext{
    0xCACA4C6A, 0xB10A, 0x4138, {0x95, 0x5D, 0x19, 0xF9, 0x8E, 0xB6, 0x1D, 0xFC}};
inline constexpr TZelGUID IID_IZelSHTCConnection{
    0x3F551C8D, 0x25FC, 0x40BB, {0x88, 0x2B, 0xAD, 0x9D, 0x20, 0xCE, 0xE6, 0x8D}};
inline constexpr TZelGUID IID_IZelSvcCallback{
    0x8A6F92ED, 0xAAAF, 0x4E74, {0x9B, 0xFF, 0xB9, 0xAA, 0xDD, 0x29, 0x26, 0x41}};
inline constexpr TZelGUID IID_IZelSvcUConnection{
    0x45079730, 0x4F92, 0x48A1, {0x86, 0xF9, 0x2B, 0x28, 0xFB, 0x59, 0xF8, 0x18}};
inline constexpr TZelGUID IID_IUnknown{0x00000000, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
bool SameGUID(const TZelGUID& a, const TZelGUID& b) noexcept;
inline constexpr std::int32_t S_OK = 0;
inline constexpr std::int32_t E_NOINTERFACE = std::int32_t(0x80004002u);

// ---- The four exports ------------------------------------------------------------

extern "C" {
using TZelSvc_JoinSvcU = void (*)(const TRZelSvcParams* params, IZelSvcUConnection** conn,
                                  TRZelExceptionInterop* error);
using TZelSvc_StopSvcU = void (*)(const TRZelSvcParams* params, TRZelExceptionInterop* error);
using TZelSvc_StopSvcU_Slim = void (*)(const char16_t* zelDir, char16_t* buffer, std::int32_t* length);
using TZelShtc_Pipe = void (*)(std::uint32_t nativePathLo, std::uint32_t nativePathHi, IZelSHTCConnection** conn,
                               TRZelExceptionInterop* error);
}
inline constexpr const char* LibraryFileName = "libZelSvc.so";

// ---- Exceptions ------------------------------------------------------------------

// The user service cannot be reached, started or stopped.
class EZelSvcUException : public Zel::Core::EZelException {
public:
    using Zel::Core::EZelException::EZelException;
};
// The service is not running and may not be started.
class EZelSvcUNotRunning : public EZelSvcUException {
public:
    using EZelSvcUException::EZelSvcUException;
};

// An error rebuilt from a record: shows the remote class and reproduces the
// remote description unchanged.
class EZelInteropException : public Zel::Core::EZelException {
public:
    EZelInteropException(std::string remoteClass, std::string message, std::string stringForm)
        : Zel::Core::EZelException(std::move(message)),
          _remoteClass(std::move(remoteClass)),
          _stringForm(std::move(stringForm)) {}
    std::string ClassName() const override { return _remoteClass; }
    std::string ToString() const override { return _stringForm; }

private:
    std::string _remoteClass;
    std::string _stringForm;
};

// ---- Helpers -------------------------------------------------------------------

std::u16string Utf8ToUtf16(const std::string& text);
inline std::string Utf16ToUtf8(const char16_t* text) { return Zel::SHTC::Interop::Utf16ZToUtf8(text); }

// Success (no exception) or the exception's message, class and full description.
// The texts are kept in this thread's storage until its next FromException.
void FromException(TRZelExceptionInterop& rec, const std::exception* ex);
void FromCurrentException(TRZelExceptionInterop& rec);
bool TryGetException(const TRZelExceptionInterop& rec, std::exception_ptr& ex);
void RaiseIfAny(const TRZelExceptionInterop& rec);
// Raises E(remote message) with the rebuilt exception as its inner one.
template <class E>
void RaiseWrapped(const TRZelExceptionInterop& rec) {
    std::exception_ptr inner;
    if (!TryGetException(rec, inner)) return;
    std::string message;
    try {
        std::rethrow_exception(inner);
    } catch (const std::exception& x) {
        message = x.what();
    }
    throw E(message, inner);
}

// Two arrays of equal length; the record points at them (null when empty). The
// context stays the caller's to set.
TRZelTextDictInterop DictCreate(const std::vector<const char16_t*>& keys, const std::vector<const char16_t*>& vals);

// Flattened messages: their contexts own every text, array and byte they point
// to. Finalize releases them and empties the record.
TRZelSHTCRequestInterop MarshalRequest(Zel::SHTC::IZelSHTCRequest& req);
TRZelSHTCResponseInterop MarshalResponse(Zel::SHTC::IZelSHTCResponse& rsp);
void Finalize(TRZelSHTCRequestInterop& rec) noexcept;
void Finalize(TRZelSHTCResponseInterop& rec) noexcept;
// Rebuilt messages own a copy of the content: they outlive the record.
std::shared_ptr<Zel::SHTC::Impl::TIZelSHTCRequest> UnmarshalRequest(const TRZelSHTCRequestInterop& rec);
std::shared_ptr<Zel::SHTC::Impl::TIZelSHTCResponse> UnmarshalResponse(const TRZelSHTCResponseInterop& rec);

// A record owned for a scope: finalized when it ends.
template <class Rec>
struct TRZelScoped {
    Rec rec{};
    TRZelScoped() = default;
    TRZelScoped(const TRZelScoped&) = delete;
    TRZelScoped& operator=(const TRZelScoped&) = delete;
    ~TRZelScoped() { Finalize(rec); }
};

}  // namespace ZelSvc::Bridge::Interop
