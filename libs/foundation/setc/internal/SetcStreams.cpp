#include "libs/foundation/setc/internal/SetcStreams.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/uio.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <utility>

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
    if (_run + got <= _maxLine) {
        // No run in these bytes can pass the bound: only the one after the last
        // line end goes on into the next read.
        const void* lf = ::memrchr(p, '\n', n);
        const std::size_t afterLf = lf ? static_cast<std::size_t>(static_cast<const char*>(lf) - p) + 1 : 0;
        const void* cr = ::memrchr(p + afterLf, '\r', n - afterLf);
        const std::size_t after = cr ? static_cast<std::size_t>(static_cast<const char*>(cr) - p) + 1 : afterLf;
        _run = lf || cr ? static_cast<std::int64_t>(n - after) : _run + got;
        return got;
    }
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

namespace {

int WakeSignal() noexcept { return SIGRTMIN + 4; }

void IgnoreWake(int) {}

// The handler is installed once for the process, and the signal is let through
// once in each thread that reads.
void PrepareWakeSignal() {
    static const int installed = [] {
        struct sigaction action {};
        action.sa_handler = IgnoreWake;
        sigemptyset(&action.sa_mask);
        action.sa_flags = 0;  // no SA_RESTART: the waiting read returns EINTR
        return ::sigaction(WakeSignal(), &action, nullptr) == 0 ? 0 : errno;
    }();
    if (installed != 0)
        throw IO::EInOutError(std::string("sigaction: ") + std::strerror(installed), installed);
    thread_local bool unblocked = false;
    if (unblocked) return;
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, WakeSignal());
    if (const int error = ::pthread_sigmask(SIG_UNBLOCK, &set, nullptr); error != 0)
        throw IO::EInOutError(std::string("pthread_sigmask: ") + std::strerror(error), error);
    unblocked = true;
}

// Every return from the kernel delivers the signals pending for this thread:
// once none of ours is pending, none can interrupt a later call.
void SettleWakeSignals() noexcept {
    sigset_t pending;
    for (int i = 0; i < 64; ++i)
        if (::sigpending(&pending) != 0 || !sigismember(&pending, WakeSignal())) return;
}

thread_local TArmedRead* t_armed = nullptr;

}  // namespace

std::int64_t TReadWake::Read(int fd, void* buffer, std::int64_t count) {
    PrepareWakeSignal();
    _thread.store(::pthread_self(), std::memory_order_relaxed);  // published by the exchange below
    unsigned s = _state.load(std::memory_order_acquire);
    for (;;) {
        if (s & kAsked) {
            if (_state.compare_exchange_weak(s, s & ~kAsked, std::memory_order_acq_rel)) return -1;
        } else if (_state.compare_exchange_weak(s, (s & kWaiting) | kReading, std::memory_order_acq_rel)) {
            break;
        }
    }
    ssize_t n;
    int error;
    for (;;) {
        n = ::read(fd, buffer, static_cast<std::size_t>(count));
        error = n < 0 ? errno : 0;
        if (error == EAGAIN) {  // a descriptor set non-blocking by its owner: wait here
            pollfd ready{fd, POLLIN, 0};
            if (::poll(&ready, 1, -1) >= 0) continue;
            error = errno;
        }
        if (error == EINTR && !(_state.load(std::memory_order_acquire) & kAsked)) continue;  // somebody else's signal
        break;
    }
    const bool interrupted = error == EINTR;
    s = _state.load(std::memory_order_acquire);
    for (;;) {
        if (s & kSending) {  // its signal must be pending before this read is over: a moment's wait
            std::this_thread::yield();
            s = _state.load(std::memory_order_acquire);
            continue;
        }
        // Woken, the wake is spent; a wake that came with the bytes is the next read's.
        const unsigned left = s & (interrupted ? kWaiting : kWaiting | kAsked);
        if (_state.compare_exchange_weak(s, left, std::memory_order_acq_rel)) break;
    }
    if (s & kWaiting) {
        { std::lock_guard guard(_lock); }  // the waker is in its wait or sees the read gone
        _left.notify_all();
    }
    if (s & kSent) SettleWakeSignals();
    if (interrupted) return -1;  // woken: only a wake asked for ends the read so
    return n < 0 ? 0 : n;  // a failed read is the end of the input
}

void TReadWake::Wake() noexcept {
    std::unique_lock guard(_lock);
    _state.fetch_or(kAsked | kWaiting, std::memory_order_acq_rel);
    // The signal can come between the reader's look at the wake and its entry
    // into the kernel; then only the next one interrupts the wait.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    auto pause = std::chrono::microseconds(20);
    unsigned s = _state.load(std::memory_order_acquire);
    while ((s & kReading) && (s & kAsked) && std::chrono::steady_clock::now() < deadline) {
        if (!_state.compare_exchange_weak(s, s | kSending | kSent, std::memory_order_acq_rel)) continue;
        const int sent = ::pthread_kill(_thread.load(std::memory_order_relaxed), WakeSignal());
        _state.fetch_and(~kSending, std::memory_order_acq_rel);
        if (sent != 0) break;
        _left.wait_for(guard, pause);
        pause = std::min(pause * 2, std::chrono::microseconds(10'000));
        s = _state.load(std::memory_order_acquire);
    }
    _state.fetch_and(~kWaiting, std::memory_order_acq_rel);
}

TArmedRead::TArmedRead(TReadWake& wake) noexcept : _wake(wake) { t_armed = this; }

TArmedRead::~TArmedRead() { t_armed = nullptr; }

TInterruptibleFdStream::TInterruptibleFdStream(int fd, std::shared_ptr<const void> keep)
    : _fd(fd), _keep(std::move(keep)) {
    if (::pipe2(_wake, O_CLOEXEC | O_NONBLOCK) != 0)
        throw IO::EInOutError(std::string("pipe2: ") + std::strerror(errno), errno);
}

TInterruptibleFdStream::~TInterruptibleFdStream() {
    ::close(_wake[0]);
    ::close(_wake[1]);
}

std::int64_t TInterruptibleFdStream::Read(void* buffer, std::int64_t count) {
    if (count <= 0) return 0;
    if (TArmedRead* armed = std::exchange(t_armed, nullptr)) {
        if (_interrupted.load()) return 0;
        const std::int64_t n = armed->Wake().Read(_fd, buffer, count);
        if (n < 0) {
            armed->SetWoken();
            return 0;
        }
        _counted += n;
        return n;
    }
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
