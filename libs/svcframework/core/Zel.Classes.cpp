/*
 * Implements the shared stream helpers and the memory and file streams. The base class builds its
 * exact reads and writes, its size query and ReadToEnd on the virtual Read, Write and Seek, so a
 * subclass supplies just those primitives. The memory stream keeps its bytes in a vector and must
 * tell the base class where they are after each change; the file stream wraps one descriptor and
 * turns system errors into exceptions.
 */
#include "libs/svcframework/core/Zel.Classes.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace Zel::Classes {

std::int64_t TStream::GetSize() {
    // The size is found by moving to the end, so the old position is remembered and restored. The
    // two seeks are not atomic; another user of the same stream in between would see the wrong
    // position.
    std::int64_t pos = Seek(0, TSeekOrigin::soCurrent);
    std::int64_t size = Seek(0, TSeekOrigin::soEnd);
    Seek(pos, TSeekOrigin::soBeginning);
    return size;
}

void TStream::ReadBuffer(void* buffer, std::size_t count) {
    auto* p = static_cast<std::uint8_t*>(buffer);
    while (count > 0) {
        std::size_t n = Read(p, count);
        // Zero bytes means the end was reached too early. Whatever was read before stays in the
        // buffer, and the position has moved past it.
        if (n == 0) throw EReadError();
        p += n;
        count -= n;
    }
}

void TStream::WriteBuffer(const void* buffer, std::size_t count) {
    const auto* p = static_cast<const std::uint8_t*>(buffer);
    while (count > 0) {
        std::size_t n = Write(p, count);
        if (n == 0) throw EWriteError();
        p += n;
        count -= n;
    }
}

std::vector<std::uint8_t> TStream::ReadToEnd() {
    std::vector<std::uint8_t> out;
    std::uint8_t buf[65536];
    for (;;) {
        std::size_t n = Read(buf, sizeof buf);
        if (n == 0) break;
        out.insert(out.end(), buf, buf + n);
    }
    return out;
}

std::size_t TCustomMemoryStream::Read(void* buffer, std::size_t count) {
    // Seek may leave the position beyond the end, which reads as the end of the stream. Otherwise
    // the count is cut to what is left: size 10, position 8 and count 5 give 2 bytes.
    if (_position >= _size || count == 0) return 0;
    std::size_t n = static_cast<std::size_t>(std::min<std::int64_t>(static_cast<std::int64_t>(count), _size - _position));
    std::memcpy(buffer, _memory + _position, n);
    _position += static_cast<std::int64_t>(n);
    return n;
}

std::int64_t TCustomMemoryStream::Seek(std::int64_t offset, TSeekOrigin origin) {
    std::int64_t base = origin == TSeekOrigin::soBeginning ? 0 : origin == TSeekOrigin::soCurrent ? _position : _size;
    std::int64_t pos = base + offset;
    // Only a negative position is refused, before _position changes. One past the end is allowed,
    // and a later Write fills the gap.
    if (pos < 0) throw EStreamError("Posizione non valida nel flusso");
    _position = pos;
    return _position;
}

std::size_t TMemoryStream::Write(const void* buffer, std::size_t count) {
    if (count == 0) return 0;
    std::size_t end = static_cast<std::size_t>(_position) + count;
    if (end > _data.size()) {
        // A stream built by small writes (a frame's parts) grows from a few
        // hundred bytes, not by doubling from the first write's size.
        if (end > _data.capacity()) _data.reserve(std::max({end, _data.capacity() * 2, std::size_t(256)}));
        // New bytes are zero, which also fills a gap left by seeking past the end: 4 bytes,
        // position 10 and a write of 2 give size 12 with bytes 4 to 9 zero.
        _data.resize(end);
    }
    std::memcpy(_data.data() + _position, buffer, count);
    _position = static_cast<std::int64_t>(end);
    // The vector may have moved its storage, so the base class gets the new address and size
    // before anyone reads.
    SetPointer(_data.data(), static_cast<std::int64_t>(_data.size()));
    return count;
}

void TMemoryStream::SetSize(std::int64_t size) {
    if (size < 0) throw EStreamError("Dimensione non valida del flusso");
    _data.resize(static_cast<std::size_t>(size));
    SetPointer(_data.data(), size);
    // Shrinking pulls the position back to the new end; growing leaves it where it was.
    if (_position > size) _position = size;
}

TFileStream::TFileStream(const std::string& path, TFileOpen mode, bool exclusive) : _path(path) {
    // The descriptor is closed on exec, so programs started by this process do not inherit it.
    int flags = O_CLOEXEC;
    switch (mode) {
        case TFileOpen::fmCreate: flags |= O_RDWR | O_CREAT | O_TRUNC; break;
        case TFileOpen::fmOpenRead: flags |= O_RDONLY; break;
        case TFileOpen::fmOpenReadWrite: flags |= O_RDWR; break;
        case TFileOpen::fmOpenOrCreate: flags |= O_RDWR | O_CREAT; break;
    }
    _fd = ::open(path.c_str(), flags, 0600);
    if (_fd < 0) throw EFOpenError("Impossibile aprire il file \"" + path + "\": " + std::strerror(errno));
    // LOCK_NB makes a held lock fail at once instead of waiting for the other holder.
    if (exclusive && ::flock(_fd, LOCK_EX | LOCK_NB) != 0) {
        // close may overwrite errno, so it is saved first. The descriptor is closed by hand
        // because the destructor does not run when a constructor throws.
        int err = errno;
        ::close(_fd);
        _fd = -1;
        throw EFOpenError("Impossibile aprire il file \"" + path + "\": " +
                          (err == EWOULDBLOCK ? std::string("file in uso da un altro processo") : std::strerror(err)));
    }
}

TFileStream::~TFileStream() {
    if (_fd >= 0) ::close(_fd);
}

std::size_t TFileStream::Read(void* buffer, std::size_t count) {
    for (;;) {
        ssize_t n = ::read(_fd, buffer, count);
        // One call may return fewer bytes than asked, which ReadBuffer makes up for by looping;
        // zero is the end of the file. A call interrupted by a signal is simply repeated.
        if (n >= 0) return static_cast<std::size_t>(n);
        if (errno != EINTR) throw EReadError("Errore di lettura del file \"" + _path + "\": " + std::strerror(errno));
    }
}

std::size_t TFileStream::Write(const void* buffer, std::size_t count) {
    for (;;) {
        ssize_t n = ::write(_fd, buffer, count);
        if (n >= 0) return static_cast<std::size_t>(n);
        if (errno != EINTR) throw EWriteError("Errore di scrittura del file \"" + _path + "\": " + std::strerror(errno));
    }
}

std::int64_t TFileStream::Seek(std::int64_t offset, TSeekOrigin origin) {
    int whence = origin == TSeekOrigin::soBeginning ? SEEK_SET : origin == TSeekOrigin::soCurrent ? SEEK_CUR : SEEK_END;
    off_t pos = ::lseek(_fd, offset, whence);
    if (pos < 0) throw EStreamError("Posizione non valida nel file \"" + _path + "\"");
    return pos;
}

void TFileStream::SetSize(std::int64_t size) {
    if (::ftruncate(_fd, size) != 0)
        throw EStreamError("Impossibile ridimensionare il file \"" + _path + "\": " + std::strerror(errno));
    // ftruncate does not move the file offset. Without this a write after shrinking would leave a
    // hole of zeros before it.
    if (GetPosition() > size) Seek(size, TSeekOrigin::soBeginning);
}

}  // namespace Zel::Classes
