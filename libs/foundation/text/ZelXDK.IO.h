#pragma once
// Text readers and writers. Text between processes is UTF-8: writers write no
// byte order mark and end lines with CR LF; stream readers skip a leading byte
// order mark and take LF, CR or CR LF as a line end.
#include <concepts>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "libs/foundation/text/BufStreamReader.h"
#include "libs/foundation/text/ZelXDK.IO.Streams.h"

namespace ZelXDK::IO {

// Characters are Unicode code points; text is UTF-8.
class TZelTextReader {
public:
    virtual ~TZelTextReader() = default;
    virtual void Close() {}
    // The next byte (the next character for ASCII text), -1 at the end; not consumed.
    virtual int Peek() = 0;
    // The next character, -1 at the end.
    virtual int Read() = 0;
    // Up to count characters into buffer[index..]; their number, 0 at the end.
    // A negative index or count, or a range beyond the buffer, raises
    // EArgumentOutOfRangeException.
    virtual int Read(std::span<char32_t> buffer, int index, int count);
    int ReadBlock(std::span<char32_t> buffer, int index, int count) { return Read(buffer, index, count); }
    // At the end of the input: "".
    virtual std::string ReadLine() = 0;
    // The same line into `line`, whose room a reader may reuse.
    virtual void ReadLineInto(std::string& line) { line = ReadLine(); }
    virtual std::string ReadToEnd() = 0;
    virtual void Rewind() = 0;

protected:
    static void CheckRange(std::span<char32_t> buffer, int index, int count);
};

class TZelTextWriter {
public:
    virtual ~TZelTextWriter() = default;
    virtual void Close() { Flush(); }
    virtual void Flush() {}
    // Every write ends here.
    virtual void WriteText(std::string_view text) = 0;
    // Writers into memory hand out their string so the JSON writer can append
    // to it directly; stream writers return nullptr.
    virtual std::string* DirectBuffer() noexcept { return nullptr; }

    const std::string& NewLine() const noexcept { return _newLine; }
    void SetNewLine(std::string newLine) { _newLine = std::move(newLine); }

    void Write(std::string_view text) { WriteText(text); }
    void Write(const char* text) { WriteText(text ? std::string_view(text) : std::string_view()); }
    void Write(const std::string& text) { WriteText(text); }
    void Write(bool value) { WriteText(value ? "True" : "False"); }
    void Write(char ch) { WriteText(std::string_view(&ch, 1)); }
    void Write(char32_t ch);
    void Write(char32_t ch, int count);
    template <std::integral T>
    void Write(T value) {
        WriteText(std::to_string(value));
    }
    // Floats: 15 significant digits, point as decimal separator.
    void Write(double value);
    void Write(float value) { Write(static_cast<double>(value)); }

    void WriteLine() { WriteText(_newLine); }
    template <class T>
    void WriteLine(const T& value) {
        Write(value);
        WriteText(_newLine);
    }

private:
    std::string _newLine = "\r\n";
};

// A reader over text held in memory.
class TZelStringReader : public TZelTextReader {
public:
    explicit TZelStringReader(std::string text) : _text(std::move(text)) {}
    int Peek() override;
    int Read() override;
    using TZelTextReader::Read;
    std::string ReadLine() override;
    std::string ReadToEnd() override;
    void Rewind() override { _pos = 0; }

private:
    std::string _text;
    std::size_t _pos = 0;
};

// A writer into a string.
class TZelStringWriter : public TZelTextWriter {
public:
    void WriteText(std::string_view text) override { _text.append(text); }
    std::string* DirectBuffer() noexcept override { return &_text; }
    const std::string& Text() const noexcept { return _text; }
    std::string TakeText() { return std::move(_text); }

private:
    std::string _text;
};

// A text reader over a byte stream: UTF-8, with the byte order mark skipped
// when asked. The buffered reader is made at the first read, so making the
// reader never blocks on a pipe.
class TZelStreamReader : public TZelTextReader {
public:
    // The stream is not owned; null raises EArgumentNilException "stream".
    explicit TZelStreamReader(TStream* stream, bool detectBom = true);
    // Shares ownership of the stream.
    explicit TZelStreamReader(std::shared_ptr<TStream> stream, bool detectBom = true);
    ~TZelStreamReader() override;

    TStream* BaseStream() const noexcept { return _stream.get(); }
    // True once a read found the end of the input.
    bool EndOfStream() const noexcept { return _bst && _bst->EndOfStream(); }
    // Bytes read from the stream and not yet returned: while there are none,
    // the next read waits on the stream (a caller may wait for it elsewhere).
    std::int32_t BufferedByteCount() const noexcept { return _bst ? _bst->Stream().BufferedDataLength() : 0; }
    // One read of the stream when nothing is buffered, raw: the byte order mark
    // is looked for by the next read, and a fill that brings nothing marks no
    // end of the input (the next read finds it). False when nothing is buffered.
    bool FillBuffer();

    int Peek() override;
    int Read() override;
    int Read(std::span<char32_t> buffer, int index, int count) override;
    std::string ReadLine() override;
    void ReadLineInto(std::string& line) override;
    std::string ReadToEnd() override;
    // Back to the stream's position at construction, byte order mark handled again.
    void Rewind() override;
    // Lines and runs straight from the buffered reader.
    std::string ReadUntil(std::string_view delimiter) { return Buffered().ReadUntil(delimiter); }

private:
    BufferedStreamReader& Buffered();
    void MakeBuffered();
    void SkipBom();

    std::shared_ptr<TStream> _stream;
    std::unique_ptr<BufferedStreamReader> _bst;
    std::int64_t _startPos;
    bool _detectBom;
    bool _bomPending = false;  // the mark is still to be looked for
};

// A text writer over a byte stream: UTF-8 without byte order mark, CR LF line
// ends. Every write goes straight to the stream; a failed or short write raises.
class TZelStreamWriter : public TZelTextWriter {
public:
    // The stream is not owned; null raises EArgumentNilException "stream".
    explicit TZelStreamWriter(TStream* stream);
    explicit TZelStreamWriter(std::shared_ptr<TStream> stream);
    ~TZelStreamWriter() override;

    TStream* BaseStream() const noexcept { return _stream.get(); }
    bool AutoFlush() const noexcept { return _autoFlush; }
    void SetAutoFlush(bool value) noexcept { _autoFlush = value; }

    void WriteText(std::string_view text) override { WriteBytes(text.data(), text.size()); }
    virtual void WriteBytes(const void* bytes, std::size_t count);

private:
    std::shared_ptr<TStream> _stream;
    bool _autoFlush = false;
};

// The process's standard input, UTF-8 with byte order mark detection. Closing
// it does nothing: standard input stays open for the life of the process.
class TStdinReader : public TZelStreamReader {
public:
    TStdinReader();
    void Close() override {}
    static TStream* GetBaseStream();
};

// The process's standard output, UTF-8, auto-flushed.
class TStdoutWriter : public TZelStreamWriter {
public:
    TStdoutWriter();
    void Close() override { Flush(); }
    static TStream* GetBaseStream();
};

// A memory stream that starts with a string's bytes and hands what was written
// back to that string on Flush and on destruction.
class TStringBuilderStream : public TMemoryStream {
public:
    explicit TStringBuilderStream(std::shared_ptr<std::string> stringBuilder);
    ~TStringBuilderStream() override;
    const std::shared_ptr<std::string>& StringBuilder() const noexcept { return _builder; }
    void Flush();
    std::string ToString() const { return Bytes(); }

private:
    std::shared_ptr<std::string> _builder;
};

}  // namespace ZelXDK::IO
