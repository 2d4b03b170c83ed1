#pragma once
// Read-ahead buffer over a byte stream: readers that must not read past what
// they need (lines over a pipe) look at buffered bytes and consume only those
// they use; the rest stays for the next read.
#include <cstdint>
#include <memory>
#include <new>
#include <utility>
#include <vector>

#include "libs/foundation/text/ZelXDK.IO.Streams.h"

namespace ZelXDK::IO {

enum class BufferedStreamOption { BufferedStreamOwnsSource };
using BufferedStreamOptions = unsigned;  // bit set of BufferedStreamOption
constexpr BufferedStreamOptions BufferedStreamOwnsSource = 1u << 0;

class BufferedStream : public TStream {
public:
    BufferedStream(TStream* sourceStream, BufferedStreamOptions options, std::int32_t bufferChunkSize);
    ~BufferedStream() override;
    BufferedStream(const BufferedStream&) = delete;
    BufferedStream& operator=(const BufferedStream&) = delete;

    TStream* SourceStream() const noexcept { return _source; }
    bool OwnsSourceStream() const noexcept { return _ownsSource; }
    std::int32_t BufferChunkSize() const noexcept { return _chunk; }
    // The unread bytes: BufferedDataLength() of them from BufferedData().
    const std::uint8_t* BufferedData() const noexcept { return _buf.data() + _front; }
    std::int32_t BufferedDataLength() const noexcept { return _length; }

    std::int64_t Read(void* buffer, std::int64_t count) override;
    // Raises ENotSupportedException "TBufferedStream does not support writing".
    void Write(const void* buffer, std::int64_t count) override;
    std::int64_t Seek(std::int64_t offset, TSeekOrigin origin) override;
    std::int64_t GetSize() override;
    void SetSize(std::int64_t size) override;

    // Appends up to one chunk from the source; false when it brought less.
    // `got` receives the number of bytes read.
    bool FillBuffer(std::int32_t* got = nullptr);
    void ConsumeBuffer(std::int32_t size);
    void DiscardBuffer();

private:
    TStream* _source;
    bool _ownsSource;
    std::int32_t _chunk;
    std::int32_t _front = 0;
    // Grown bytes are left uninitialised: a fill writes them at once, and
    // zeroing a whole chunk for every line read over a pipe cost more than
    // the line itself.
    template <class T>
    struct TUninitialised : std::allocator<T> {
        template <class U>
        struct rebind {
            using other = TUninitialised<U>;
        };
        template <class U>
        void construct(U* p) noexcept {
            ::new (static_cast<void*>(p)) U;
        }
        template <class U, class... A>
        void construct(U* p, A&&... args) {
            ::new (static_cast<void*>(p)) U(std::forward<A>(args)...);
        }
    };
    std::vector<std::uint8_t, TUninitialised<std::uint8_t>> _buf;
    std::int32_t _length = 0;
    std::int64_t _position;
};

}  // namespace ZelXDK::IO
