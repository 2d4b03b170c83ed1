#pragma once
#include <memory>

#include "libs/svcframework/core/Zel.IO.h"

namespace Zel::IO::Impl {

// A readable, seekable stream over one block of memory, owned or borrowed.
// A borrowed block is never freed nor written: a write stores nothing.
class TTZelRawMemoryStream : public Classes::TCustomMemoryStream {
public:
    // A new owned block of size bytes (none when size is negative).
    explicit TTZelRawMemoryStream(std::int64_t size);
    // A foreign block, borrowed.
    explicit TTZelRawMemoryStream(TRZelBufferPtr buffer);
    // copy clear and a memory stream: its block, borrowed, at its position
    // (the stream must outlive this one). Otherwise an owned copy of the bytes
    // from the stream's position to its end; the source's position is kept.
    TTZelRawMemoryStream(Classes::TStream& stream, bool copy);

    std::size_t Read(void* buffer, std::size_t count) override;
    std::size_t Write(const void* buffer, std::size_t count) override;
    std::int64_t Seek(std::int64_t offset, Classes::TSeekOrigin origin) override;
    void SetSize(std::int64_t size) override;
    std::int64_t GetSize() override;

    bool IsOwned() const noexcept { return _owned != nullptr; }
    // The block's address and length.
    TRZelBufferPtr GetBuffer() const;

private:
    std::unique_ptr<Classes::TMemoryStream> _owned;
};

// Standard output or error with a lock and colours. On a terminal colours are
// ANSI sequences made from the console attribute (foreground in the low
// nibble, background in the high one; red 4, green 2, blue 1, bright 8).
class TIZelConsoleWriter final : public Core::TIZelBase, public IZelConsoleWriter {
public:
    // attached: the descriptor is a terminal (colours and line clearing apply).
    TIZelConsoleWriter(int fd, bool attached);

    // The one writer of the process over each stream, made at the first call.
    static std::shared_ptr<IZelConsoleWriter> GetStdOut();
    static std::shared_ptr<IZelConsoleWriter> GetStdErr();

    std::shared_ptr<Core::IZelCriticalSection> GetLock() const override { return _lock; }
    void SetBackground(TEsZelConsoleColor colors) override;
    void SetForeground(TEsZelConsoleColor colors) override;
    void Write(std::string_view text) override;
    void Write(std::string_view format, std::initializer_list<zel::FormatArg> args) override;
    void WriteLn(std::string_view text) override;
    void WriteLn(std::string_view format, std::initializer_list<zel::FormatArg> args) override;
    void Reset() override;
    void RewriteLine() override;

    std::uint8_t CurrentAttribute() const noexcept { return _curAttr; }

private:
    void Apply(std::uint8_t attr);
    void ApplyCurrent();

    std::shared_ptr<Core::IZelCriticalSection> _lock;
    int _fd;
    bool _attached;
    std::uint8_t _curAttr = 0;
    std::uint8_t _defAttr = 0;  // a terminal's own colours: ANSI default
};

}  // namespace Zel::IO::Impl
