#pragma once
// Byte streams: the abstract stream the text readers and writers work on, a
// stream over a file descriptor and one in memory.
#include <cstdint>
#include <string>

#include "libs/foundation/core/ZelXDK.SysUtils.h"

namespace ZelXDK::IO {

// A failed write or seek of a file descriptor (errno kept).
class EInOutError : public SysUtils::EInOutError {
public:
    EInOutError(std::string message, int errorCode);
    int ErrorCode() const noexcept { return _errorCode; }

private:
    int _errorCode;
};

enum class TSeekOrigin { Beginning, Current, End };

class TStream {
public:
    virtual ~TStream() = default;
    // Up to count bytes; fewer (0 at the end) is not an error.
    virtual std::int64_t Read(void* buffer, std::int64_t count) = 0;
    // Writes all count bytes or raises.
    virtual void Write(const void* buffer, std::int64_t count) = 0;
    virtual std::int64_t Seek(std::int64_t offset, TSeekOrigin origin) = 0;
    virtual std::int64_t GetSize();
    virtual void SetSize(std::int64_t size);

    std::int64_t GetPosition() { return Seek(0, TSeekOrigin::Current); }
    void SetPosition(std::int64_t position) { Seek(position, TSeekOrigin::Beginning); }
};

// A stream over a file descriptor: a file, a pipe, a socket or a standard
// stream. A failed read counts as the end of the input (a closed pipe); a failed
// or short write raises EInOutError. Over a descriptor that cannot seek the
// position counts the bytes read and written and only Seek (0, Current) works.
class THandleStream : public TStream {
public:
    explicit THandleStream(int fd, bool ownsHandle = false);
    ~THandleStream() override;
    THandleStream(const THandleStream&) = delete;
    THandleStream& operator=(const THandleStream&) = delete;

    int Handle() const noexcept { return _fd; }

    std::int64_t Read(void* buffer, std::int64_t count) override;
    void Write(const void* buffer, std::int64_t count) override;
    std::int64_t Seek(std::int64_t offset, TSeekOrigin origin) override;
    std::int64_t GetSize() override;
    void SetSize(std::int64_t size) override;

private:
    int _fd;
    bool _ownsHandle;
    bool _seekable;
    std::int64_t _counted = 0;
};

class TMemoryStream : public TStream {
public:
    TMemoryStream() = default;
    explicit TMemoryStream(std::string bytes) : _data(std::move(bytes)) {}

    std::int64_t Read(void* buffer, std::int64_t count) override;
    void Write(const void* buffer, std::int64_t count) override;
    std::int64_t Seek(std::int64_t offset, TSeekOrigin origin) override;
    std::int64_t GetSize() override { return static_cast<std::int64_t>(_data.size()); }
    void SetSize(std::int64_t size) override;

    const std::string& Bytes() const noexcept { return _data; }

private:
    std::string _data;
    std::int64_t _pos = 0;
};

// Makes writing to a closed pipe or socket a failed write (EPIPE, raised as
// EInOutError) instead of a signal that kills the process. Call once at start.
void IgnoreSigPipe();

}  // namespace ZelXDK::IO
