#pragma once
// Byte streams under the pipes' text readers: a bound on line length, and a
// descriptor read that a close or a wake can interrupt.
#include <pthread.h>

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>

#include "libs/foundation/text/ZelXDK.IO.Streams.h"

namespace ZelXDK::SeTC::Internal {

// Passes reads through and raises EInOutError once more than `maxLine` bytes
// arrive without a line end (CR or LF): a peer cannot make the reader hold an
// endless line. The reader above never needs more than one line plus its
// read-ahead, so the bound is exact.
class TLineBoundStream final : public IO::TStream {
public:
    TLineBoundStream(std::shared_ptr<IO::TStream> source, std::int64_t maxLine)
        : _source(std::move(source)), _maxLine(maxLine) {}

    std::int64_t Read(void* buffer, std::int64_t count) override;
    void Write(const void* buffer, std::int64_t count) override { _source->Write(buffer, count); }
    std::int64_t Seek(std::int64_t offset, IO::TSeekOrigin origin) override;

private:
    std::int64_t Overflow(std::int64_t allowed) noexcept;

    std::shared_ptr<IO::TStream> _source;
    std::int64_t _maxLine;
    std::int64_t _run = 0;  // bytes since the last line end
    bool _overflow = false;
};

// A blocking read that another thread can cut short. The waiting read is
// interrupted by a signal whose handler does nothing (installed once, without
// SA_RESTART); the wake is also remembered, so a read that had not yet reached
// the kernel when the signal came returns at once too (Wake sends the signal
// again until the read has seen it). Only the reading thread ever gets the
// signal, and only while it reads: what was sent is delivered before Read
// returns, so no other call of that thread is interrupted.
class TReadWake {
public:
    // Bytes read, 0 at the end of the input or on a failed read, or -1 once
    // woken (before the wait or during it), which clears the wake.
    std::int64_t Read(int fd, void* buffer, std::int64_t count);
    // The read under way, or else the next one, is woken. Returns once the read
    // under way has left its wait (for whatever reason) or after a few seconds.
    void Wake() noexcept;

private:
    // The reader's way in and out is one exchange of `_state` each; the lock
    // orders only the wakers, and a reader takes it only when one waits.
    enum : unsigned {
        kReading = 1,  // a read is under way (its thread in `_thread`)
        kAsked = 2,    // a wake waits for the read under way or the next one
        kSending = 4,  // a waker signals the reader, which stays until it is done
        kSent = 8,     // a signal was sent during the read under way
        kWaiting = 16, // a waker waits on `_left` for the read to leave
    };
    std::atomic<unsigned> _state{0};
    std::atomic<pthread_t> _thread{};
    std::mutex _lock;
    std::condition_variable _left;
};

// For its scope, the calling thread's next read through a TInterruptibleFdStream
// is `wake`'s (a packet's first read, when nothing is buffered). Woken, that
// read gives no byte, as the end of the input would, and Woken() tells which.
class TArmedRead {
public:
    explicit TArmedRead(TReadWake& wake) noexcept;
    ~TArmedRead();
    TArmedRead(const TArmedRead&) = delete;
    TArmedRead& operator=(const TArmedRead&) = delete;

    TReadWake& Wake() const noexcept { return _wake; }
    bool Woken() const noexcept { return _woken; }
    void SetWoken() noexcept { _woken = true; }

private:
    TReadWake& _wake;
    bool _woken = false;
};

// Reads a descriptor it does not own (`keep` may hold what keeps it open);
// after Interrupt every read returns as the end of the input, also one already
// waiting in poll. The first read in a TArmedRead scope waits in the kernel
// instead, and it is its wake, not Interrupt, that ends that wait.
class TInterruptibleFdStream final : public IO::TStream {
public:
    explicit TInterruptibleFdStream(int fd, std::shared_ptr<const void> keep = nullptr);
    ~TInterruptibleFdStream() override;
    TInterruptibleFdStream(const TInterruptibleFdStream&) = delete;
    TInterruptibleFdStream& operator=(const TInterruptibleFdStream&) = delete;

    std::int64_t Read(void* buffer, std::int64_t count) override;
    void Write(const void* buffer, std::int64_t count) override;
    std::int64_t Seek(std::int64_t offset, IO::TSeekOrigin origin) override;
    void Interrupt() noexcept;
    bool Interrupted() const noexcept { return _interrupted.load(); }

private:
    int _fd;
    std::shared_ptr<const void> _keep;
    int _wake[2] = {-1, -1};
    std::atomic<bool> _interrupted{false};
    std::int64_t _counted = 0;
    bool _tryFirst = true;  // the kernel reads this descriptor without waiting when asked
};

}  // namespace ZelXDK::SeTC::Internal

namespace ZelXDK::SeTC::Internal {
// Makes every read of the process's standard input through a SeTC input
// return as the end of the input, also one already waiting.
void InterruptStandardInput() noexcept;
}  // namespace ZelXDK::SeTC::Internal
