/*
 * Moves bytes between streams, joins path parts, and implements the raw memory stream and the
 * console writer. The counted copies share ReadFull, whose short count tells them that the source
 * or the byte limit is exhausted. The memory stream either forwards to a block it owns or uses its
 * base class over a borrowed one. In the console writer the colour calls update one attribute,
 * which ApplyCurrent turns into an escape sequence sent through the same Write as the text.
 */
#include "libs/svcframework/core/Zel.IO.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <memory>
#include <vector>

#include "libs/svcframework/core/Zel.Core.Impl.h"
#include "libs/svcframework/core/Zel.IO.Impl.h"

namespace Zel::IO {

namespace {

// Reads until count bytes or the end of the source.
std::size_t ReadFull(Classes::TStream& source, std::uint8_t* buffer, std::size_t count) {
    std::size_t total = 0;
    // One Read may return fewer bytes than asked, so only 0 counts as the end; the callers treat a
    // total below a full buffer as their last round.
    while (total < count) {
        std::size_t n = source.Read(buffer + total, count - total);
        if (n == 0) break;
        total += n;
    }
    return total;
}

void WriteLength(Classes::TStream& target, std::uint16_t n) {
    // Low byte first: 4465 (0x1171) is written as 0x71, 0x11.
    std::uint8_t len[2] = {static_cast<std::uint8_t>(n & 0xFF), static_cast<std::uint8_t>(n >> 8)};
    target.WriteBuffer(len, 2);
}

}  // namespace

// Buffers are left uninitialised: each holds only what was just read into it,
// and zeroing 64 KiB per message cost more than the bytes moved.
std::uint64_t WriteChunked(Classes::TStream& source, Classes::TStream& target, std::uint64_t count) {
    auto buffer = std::make_unique_for_overwrite<std::uint8_t[]>(ChunkMax);
    std::uint64_t total = 0;
    std::size_t n;
    do {
        auto want = static_cast<std::size_t>(std::min<std::uint64_t>(count - total, ChunkMax));
        n = ReadFull(source, buffer.get(), want);
        WriteLength(target, static_cast<std::uint16_t>(n));
        target.WriteBuffer(buffer.get(), n);
        total += n;
    } while (n == ChunkMax);
    // A final short chunk needs the terminator, as with count 70000: 65535, 4465, 0. With count
    // 65535 the loop's second round reads nothing and has already written the zero length; one
    // more would be taken as another, empty sequence.
    if (n != 0) WriteLength(target, 0);
    return total;
}

std::uint64_t ReadChunked(Classes::TStream& source, Classes::TStream& target) {
    auto buffer = std::make_unique_for_overwrite<std::uint8_t[]>(ChunkMax);
    std::uint64_t total = 0;
    for (;;) {
        std::uint8_t len[2];
        source.ReadBuffer(len, 2);
        std::size_t n = len[0] | (static_cast<std::size_t>(len[1]) << 8);
        if (n == 0) break;
        // A 2-byte length is at most 65535, which is ChunkMax, so n fits the buffer.
        source.ReadBuffer(buffer.get(), n);
        target.WriteBuffer(buffer.get(), n);
        total += n;
    }
    return total;
}

std::uint64_t CopyStreamBytes(Classes::TStream& source, Classes::TStream& target, std::uint64_t count) {
    auto buffer = std::make_unique_for_overwrite<std::uint8_t[]>(CopyBufferSize);
    std::uint64_t total = 0;
    std::size_t n;
    do {
        auto want = static_cast<std::size_t>(std::min<std::uint64_t>(count - total, CopyBufferSize));
        n = ReadFull(source, buffer.get(), want);
        target.WriteBuffer(buffer.get(), n);
        total += n;
    } while (n == CopyBufferSize);
    return total;
}

std::string CombinePaths(std::initializer_list<std::string_view> parts) {
    if (parts.size() == 0) throw Core::EZelArgumentException("parts", "Previsto almeno un elemento");
    std::filesystem::path result(*parts.begin());
    // An empty part adds a separator if none is there: "a" and "" give "a/", and a following "b"
    // gives "a/b".
    for (auto it = parts.begin() + 1; it != parts.end(); ++it) result /= std::filesystem::path(*it);
    return result.string();
}

namespace Impl {

// ---- Raw memory stream ------------------------------------------------------

TTZelRawMemoryStream::TTZelRawMemoryStream(std::int64_t size) : _owned(std::make_unique<Classes::TMemoryStream>()) {
    if (size >= 0) _owned->SetSize(size);
}

TTZelRawMemoryStream::TTZelRawMemoryStream(TRZelBufferPtr buffer) {
    // The const is cast away for SetPointer's sake; Write stores nothing while _owned is null.
    SetPointer(const_cast<std::uint8_t*>(buffer.FirstBytePtr), buffer.BufferLen);
}

TTZelRawMemoryStream::TTZelRawMemoryStream(Classes::TStream& stream, bool copy) {
    auto* mem = dynamic_cast<Classes::TCustomMemoryStream*>(&stream);
    if (mem && !copy) {
        // A raw stream that owns its block keeps it in _owned, not in its own base class, so
        // Memory() would miss it; GetBuffer picks the right one.
        if (auto* raw = dynamic_cast<TTZelRawMemoryStream*>(mem)) {
            auto buf = raw->GetBuffer();
            SetPointer(const_cast<std::uint8_t*>(buf.FirstBytePtr), buf.BufferLen);
        } else {
            SetPointer(const_cast<std::uint8_t*>(mem->Memory()), mem->GetSize());
        }
        _position = stream.GetPosition();
        return;
    }
    _owned = std::make_unique<Classes::TMemoryStream>();
    // ReadToEnd moves the source, hence the saved position. A 10-byte source at position 4 yields
    // a 6-byte copy whose offset 0 is the source's offset 4.
    std::int64_t pos = stream.GetPosition();
    auto bytes = stream.ReadToEnd();
    stream.SetPosition(pos);
    _owned->WriteBuffer(bytes.data(), bytes.size());
    _owned->SetPosition(0);
}

std::size_t TTZelRawMemoryStream::Read(void* buffer, std::size_t count) {
    return _owned ? _owned->Read(buffer, count) : TCustomMemoryStream::Read(buffer, count);
}

std::size_t TTZelRawMemoryStream::Write(const void* buffer, std::size_t count) {
    return _owned ? _owned->Write(buffer, count) : 0;
}

std::int64_t TTZelRawMemoryStream::Seek(std::int64_t offset, Classes::TSeekOrigin origin) {
    return _owned ? _owned->Seek(offset, origin) : TCustomMemoryStream::Seek(offset, origin);
}

void TTZelRawMemoryStream::SetSize(std::int64_t size) {
    if (!_owned) throw Classes::EStreamError("Impossibile ridimensionare un blocco di memoria non posseduto");
    _owned->SetSize(size);
}

std::int64_t TTZelRawMemoryStream::GetSize() { return _owned ? _owned->GetSize() : TCustomMemoryStream::GetSize(); }

TRZelBufferPtr TTZelRawMemoryStream::GetBuffer() const {
    if (_owned) return TRZelBufferPtr::Create(_owned->Memory(), _owned->GetSize());
    return TRZelBufferPtr::Create(Memory(), const_cast<TTZelRawMemoryStream*>(this)->TCustomMemoryStream::GetSize());
}

// ---- Console writer ---------------------------------------------------------

TIZelConsoleWriter::TIZelConsoleWriter(int fd, bool attached)
    : _lock(Core::Impl::TIZelCriticalSection::Create()), _fd(fd), _attached(attached) {}

namespace {

std::shared_ptr<IZelConsoleWriter> MakeStdWriter(int fd, const char* failure) {
    try {
        return std::make_shared<TIZelConsoleWriter>(fd, ::isatty(fd) == 1);
    } catch (...) {
        throw EZelIOException(failure, std::current_exception());
    }
}

}  // namespace

std::shared_ptr<IZelConsoleWriter> TIZelConsoleWriter::GetStdOut() {
    // A local static is initialised once even with several threads calling; if MakeStdWriter
    // throws, the next call tries again.
    static const std::shared_ptr<IZelConsoleWriter> writer =
        MakeStdWriter(STDOUT_FILENO, "Impossibile accedere allo standard output.");
    return writer;
}

std::shared_ptr<IZelConsoleWriter> TIZelConsoleWriter::GetStdErr() {
    static const std::shared_ptr<IZelConsoleWriter> writer =
        MakeStdWriter(STDERR_FILENO, "Impossibile accedere allo standard error.");
    return writer;
}

namespace {

std::uint8_t Nibble(TEsZelConsoleColor colors) {
    // Moves the flags to attribute order: ccRed | ccIsBright (9) becomes 12.
    return static_cast<std::uint8_t>(((colors & ccRed) ? 4 : 0) | ((colors & ccGreen) ? 2 : 0) |
                                     ((colors & ccBlue) ? 1 : 0) | ((colors & ccIsBright) ? 8 : 0));
}

// ANSI colour number (red 1, green 2, blue 4) of an attribute nibble.
int AnsiIndex(std::uint8_t nibble) {
    // Red and blue trade places and the bright bit is dropped: 12 gives 1, and red with green, 6,
    // gives 3.
    return ((nibble & 4) ? 1 : 0) | ((nibble & 2) ? 2 : 0) | ((nibble & 1) ? 4 : 0);
}

}  // namespace

void TIZelConsoleWriter::Apply(std::uint8_t attr) {
    // A zero nibble leaves that half alone, so a foreground call keeps the background: 0x1C with
    // attr 0x02 becomes 0x12. An empty colour set thus changes nothing, and Reset is the way back
    // to the default.
    if (attr & 0x0F) _curAttr = static_cast<std::uint8_t>((_curAttr & 0xF0) | (attr & 0x0F));
    if (attr & 0xF0) _curAttr = static_cast<std::uint8_t>((_curAttr & 0x0F) | (attr & 0xF0));
    ApplyCurrent();
}

void TIZelConsoleWriter::ApplyCurrent() {
    if (!_attached) return;
    std::uint8_t fg = _curAttr & 0x0F, bg = _curAttr >> 4;
    // The sequence starts with 0, which clears earlier colours, then names both halves again; a
    // zero half stays at the terminal's default. 0x1C gives ESC[0;91;44m.
    std::string seq = "\x1b[0";
    if (fg) seq += ";" + std::to_string(((fg & 8) ? 90 : 30) + AnsiIndex(fg));
    if (bg) seq += ";" + std::to_string(((bg & 8) ? 100 : 40) + AnsiIndex(bg));
    seq += "m";
    Write(seq);
}

void TIZelConsoleWriter::SetBackground(TEsZelConsoleColor colors) { Apply(static_cast<std::uint8_t>(Nibble(colors) << 4)); }
void TIZelConsoleWriter::SetForeground(TEsZelConsoleColor colors) { Apply(Nibble(colors)); }

void TIZelConsoleWriter::Reset() {
    _curAttr = _defAttr;
    ApplyCurrent();
}

void TIZelConsoleWriter::Write(std::string_view text) {
    const char* p = text.data();
    std::size_t left = text.size();
    while (left > 0) {
        // write may take only part of the text, so the loop goes on from where it stopped; a
        // signal that came before any byte went out (EINTR) just repeats the call.
        ssize_t n = ::write(_fd, p, left);
        if (n < 0) {
            if (errno == EINTR) continue;
            throw SysUtils::EInOutError(std::string("Errore di scrittura sulla console: ") + std::strerror(errno));
        }
        p += n;
        left -= static_cast<std::size_t>(n);
    }
}

void TIZelConsoleWriter::Write(std::string_view format, std::initializer_list<zel::FormatArg> args) {
    Write(zel::Format(format, args));
}

void TIZelConsoleWriter::WriteLn(std::string_view text) { Write(std::string(text) + "\n"); }

void TIZelConsoleWriter::WriteLn(std::string_view format, std::initializer_list<zel::FormatArg> args) {
    WriteLn(zel::Format(format, args));
}

void TIZelConsoleWriter::RewriteLine() {
    Write("\r");
    // ESC[2K clears the line without moving the cursor, so the carriage return is still needed;
    // redirected output gets the return alone.
    if (_attached) Write("\x1b[2K");
}

}  // namespace Impl

}  // namespace Zel::IO
