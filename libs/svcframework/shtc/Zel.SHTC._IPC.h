#pragma once
// The transport under SHTC: a pipe server takes byte messages and answers
// them, a pipe client sends them and waits for the answer. The pipe knows
// nothing of SHTC.
#include <array>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

#include "libs/svcframework/core/Zel.Classes.h"
#include "libs/svcframework/core/Zel.Core.h"

namespace Zel::SHTC::IPC {

// A GUID with the Windows in-memory layout on the wire: Data1 as 4 bytes
// little-endian, Data2 and Data3 as 2 bytes little-endian each, then Data4.
struct TGUID {
    std::uint32_t D1 = 0;
    std::uint16_t D2 = 0;
    std::uint16_t D3 = 0;
    std::array<std::uint8_t, 8> D4{};

    std::array<std::uint8_t, 16> ToBytes() const;
    static TGUID FromBytes(const std::uint8_t* bytes);
    // '{01020304-0506-0708-090A-0B0C0D0E0F10}': braced, upper case.
    std::string ToString() const;
    bool operator==(const TGUID&) const = default;
};

// A new random (version 4) GUID.
TGUID CreateGUID();

class EZelPipeException : public Core::EZelException {
public:
    using Core::EZelException::EZelException;
};

// A pipe's native path: the handle of a window (here a listening socket).
using TZelNativePath = std::int64_t;

// (sender GUID, request body, reply): the reply is written into the stream.
using TZelPipeRequestHandler =
    Core::CZelProc<const TGUID&, std::shared_ptr<Core::IZelRC<Classes::TStream>>, std::shared_ptr<Core::IZelRC<Classes::TStream>>>;
// (reply or none, error or none): exactly one is set.
using TZelPipeResponseHandler = Core::CZelProc<std::shared_ptr<Core::IZelRC<Classes::TStream>>, std::exception_ptr>;

class IZelPipeServer {
public:
    virtual ~IZelPipeServer() = default;
    virtual std::string GetSocketPath() const = 0;
    virtual TZelNativePath GetNativePath() const = 0;
    virtual bool GetIsRunning() const = 0;
    virtual void Stop() = 0;
    virtual void Await() = 0;
};
using IZelPipeServerPtr = std::shared_ptr<IZelPipeServer>;

class IZelPipeClient {
public:
    virtual ~IZelPipeClient() = default;
    virtual std::chrono::milliseconds GetDefaultTimeout() const = 0;
    virtual std::string GetSocketPath() const = 0;
    virtual TZelNativePath GetNativePath() const = 0;
    virtual TZelNativePath GetIoF() const = 0;
    virtual TGUID GetGUID() const = 0;
    // Calls onResponse exactly once, on a thread of the pipe's own.
    virtual Core::TRZelAsync SendAsync(std::shared_ptr<Core::IZelRC<Classes::TStream>> data,
                                       TZelPipeResponseHandler onResponse, std::chrono::milliseconds timeout) = 0;
    virtual std::shared_ptr<Core::IZelRC<Classes::TStream>> Send(std::shared_ptr<Core::IZelRC<Classes::TStream>> data,
                                                                 std::chrono::milliseconds timeout) = 0;
};
using IZelPipeClientPtr = std::shared_ptr<IZelPipeClient>;

}  // namespace Zel::SHTC::IPC
