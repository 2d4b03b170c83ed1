/*
 * Implements byte streams over a file descriptor and over a string in memory, with default size
 * handling for other streams. The position is the kernel's own for a seekable descriptor, a
 * running byte count for a pipe or socket, and an index for memory. Failed writes, seeks and
 * truncations raise with the errno text, while a failed read returns 0 just as the end of input
 * does.
 */
#include "libs/foundation/text/ZelXDK.IO.Streams.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

namespace ZelXDK::IO {

namespace {
int Whence(TSeekOrigin origin) {
    switch (origin) {
        case TSeekOrigin::Beginning: return SEEK_SET;
        case TSeekOrigin::Current: return SEEK_CUR;
        case TSeekOrigin::End: return SEEK_END;
    }
    return SEEK_SET;
}
}  // namespace

EInOutError::EInOutError(std::string message, int errorCode)
    : SysUtils::EInOutError(std::move(message)), _errorCode(errorCode) {}

// Measures by seeking to the end and back, so it needs a stream that can seek both ways.
std::int64_t TStream::GetSize() {
    std::int64_t pos = Seek(0, TSeekOrigin::Current);
    std::int64_t size = Seek(0, TSeekOrigin::End);
    Seek(pos, TSeekOrigin::Beginning);
    return size;
}

void TStream::SetSize(std::int64_t) {
    throw SysUtils::ENotSupportedException("Il flusso non consente di cambiarne la dimensione.");
}

// A seek that moves nothing tells once, at construction, whether the descriptor can seek; it fails
// on a pipe or socket.
THandleStream::THandleStream(int fd, bool ownsHandle)
    : _fd(fd), _ownsHandle(ownsHandle), _seekable(::lseek(fd, 0, SEEK_CUR) != -1) {}

THandleStream::~THandleStream() {
    if (_ownsHandle && _fd >= 0) ::close(_fd);
}

std::int64_t THandleStream::Read(void* buffer, std::int64_t count) {
    if (count <= 0) return 0;
    for (;;) {
        ssize_t n = ::read(_fd, buffer, static_cast<std::size_t>(count));
        if (n >= 0) {
            _counted += n;
            return n;
        }
        // A signal that interrupts the call is no end of input, so the read is repeated.
        if (errno != EINTR) return 0;
    }
}

void THandleStream::Write(const void* buffer, std::int64_t count) {
    auto p = static_cast<const char*>(buffer);
    while (count > 0) {
        // The kernel may accept only part: if 4 of 10 bytes are taken, the loop goes on with the
        // other 6.
        ssize_t n = ::write(_fd, p, static_cast<std::size_t>(count));
        if (n < 0) {
            if (errno == EINTR) continue;
            // Saved first, because building the message can change errno.
            int err = errno;
            throw EInOutError(std::string("Scrittura non riuscita: ") + std::strerror(err), err);
        }
        // Without this a write that takes nothing would loop for ever. No errno is set in that
        // case, so EIO stands in.
        if (n == 0) throw EInOutError("Scrittura non riuscita: nessun byte scritto.", EIO);
        p += n;
        count -= n;
        _counted += n;
    }
}

std::int64_t THandleStream::Seek(std::int64_t offset, TSeekOrigin origin) {
    if (!_seekable) {
        // Lets GetPosition work on a pipe, which TZelStreamReader needs in its constructor.
        if (offset == 0 && origin == TSeekOrigin::Current) return _counted;
        throw SysUtils::ENotSupportedException("Il flusso non consente lo spostamento.");
    }
    off_t r = ::lseek(_fd, offset, Whence(origin));
    if (r < 0) {
        int err = errno;
        throw EInOutError(std::string("Spostamento non riuscito: ") + std::strerror(err), err);
    }
    return r;
}

std::int64_t THandleStream::GetSize() {
    struct stat st {};
    if (::fstat(_fd, &st) != 0 || !_seekable) return 0;
    return st.st_size;
}

void THandleStream::SetSize(std::int64_t size) {
    if (::ftruncate(_fd, size) != 0) {
        int err = errno;
        throw EInOutError(std::string("Impossibile cambiare la dimensione: ") + std::strerror(err), err);
    }
}

std::int64_t TMemoryStream::Read(void* buffer, std::int64_t count) {
    auto size = static_cast<std::int64_t>(_data.size());
    // Seek may leave the position past the end; reading there gives 0.
    if (count <= 0 || _pos >= size) return 0;
    std::int64_t n = std::min(count, size - _pos);
    std::memcpy(buffer, _data.data() + _pos, static_cast<std::size_t>(n));
    _pos += n;
    return n;
}

void TMemoryStream::Write(const void* buffer, std::int64_t count) {
    if (count <= 0) return;
    auto end = static_cast<std::size_t>(_pos + count);
    // Writing past the end fills the gap with zero bytes: with size 3, position 5 and 2 bytes to
    // write, the size becomes 7 and bytes 3 and 4 are zero.
    if (end > _data.size()) _data.resize(end);
    std::memcpy(_data.data() + _pos, buffer, static_cast<std::size_t>(count));
    _pos += count;
}

std::int64_t TMemoryStream::Seek(std::int64_t offset, TSeekOrigin origin) {
    std::int64_t base = origin == TSeekOrigin::Beginning ? 0
                        : origin == TSeekOrigin::Current ? _pos
                                                         : static_cast<std::int64_t>(_data.size());
    std::int64_t target = base + offset;
    // Only a negative target is refused; one beyond the size is kept, and the data grows at the
    // next write.
    if (target < 0) throw SysUtils::EArgumentOutOfRangeException("Posizione non valida nel flusso.");
    _pos = target;
    return _pos;
}

void TMemoryStream::SetSize(std::int64_t size) {
    if (size < 0) throw SysUtils::EArgumentOutOfRangeException("Dimensione non valida del flusso.");
    _data.resize(static_cast<std::size_t>(size));
    // Shrinking pulls the position back to the new end: at position 8, a size of 5 leaves it at 5.
    _pos = std::min(_pos, size);
}

// The setting covers the whole process and is inherited by programs it executes.
void IgnoreSigPipe() {
    struct sigaction sa {};
    sa.sa_handler = SIG_IGN;
    sigemptyset(&sa.sa_mask);
    ::sigaction(SIGPIPE, &sa, nullptr);
}

}  // namespace ZelXDK::IO
