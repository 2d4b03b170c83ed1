/*
 * Cuts text out of buffered UTF-8 bytes as lines, delimited runs, counted characters or the whole
 * rest. A read first works out by index where its text ends, calling Ensure when more bytes are
 * needed, then passes two lengths to Take or TakeInto, which copy, check and consume. Nothing is
 * consumed before that point, so indexes survive a fill, while a data pointer must be fetched
 * again after one. _sourceEndOfStream records that the source ran dry; _endOfStream also needs the
 * buffer to be empty.
 */
#include "libs/foundation/text/BufStreamReader.h"

#include <algorithm>
#include <cstring>

#include "libs/foundation/text/internal/Utf8.h"

namespace ZelXDK::IO {

BufferedStreamReader::BufferedStreamReader(TStream* sourceStream, BufferedStreamReaderOptions options) {
    if (!sourceStream) throw SysUtils::EArgumentNilException("SourceStream");
    bool owns = (options & BufferedStreamReaderOwnsSource) != 0;
    // A BufferedStream is used directly, so bytes it has already read ahead are seen here and no
    // second buffer draws them away from it.
    if (auto* bs = dynamic_cast<BufferedStream*>(sourceStream)) {
        _stream = bs;
        _ownsStream = owns;
    } else {
        _stream = new BufferedStream(sourceStream, owns ? BufferedStreamOwnsSource : 0, 4096);
        // The wrapper is created here and must be deleted here, even when the caller keeps the
        // source. The option given to the wrapper decides whether the source goes with it.
        _ownsStream = true;
    }
}

std::size_t FindLineEnd(const char* p, std::size_t n) noexcept {
    const void* lf = std::memchr(p, '\n', n);
    const std::size_t end = lf ? static_cast<std::size_t>(static_cast<const char*>(lf) - p) : n;
    // The CR search stops at the LF, so it does not run through later lines in the buffer. In
    // "ab\rcd\n" the LF is at 5 and the CR at 2 wins.
    const void* cr = std::memchr(p, '\r', end);
    return cr ? static_cast<std::size_t>(static_cast<const char*>(cr) - p) : end;
}

BufferedStreamReader::~BufferedStreamReader() {
    if (_ownsStream) delete _stream;
}

// The source ends when a fill brings nothing: over a pipe a short fill only
// means the peer has sent no more yet.
bool BufferedStreamReader::Ensure(std::int32_t count) {
    // One fill may bring fewer bytes than asked for, so filling repeats until the count is reached
    // or a fill brings nothing.
    while (_stream->BufferedDataLength() < count) {
        if (_sourceEndOfStream) return false;
        std::int32_t got = 0;
        _stream->FillBuffer(&got);
        if (got == 0) {
            _sourceEndOfStream = true;
            UpdateEnd();
            return false;
        }
    }
    return true;
}

void BufferedStreamReader::UpdateEnd() noexcept {
    // A source that has ended with 3 bytes still buffered is not the end yet; TakeInto calls this
    // again once they are consumed.
    _endOfStream = _sourceEndOfStream && _stream->BufferedDataLength() == 0;
}

std::string BufferedStreamReader::Take(std::int32_t decode, std::int32_t consume) {
    std::string text;
    TakeInto(text, decode, consume);
    return text;
}

void BufferedStreamReader::TakeInto(std::string& text, std::int32_t decode, std::int32_t consume) {
    if (decode > 0)
        text.assign(reinterpret_cast<const char*>(_stream->BufferedData()), static_cast<std::size_t>(decode));
    else
        text.clear();
    // The check comes before the consume, so bytes that make it raise stay in the buffer. The two
    // lengths differ by the line end or delimiter: "ab\r\n" decodes 2 and consumes 4.
    Internal::Utf8::Check(text);
    _stream->ConsumeBuffer(consume);
    UpdateEnd();
}

int BufferedStreamReader::Peek() {
    _endOfStream = false;
    if (!Ensure(1)) return -1;
    return _stream->BufferedData()[0];
}

template <class FFind, class FStop>
void BufferedStreamReader::ReadToStop(std::string& out, FFind find, FStop stop) {
    _endOfStream = false;
    // Bytes before this index hold no stop, so a fill that grows the buffer from 10 to 25 bytes is
    // searched from 10 only.
    std::int32_t scanned = 0;
    for (;;) {
        if (scanned >= _stream->BufferedDataLength() && !Ensure(scanned + 1)) {
            if (_stream->BufferedDataLength() == 0) {
                _endOfStream = true;
                out.clear();
                return;
            }
            // The last run has no stop byte and is returned as it is. The end flag is then set
            // together with this text, so a caller must use the text before testing EndOfStream().
            std::int32_t all = _stream->BufferedDataLength();
            TakeInto(out, all, all);
            return;
        }
        const std::int32_t len = _stream->BufferedDataLength();
        const std::int32_t i = find(_stream->BufferedData(), scanned, len);
        if (i == len) {
            scanned = len;
            continue;
        }
        stop(i);
        return;
    }
}

std::string BufferedStreamReader::ReadLine() {
    std::string line;
    ReadLineInto(line);
    return line;
}

void BufferedStreamReader::ReadLineInto(std::string& line) {
    ReadToStop(
        line,
        [](const std::uint8_t* data, std::int32_t i, std::int32_t len) {
            return i + static_cast<std::int32_t>(FindLineEnd(reinterpret_cast<const char*>(data) + i,
                                                             static_cast<std::size_t>(len - i)));
        },
        [this, &line](std::int32_t i) {
            if (_stream->BufferedData()[i] == '\n') return TakeInto(line, i, i + 1);
            // CR: a LF right after it belongs to the same line end.
            Ensure(i + 2);
            // Fetched after Ensure because a fill can move the buffer. The length is tested again
            // since Ensure fails when the CR is the last byte: "ab\r" takes 2 and consumes 3.
            const std::uint8_t* data = _stream->BufferedData();
            bool crlf = i + 1 < _stream->BufferedDataLength() && data[i + 1] == '\n';
            TakeInto(line, i, i + (crlf ? 2 : 1));
        });
}

std::string BufferedStreamReader::ReadUntil(char delimiter) {
    std::string text;
    ReadToStop(
        text,
        [delimiter](const std::uint8_t* data, std::int32_t from, std::int32_t len) {
            auto* hit = static_cast<const std::uint8_t*>(std::memchr(
                data + from, static_cast<unsigned char>(delimiter), static_cast<std::size_t>(len - from)));
            return hit ? static_cast<std::int32_t>(hit - data) : len;
        },
        [this, &text](std::int32_t i) { TakeInto(text, i, i + 1); });
    return text;
}

std::string BufferedStreamReader::ReadUntil(std::string_view delimiter) {
    if (delimiter.empty()) return ReadToEnd();
    _endOfStream = false;
    auto dlen = static_cast<std::int32_t>(delimiter.size());
    std::int32_t from = 0;
    for (;;) {
        const auto* data = reinterpret_cast<const char*>(_stream->BufferedData());
        std::int32_t len = _stream->BufferedDataLength();
        if (len - from >= dlen) {
            std::string_view hay(data, static_cast<std::size_t>(len));
            auto pos = hay.find(delimiter, static_cast<std::size_t>(from));
            if (pos != std::string_view::npos) {
                auto i = static_cast<std::int32_t>(pos);
                return Take(i, i + dlen);
            }
            // Keeps the last dlen - 1 bytes for the next search, as a delimiter may be split
            // between two fills. With 10 bytes and a delimiter of 3, the search resumes at 8.
            from = len - dlen + 1;
        }
        if (!Ensure(len + 1)) {
            std::int32_t all = _stream->BufferedDataLength();
            if (all == 0) {
                _endOfStream = true;
                return {};
            }
            return Take(all, all);
        }
    }
}

std::string BufferedStreamReader::ReadToEnd() {
    _endOfStream = false;
    // Asking for one byte more than is buffered forces a fill on each pass until the source ends.
    while (Ensure(_stream->BufferedDataLength() + 1)) {
    }
    std::int32_t all = _stream->BufferedDataLength();
    return Take(all, all);
}

std::string BufferedStreamReader::ReadChars(std::int32_t charCount) {
    _endOfStream = false;
    std::int32_t i = 0;
    // Here i is a byte offset while chars counts characters: a two-byte character moves i by 2 and
    // chars by 1. A count of zero or less consumes nothing.
    for (std::int32_t chars = 0; chars < charCount; ++chars) {
        if (!Ensure(i + 1)) break;
        int seq = Internal::Utf8::SequenceLength(_stream->BufferedData()[i]);
        if (seq == 0) seq = 1;  // undecodable: reported by Take
        if (!Ensure(i + seq)) {
            // The source ended inside a sequence; taking the leftover bytes as well lets the check
            // in Take see them.
            i = _stream->BufferedDataLength();
            break;
        }
        i += seq;
    }
    return Take(i, i);
}

}  // namespace ZelXDK::IO
