#pragma once
// Lines, delimited runs and characters decoded from UTF-8 bytes of a
// BufferedStream. Over a pipe every operation waits for the bytes it needs and
// never reads further than the next line end.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "libs/foundation/text/BufStream.h"

namespace ZelXDK::IO {

// Index of the first line end (LF or CR) among `n` bytes, `n` when there is none.
std::size_t FindLineEnd(const char* p, std::size_t n) noexcept;

enum class BufferedStreamReaderOption { BufferedStreamReaderOwnsSource };
using BufferedStreamReaderOptions = unsigned;
constexpr BufferedStreamReaderOptions BufferedStreamReaderOwnsSource = 1u << 0;

// Text is UTF-8: bytes that do not decode raise zel::EncodingError
// "SNoMappingForUnicodeCharacter".
class BufferedStreamReader {
public:
    // A BufferedStream source is read directly (owned when the options say so);
    // any other stream gets a BufferedStream of 4096-byte chunks owned by the
    // reader, which owns the source when the options say so.
    BufferedStreamReader(TStream* sourceStream, BufferedStreamReaderOptions options);
    ~BufferedStreamReader();
    BufferedStreamReader(const BufferedStreamReader&) = delete;
    BufferedStreamReader& operator=(const BufferedStreamReader&) = delete;

    BufferedStream& Stream() noexcept { return *_stream; }
    bool OwnsSourceStream() const noexcept { return _ownsStream; }
    bool EndOfStream() const noexcept { return _endOfStream; }

    // Next undecoded byte (0..255), -1 at the end; nothing is consumed.
    int Peek();
    // A line ended by LF, CR or CR LF (the end is consumed, not returned).
    // At the end of the input: "" and EndOfStream() true.
    std::string ReadLine();
    // The same line into `line`, which keeps its room.
    void ReadLineInto(std::string& line);
    std::string ReadUntil(char delimiter);
    // An empty delimiter reads to the end.
    std::string ReadUntil(std::string_view delimiter);
    std::string ReadToEnd();
    // Up to charCount characters, as UTF-8 text.
    std::string ReadChars(std::int32_t charCount);

    // Makes sure at least `count` bytes are buffered; false when the source
    // ended first.
    bool Ensure(std::int32_t count);

private:
    std::string Take(std::int32_t decode, std::int32_t consume);
    void TakeInto(std::string& text, std::int32_t decode, std::int32_t consume);
    // Reads up to the stop byte that find(data, from, length) gives (length: not
    // buffered yet) into `out`, which stop(index) takes; without one, the rest of the source.
    template <class FFind, class FStop>
    void ReadToStop(std::string& out, FFind find, FStop stop);
    void UpdateEnd() noexcept;

    BufferedStream* _stream;
    bool _ownsStream;
    bool _sourceEndOfStream = false;
    bool _endOfStream = false;
};

}  // namespace ZelXDK::IO
