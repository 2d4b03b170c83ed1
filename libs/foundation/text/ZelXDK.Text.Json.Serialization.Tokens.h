#pragma once
// JSON tokens: the writer emits them onto a text writer, compact or indented
// (CR LF line breaks, the indent text repeated once a level); the reader pulls
// them one at a time from a text reader or from text in memory.
//
// The reader is lenient where peers of the system rely on it: commas between
// values are optional (a comma before "}" or "]" is refused), a number may carry
// a leading "+" and blanks after its sign; an exponent must carry its sign,
// and a character that starts no token raises the invalid-character error.
// Nesting deeper than MaxDepth raises EJsonReaderException, so no caller ever
// recurses without bound on a peer's input.
#include <cstdint>
#include <string>
#include <string_view>

#include "libs/foundation/text/ZelXDK.IO.h"
#include "libs/foundation/text/ZelXDK.Text.Json.h"

namespace ZelXDK::Text::Json::Serialization {

enum class TEJsonToken : std::uint8_t {
    Null = 0,
    True = 1,
    False = 2,
    Number = 3,  // text with a point or an exponent
    Integer = 4,
    String = 5,
    PropertyName = 6,
    BeginObject = 7,
    EndObject = 8,
    BeginArray = 9,
    EndArray = 10,
    EndOfInput = 255,
};

// The token's name in messages ("numerico", "inizio oggetto", ...).
const char* JsonTokenName(TEJsonToken token) noexcept;

class EJsonReaderException : public EJsonException {
public:
    using EJsonException::EJsonException;
    // "Raggiunta prematuramente la fine del flusso."
    static EJsonReaderException CreateIncomplete(std::exception_ptr inner = nullptr);
    // "Carattere non valido nel flusso JSON (%s 0x%x)." (0 when the input ended)
    static EJsonReaderException CreateInvalidChar(char32_t c, std::exception_ptr inner = nullptr);
    // "Token \"%s\" non previsto[ durante la conversione a %s]"; the premature
    // end message for EndOfInput.
    static EJsonReaderException CreateInvalidToken(TEJsonToken token, std::exception_ptr inner = nullptr,
                                                   std::string_view rtTypeName = {});
};

class IJsonSerializationOptions;

class TRJsonWriter {
public:
    explicit TRJsonWriter(IO::TZelTextWriter& txtWr, bool indent = false, std::string indentSeq = "  ");
    // Indentation as the options say; compact without options.
    TRJsonWriter(IO::TZelTextWriter& txtWr, const IJsonSerializationOptions* opts);

    void WriteRaw(std::string_view json);
    void WriteBoolean(bool value);
    void WriteString(std::string_view value);
    void WriteNumber(double value);
    void WriteNumber(std::int64_t value);
    void WriteNumber(std::uint64_t value);
    void WriteNull();
    void WriteBeginObject();
    void WriteBeginArray();
    void WriteEndObject();
    void WriteEndArray();
    void WriteProperty(std::string_view name);
    // A whole document element (null for an empty pointer); compactly it is
    // written in one piece.
    void WriteElement(const IJsonElement* element);
    bool Indented() const noexcept { return _indent; }

private:
    std::string& Begin();
    void End();

    IO::TZelTextWriter* _txtWr;
    std::string* _direct;
    std::string _scratch;
    bool _indent;
    bool _pendingComma = false;
    bool _pendingIndent = false;
    std::int32_t _indentLvl = 0;
    std::string _indentSeq;
};

class TRJsonReader {
public:
    static constexpr int MaxDepth = 256;

    // Reads the first token. A null reader raises EArgumentNilException
    // "TRJsonReader.Create\txtRd". The reader looks one character ahead and
    // never reads past the token it returns.
    explicit TRJsonReader(IO::TZelTextReader* txtRd);
    // Reads from text in memory, which must outlive the reader.
    explicit TRJsonReader(std::string_view text);

    // The next token; false, with EndOfInput, when only whitespace remains.
    bool Next();

    TEJsonToken Token() const noexcept { return _currToken; }
    const std::string& Value() const noexcept { return _currValue; }
    // Current nesting depth of objects and arrays.
    int Depth() const noexcept { return _depth; }

    // Converters read these directly.
    TEJsonToken _currToken = TEJsonToken::EndOfInput;
    std::string _currValue;

private:
    // Text in memory is read here, inline; a text reader and characters beyond
    // ASCII go the general way.
    int PeekByte() {
        if (_txtRd) return PeekFromReader();
        return _p < _end ? static_cast<unsigned char>(*_p) : -1;
    }
    int ReadChar() {
        if (!_txtRd && _p < _end && static_cast<unsigned char>(*_p) < 0x80) return static_cast<unsigned char>(*_p++);
        return ReadCharGeneral();
    }
    void SkipWhitespace() {
        if (_txtRd) return SkipWhitespaceInReader();
        while (_p < _end && (*_p == ' ' || *_p == '\n' || *_p == '\r' || *_p == '\t')) ++_p;
    }
    int PeekFromReader();
    int ReadCharGeneral();
    void SkipWhitespaceInReader();
    void ReadStringToken();
    void ReadLiteral(const char* word);
    void ReadNumber();
    void Enter();

    IO::TZelTextReader* _txtRd = nullptr;
    const char* _p = nullptr;
    const char* _end = nullptr;
    int _depth = 0;
    std::string _raw;
};

}  // namespace ZelXDK::Text::Json::Serialization
