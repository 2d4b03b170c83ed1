#pragma once
// Byte streams under the pipes' text readers: a bound on line length, and a
// descriptor read that a close can interrupt.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>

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

// Reads a descriptor it does not own; after Interrupt every read (also one
// already waiting) returns as the end of the input.
class TInterruptibleFdStream final : public IO::TStream {
public:
    explicit TInterruptibleFdStream(int fd);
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
