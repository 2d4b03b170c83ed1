#include "libs/foundation/setc/internal/SetcStreams.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/uio.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "libs/foundation/core/ZelXDK.SysUtils.h"
#include "libs/foundation/text/BufStreamReader.h"

namespace ZelXDK::SeTC::Internal {

std::int64_t TLineBoundStream::Read(void* buffer, std::int64_t count) {
    // The reader reads ahead: the bytes before the overlong run still make
    // their lines; the refusal comes with the read that needs more of it.
    if (_overflow) throw IO::EInOutError("Linea SeTC più lunga di " + std::to_string(_maxLine) + " byte.", 0);
    std::int64_t got = _source->Read(buffer, count);
    if (got <= 0) return got;
    const auto* p = static_cast<const char*>(buffer);
    const auto n = static_cast<std::size_t>(got);
    // Only the run before the first line end and the one after the last can
    // be too long: the bytes between them are whole lines.
    std::size_t first = IO::FindLineEnd(p, n);
    if (first == n) {
        if (_run + got > _maxLine) return Overflow(_maxLine - _run);
        _run += got;
        return got;
    }
    if (_run + static_cast<std::int64_t>(first) > _maxLine) return Overflow(_maxLine - _run);
    std::size_t last = n - 1;
    while (p[last] != '\n' && p[last] != '\r') --last;
    for (std::size_t from = first + 1; from <= last;) {
        std::size_t next = from + IO::FindLineEnd(p + from, last + 1 - from);
        if (static_cast<std::int64_t>(next - from) > _maxLine) return Overflow(static_cast<std::int64_t>(from) + _maxLine);
        from = next + 1;
    }
    const auto tail = static_cast<std::int64_t>(n - 1 - last);
    if (tail > _maxLine) return Overflow(static_cast<std::int64_t>(last + 1) + _maxLine);
    _run = tail;
    return got;
}

// The read gives the bytes up to and including the first one past the bound.
std::int64_t TLineBoundStream::Overflow(std::int64_t allowed) noexcept {
    _overflow = true;
    return allowed + 1;
}

std::int64_t TLineBoundStream::Seek(std::int64_t offset, IO::TSeekOrigin origin) {
    return _source->Seek(offset, origin);
}

TInterruptibleFdStream::TInterruptibleFdStream(int fd) : _fd(fd) {
    if (::pipe2(_wake, O_CLOEXEC | O_NONBLOCK) != 0)
        throw IO::EInOutError(std::string("pipe2: ") + std::strerror(errno), errno);
}

TInterruptibleFdStream::~TInterruptibleFdStream() {
    ::close(_wake[0]);
    ::close(_wake[1]);
}

std::int64_t TInterruptibleFdStream::Read(void* buffer, std::int64_t count) {
    if (count <= 0) return 0;
    for (;;) {
        if (_interrupted.load()) return 0;
        if (_tryFirst) {
            // The pipe's reader has mostly polled already: bytes that are there
            // are read at once, and only a read that would wait waits in poll.
            iovec part{buffer, static_cast<std::size_t>(count)};
            ssize_t n = ::preadv2(_fd, &part, 1, -1, RWF_NOWAIT);
            if (n >= 0) {
                _counted += n;
                return n;
            }
            if (errno == EOPNOTSUPP || errno == EINVAL || errno == ESPIPE) {
                _tryFirst = false;  // this descriptor cannot be asked so: poll first from now on
            } else if (errno != EAGAIN && errno != EINTR) {
                return 0;  // a failed read is the end of the input, as below
            }
        }
        pollfd fds[2] = {{_fd, POLLIN, 0}, {_wake[0], POLLIN, 0}};
        int r = ::poll(fds, 2, -1);
        if (r < 0) {
            if (errno == EINTR) continue;
            return 0;
        }
        if (fds[1].revents != 0 || _interrupted.load()) return 0;
        if (fds[0].revents == 0) continue;
        ssize_t n = ::read(_fd, buffer, static_cast<std::size_t>(count));
        if (n < 0) {
            if (errno == EINTR || errno == EAGAIN) continue;
            return 0;  // a failed read is the end of the input, as for any descriptor stream
        }
        _counted += n;
        return n;
    }
}

void TInterruptibleFdStream::Write(const void*, std::int64_t) {
    throw SysUtils::ENotSupportedException("TInterruptibleFdStream: scrittura non supportata.");
}

std::int64_t TInterruptibleFdStream::Seek(std::int64_t offset, IO::TSeekOrigin origin) {
    if (offset == 0 && origin == IO::TSeekOrigin::Current) return _counted;
    throw SysUtils::ENotSupportedException("TInterruptibleFdStream: posizionamento non supportato.");
}

void TInterruptibleFdStream::Interrupt() noexcept {
    _interrupted.store(true);
    char b = 1;
    [[maybe_unused]] ssize_t n = ::write(_wake[1], &b, 1);
}

}  // namespace ZelXDK::SeTC::Internal
