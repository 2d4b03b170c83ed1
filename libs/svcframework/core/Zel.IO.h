#pragma once
// Stream utilities of the framework: the chunk sequence (2-byte little-endian
// lengths, ended by a zero-length chunk), counted copies between streams, the
// joining of path parts and the console writer's interface.
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>

#include "libs/svcframework/core/Zel.Classes.h"
#include "libs/svcframework/core/Zel.Core.h"

namespace Zel::IO {

class EZelIOException : public Core::EZelException {
public:
    using Core::EZelException::EZelException;
};

struct TRZelBufferPtr {
    const std::uint8_t* FirstBytePtr = nullptr;
    std::intptr_t BufferLen = 0;
    static TRZelBufferPtr Create(const void* address, std::intptr_t length) {
        return TRZelBufferPtr{static_cast<const std::uint8_t*>(address), length};
    }
};
static_assert(offsetof(TRZelBufferPtr, FirstBytePtr) == 0 && offsetof(TRZelBufferPtr, BufferLen) == 8 &&
              sizeof(TRZelBufferPtr) == 16);

constexpr std::uint16_t ChunkMax = 65535;
constexpr std::size_t CopyBufferSize = 81920;

// Writes a chunk sequence of at most count bytes from the source's position;
// a source that ends early ends the run. Returns the data bytes written.
std::uint64_t WriteChunked(Classes::TStream& source, Classes::TStream& target, std::uint64_t count);
// Reads one chunk sequence into the target; EReadError when the source ends
// before the zero-length chunk (what was copied stays in the target).
std::uint64_t ReadChunked(Classes::TStream& source, Classes::TStream& target);
// Copies at most count bytes through a buffer of 81920 bytes.
std::uint64_t CopyStreamBytes(Classes::TStream& source, Classes::TStream& target, std::uint64_t count);
// Joins the parts; a rooted part replaces what came before.
std::string CombinePaths(std::initializer_list<std::string_view> parts);

// Colour flags (bits 0 to 3 of a set).
enum TEZelConsoleColor : std::uint8_t { ccRed = 1, ccGreen = 2, ccBlue = 4, ccIsBright = 8 };
using TEsZelConsoleColor = std::uint8_t;

class IZelConsoleWriter {
public:
    virtual ~IZelConsoleWriter() = default;
    // Held around a group of calls that must not interleave with other threads.
    virtual std::shared_ptr<Core::IZelCriticalSection> GetLock() const = 0;
    virtual void SetBackground(TEsZelConsoleColor colors) = 0;
    virtual void SetForeground(TEsZelConsoleColor colors) = 0;
    virtual void Write(std::string_view text) = 0;
    virtual void Write(std::string_view format, std::initializer_list<zel::FormatArg> args) = 0;
    virtual void WriteLn(std::string_view text) = 0;
    virtual void WriteLn(std::string_view format, std::initializer_list<zel::FormatArg> args) = 0;
    virtual void Reset() = 0;
    // Back to column 0; on a console the line is cleared.
    virtual void RewriteLine() = 0;
};

}  // namespace Zel::IO
