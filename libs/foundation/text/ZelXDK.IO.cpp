/*
 * Text readers and writers that exchange UTF-8 strings and code points with strings and byte
 * streams. The stream reader builds its buffer on first use, and its text reads go through
 * Buffered(), which drops a leading byte order mark before the first of them. Because of the
 * read-ahead, the underlying stream is usually further on than the text returned, so Rewind has to
 * replace the buffer as well as move the stream. The writers turn values into UTF-8 text and pass
 * it on in one piece.
 */
#include "libs/foundation/text/ZelXDK.IO.h"

#include <cctype>
#include <cstring>

#include "libs/foundation/text/internal/Utf8.h"
#include "platform/core/Errors.h"
#include "platform/core/Text.h"

namespace ZelXDK::IO {

namespace Utf8 = Internal::Utf8;

// ---- TZelTextReader ---------------------------------------------------------

void TZelTextReader::CheckRange(std::span<char32_t> buffer, int index, int count) {
    if (index < 0) throw SysUtils::EArgumentOutOfRangeException("L'argomento \"index\" non può essere negativo.");
    if (count < 0) throw SysUtils::EArgumentOutOfRangeException("L'argomento \"count\" dev'essere maggiore di zero.");
    // Both values are known not to be negative here, and widening them before the addition keeps a
    // large index plus count from overflowing int.
    if (static_cast<std::size_t>(index) + static_cast<std::size_t>(count) > buffer.size())
        throw SysUtils::EArgumentOutOfRangeException("L'intervallo richiesto supera la lunghezza del buffer.");
}

int TZelTextReader::Read(std::span<char32_t> buffer, int index, int count) {
    CheckRange(buffer, index, count);
    int n = 0;
    while (n < count) {
        int c = Read();
        // At the end the count so far is returned, and the elements after it keep their old
        // values.
        if (c < 0) break;
        buffer[static_cast<std::size_t>(index + n++)] = static_cast<char32_t>(c);
    }
    return n;
}

// ---- TZelTextWriter ---------------------------------------------------------

void TZelTextWriter::Write(char32_t ch) {
    std::string s;
    Utf8::Append(s, ch);
    WriteText(s);
}

void TZelTextWriter::Write(char32_t ch, int count) {
    std::string one, all;
    Utf8::Append(one, ch);
    // The character is encoded once and the repeated text goes out in a single WriteText. A count
    // of zero or less passes an empty text.
    for (int i = 0; i < count; ++i) all += one;
    WriteText(all);
}

void TZelTextWriter::Write(double value) {
    // "%.15G" as the C locale writes it, whatever the process's locale.
    std::string t = zel::FloatToText(value, std::chars_format::general, 15);
    // Gives the upper-case exponent letter of "%G". The cast is needed because toupper is
    // undefined for negative char values.
    for (char& c : t) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    WriteText(t);
}

// ---- TZelStringReader -------------------------------------------------------

int TZelStringReader::Peek() {
    // This is the next byte, not the next character: before "é" it gives 0xC3, while Read gives
    // 0xE9.
    return _pos < _text.size() ? static_cast<unsigned char>(_text[_pos]) : -1;
}

int TZelStringReader::Read() {
    if (_pos >= _text.size()) return -1;
    char32_t cp;
    int len = Utf8::Decode(_text.data() + _pos, _text.size() - _pos, cp);
    // Raised before the position moves, so the reader stays at the bytes that do not decode.
    if (len == 0) throw zel::EncodingError("SNoMappingForUnicodeCharacter");
    _pos += static_cast<std::size_t>(len);
    return static_cast<int>(cp);
}

std::string TZelStringReader::ReadLine() {
    if (_pos >= _text.size()) return {};
    std::size_t end = _text.find_first_of("\r\n", _pos);
    std::string line;
    if (end == std::string::npos) {
        line = _text.substr(_pos);
        _pos = _text.size();
    } else {
        line = _text.substr(_pos, end - _pos);
        _pos = end + 1;
        // CR LF counts as one line end: in "a\r\nb" the CR is at 1 and the next line starts at 3.
        // After a lone CR it would start at 2.
        if (_text[end] == '\r' && _pos < _text.size() && _text[_pos] == '\n') ++_pos;
    }
    // The position is already past the line here, so after an error the next call goes on with the
    // following line. ReadToEnd checks before it moves.
    Utf8::Check(line);
    return line;
}

std::string TZelStringReader::ReadToEnd() {
    std::string rest = _pos < _text.size() ? _text.substr(_pos) : std::string();
    Utf8::Check(rest);
    _pos = _text.size();
    return rest;
}

// ---- TZelStreamReader -------------------------------------------------------

namespace {
std::shared_ptr<TStream> Unowned(TStream* stream) {
    if (!stream) throw SysUtils::EArgumentNilException("stream");
    // Sharing an empty owner gives a pointer that never deletes the stream, so the caller must
    // keep the stream alive as long as its user.
    return std::shared_ptr<TStream>(std::shared_ptr<TStream>(), stream);
}
}  // namespace

TZelStreamReader::TZelStreamReader(TStream* stream, bool detectBom)
    : TZelStreamReader(Unowned(stream), detectBom) {}

TZelStreamReader::TZelStreamReader(std::shared_ptr<TStream> stream, bool detectBom)
    : _stream(std::move(stream)), _detectBom(detectBom) {
    if (!_stream) throw SysUtils::EArgumentNilException("stream");
    // Taken before any read-ahead, since Rewind returns here and the stream need not start at 0.
    _startPos = _stream->GetPosition();
}

TZelStreamReader::~TZelStreamReader() = default;

void TZelStreamReader::MakeBuffered() {
    // Option 0 leaves the stream's ownership with _stream; the reader deletes only a buffer it
    // made itself.
    _bst = std::make_unique<BufferedStreamReader>(_stream.get(), 0);
    _bomPending = _detectBom;
}

void TZelStreamReader::SkipBom() {
    // Byte by byte: over a pipe, a line shorter than the mark must not wait for more.
    static constexpr std::uint8_t bom[3] = {0xEF, 0xBB, 0xBF};
    // The mark is consumed only when all three bytes match; otherwise the bytes looked at stay
    // buffered as text. For "a\n" the first byte already settles it.
    for (std::int32_t i = 0; i < 3; ++i) {
        if (!_bst->Ensure(i + 1) || _bst->Stream().BufferedData()[i] != bom[i]) {
            _bomPending = false;
            return;
        }
    }
    _bst->Stream().ConsumeBuffer(3);
    _bomPending = false;
}

BufferedStreamReader& TZelStreamReader::Buffered() {
    // The buffer must exist before the mark can be looked for, and the mark must be gone before a
    // caller sees any bytes.
    if (!_bst) MakeBuffered();
    if (_bomPending) SkipBom();
    return *_bst;
}

bool TZelStreamReader::FillBuffer() {
    if (!_bst) MakeBuffered();
    BufferedStream& buffer = _bst->Stream();
    // Fills at most once, and only when nothing is buffered, so waiting bytes never cause a
    // blocking read. The result is taken from the length because FillBuffer also returns false for
    // a short but successful read. A pending mark stays pending.
    if (buffer.BufferedDataLength() == 0) buffer.FillBuffer();
    return buffer.BufferedDataLength() > 0;
}

int TZelStreamReader::Peek() { return Buffered().Peek(); }

int TZelStreamReader::Read() {
    BufferedStreamReader& bst = Buffered();
    int b = bst.Peek();
    if (b < 0x80) {  // ASCII (or the end): no decoding needed
        if (b >= 0) bst.Stream().ConsumeBuffer(1);
        return b;
    }
    // Takes the whole sequence of a character of two or more bytes and checks it, so what is
    // decoded below is complete.
    std::string ch = bst.ReadChars(1);
    if (ch.empty()) return -1;
    char32_t cp = 0;
    Utf8::Decode(ch.data(), ch.size(), cp);
    return static_cast<int>(cp);
}

int TZelStreamReader::Read(std::span<char32_t> buffer, int index, int count) {
    CheckRange(buffer, index, count);
    // At most count characters come back, which keeps the writes below inside the range CheckRange
    // accepted. The loop moves by bytes in the text and by code points in the buffer.
    std::string text = Buffered().ReadChars(count);
    int n = 0;
    for (std::size_t i = 0; i < text.size();) {
        char32_t cp = 0;
        int len = Utf8::Decode(text.data() + i, text.size() - i, cp);
        buffer[static_cast<std::size_t>(index + n++)] = cp;
        i += static_cast<std::size_t>(len);
    }
    return n;
}

std::string TZelStreamReader::ReadLine() { return Buffered().ReadLine(); }

void TZelStreamReader::ReadLineInto(std::string& line) { Buffered().ReadLineInto(line); }

std::string TZelStreamReader::ReadToEnd() { return Buffered().ReadToEnd(); }

void TZelStreamReader::Rewind() {
    // Moved first: over a pipe this raises, and the bytes already buffered are kept. After a
    // successful move they belong to the old position, so a new reader replaces them and its end
    // flags start cleared.
    _stream->SetPosition(_startPos);
    _bst.reset();
    MakeBuffered();
    // Skipped at once, so that a FillBuffer call after Rewind does not leave the mark at the front
    // of the buffer.
    if (_bomPending) SkipBom();
}

// ---- TZelStreamWriter -------------------------------------------------------

TZelStreamWriter::TZelStreamWriter(TStream* stream) : TZelStreamWriter(Unowned(stream)) {}

TZelStreamWriter::TZelStreamWriter(std::shared_ptr<TStream> stream) : _stream(std::move(stream)) {
    if (!_stream) throw SysUtils::EArgumentNilException("stream");
}

TZelStreamWriter::~TZelStreamWriter() = default;

void TZelStreamWriter::WriteBytes(const void* bytes, std::size_t count) {
    _stream->Write(bytes, static_cast<std::int64_t>(count));
    // With auto flush on, each call ends with a Flush; TStdoutWriter turns it on.
    if (_autoFlush) Flush();
}

// ---- Standard streams -------------------------------------------------------

TStream* TStdinReader::GetBaseStream() {
    // The base class constructor needs the stream before the reader's own members exist, so it
    // lives in a function static shared by all callers. The descriptor is not owned and stays
    // open.
    static THandleStream stream(0, false);
    return &stream;
}

TStdinReader::TStdinReader() : TZelStreamReader(GetBaseStream(), true) {}

TStream* TStdoutWriter::GetBaseStream() {
    static THandleStream stream(1, false);
    return &stream;
}

TStdoutWriter::TStdoutWriter() : TZelStreamWriter(GetBaseStream()) { SetAutoFlush(true); }

// ---- TStringBuilderStream ---------------------------------------------------

TStringBuilderStream::TStringBuilderStream(std::shared_ptr<std::string> stringBuilder)
    : TMemoryStream(stringBuilder ? *stringBuilder : std::string()), _builder(std::move(stringBuilder)) {
    // Runs only after the base class has copied the string, which is why the initialiser above
    // tests for null as well.
    if (!_builder) throw SysUtils::EArgumentNilException("stringBuilder");
}

// The base class and its bytes still exist at this point, so the final content reaches the string.
TStringBuilderStream::~TStringBuilderStream() { Flush(); }

// Replaces the whole string, so changes made to it elsewhere since construction are overwritten.
// Until a flush, writes are visible only in the stream.
void TStringBuilderStream::Flush() { *_builder = Bytes(); }

}  // namespace ZelXDK::IO
