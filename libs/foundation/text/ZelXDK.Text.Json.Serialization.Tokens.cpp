/*
 * Writes and reads JSON one token at a time. The writer remembers what the next token owes, a
 * comma and an indented new line, in two pending flags: Begin puts them out, End sets them again,
 * and opening brackets and property names adjust them afterwards. The caller keeps begin and end
 * calls paired. The reader runs over text in memory or over a text reader, with shortcuts for
 * strings and numbers in memory. Its constructors already fetch the first token; each later Next
 * replaces the token kind in _currToken and the text in _currValue.
 */
#include "libs/foundation/text/ZelXDK.Text.Json.Serialization.Tokens.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "libs/foundation/text/internal/JsonScan.h"
#include "libs/foundation/text/internal/Utf8.h"
#include "platform/core/Errors.h"

namespace ZelXDK::Text::Json::Serialization {

namespace Utf8 = Internal::Utf8;

// The names end up in the message of CreateInvalidToken. The switch has no default, so a compiler
// can warn when a new token lacks a name; a value outside the list gives "?".
const char* JsonTokenName(TEJsonToken token) noexcept {
    switch (token) {
        case TEJsonToken::Null: return "null";
        case TEJsonToken::True: return "true";
        case TEJsonToken::False: return "false";
        case TEJsonToken::Number: return "numerico";
        case TEJsonToken::Integer: return "intero";
        case TEJsonToken::String: return "stringa";
        case TEJsonToken::PropertyName: return "proprietà";
        case TEJsonToken::BeginObject: return "inizio oggetto";
        case TEJsonToken::EndObject: return "fine oggetto";
        case TEJsonToken::BeginArray: return "inizio array";
        case TEJsonToken::EndArray: return "fine array";
        case TEJsonToken::EndOfInput: return "fine input";
    }
    return "?";
}

// ---- EJsonReaderException ---------------------------------------------------

EJsonReaderException EJsonReaderException::CreateIncomplete(std::exception_ptr inner) {
    return EJsonReaderException("Raggiunta prematuramente la fine del flusso.", std::move(inner));
}

// Callers pass 0 when the input ended in the middle of a token. The character itself is then left
// out, so no NUL byte gets into the message; 'x' shows as "(x 0x78)".
EJsonReaderException EJsonReaderException::CreateInvalidChar(char32_t c, std::exception_ptr inner) {
    std::string ch;
    if (c != 0) Utf8::Append(ch, c);
    char hex[16];
    std::snprintf(hex, sizeof hex, "%X", static_cast<unsigned>(c));
    return EJsonReaderException("Carattere non valido nel flusso JSON (" + ch + " 0x" + hex + ").", std::move(inner));
}

EJsonReaderException EJsonReaderException::CreateInvalidToken(TEJsonToken token, std::exception_ptr inner,
                                                              std::string_view rtTypeName) {
    // Running out of input is reported as a premature end, not as an unexpected token.
    if (token == TEJsonToken::EndOfInput) return CreateIncomplete(std::move(inner));
    std::string msg = std::string("Token \"") + JsonTokenName(token) + "\" non previsto";
    if (!rtTypeName.empty()) msg += " durante la conversione a " + std::string(rtTypeName);
    return EJsonReaderException(std::move(msg), std::move(inner));
}

// ---- TRJsonWriter -----------------------------------------------------------

TRJsonWriter::TRJsonWriter(IO::TZelTextWriter& txtWr, bool indent, std::string indentSeq)
    : _txtWr(&txtWr), _direct(txtWr.DirectBuffer()), _indent(indent), _indentSeq(std::move(indentSeq)) {}

// Returns the string the token must be appended to: the text writer's own string when it has one,
// else the scratch string that End passes on. With indentation at level 2 and a sequence of two
// spaces, a second element is preceded by a comma, the line end and four spaces.
std::string& TRJsonWriter::Begin() {
    std::string& out = _direct ? *_direct : _scratch;
    if (!_direct) _scratch.clear();
    if (_pendingComma) out.push_back(',');
    if (_pendingIndent) {
        out.append(_txtWr->NewLine());
        for (std::int32_t i = 0; i < _indentLvl; ++i) out.append(_indentSeq);
    }
    return out;
}

// Assumes a sibling follows, which owes a comma and perhaps a new line. Callers for which that is
// wrong correct the flags after this call.
void TRJsonWriter::End() {
    if (!_direct) _txtWr->WriteText(_scratch);
    _pendingComma = true;
    _pendingIndent = _indent;
}

// The text goes out unchecked and unescaped, so it must be one complete JSON value or bracket.
void TRJsonWriter::WriteRaw(std::string_view json) {
    Begin().append(json);
    End();
}

void TRJsonWriter::WriteBoolean(bool value) { WriteRaw(value ? "true" : "false"); }

void TRJsonWriter::WriteNull() { WriteRaw("null"); }

void TRJsonWriter::WriteString(std::string_view value) {
    TIJsonString::AppendEncoded(Begin(), value);
    End();
}

void TRJsonWriter::WriteNumber(double value) {
    // Checked first: a value that cannot be written leaves no half token behind.
    if (!std::isfinite(value)) TIJsonNumber::Encode(value);
    TIJsonNumber::AppendEncoded(Begin(), value);
    End();
}

void TRJsonWriter::WriteNumber(std::int64_t value) {
    // The longest value, -9223372036854775808, takes 20 characters, so to_chars cannot run out of
    // room and its error code needs no test.
    char buf[24];
    auto r = std::to_chars(buf, buf + sizeof buf, value);
    WriteRaw(std::string_view(buf, static_cast<std::size_t>(r.ptr - buf)));
}

void TRJsonWriter::WriteNumber(std::uint64_t value) {
    char buf[24];
    auto r = std::to_chars(buf, buf + sizeof buf, value);
    WriteRaw(std::string_view(buf, static_cast<std::size_t>(r.ptr - buf)));
}

// The bracket is written at the old level and the level raised afterwards, so only the contents
// move in. The comma flag set by End is cleared because the first member follows without one.
void TRJsonWriter::WriteBeginObject() {
    WriteRaw("{");
    _pendingComma = false;
    if (_indent) ++_indentLvl;
}

void TRJsonWriter::WriteBeginArray() {
    WriteRaw("[");
    _pendingComma = false;
    if (_indent) ++_indentLvl;
}

// The comma flag is cleared first, so none stands before the bracket, and the level is lowered
// before writing, so the bracket lines up with the line that opened the object. WriteRaw then sets
// the flag again for whatever follows the object.
void TRJsonWriter::WriteEndObject() {
    _pendingComma = false;
    if (_indent) --_indentLvl;
    WriteRaw("}");
}

void TRJsonWriter::WriteEndArray() {
    _pendingComma = false;
    if (_indent) --_indentLvl;
    WriteRaw("]");
}

// The element appends its JSON straight to the string from Begin and is told nothing of this
// writer's indentation. A null element is written as null.
void TRJsonWriter::WriteElement(const IJsonElement* element) {
    if (!element) return WriteNull();
    element->AppendJson(Begin());
    End();
}

// Does the work of End itself, because the value has to follow on the same line and without a
// comma. Calling End here would put a comma between the name and its value.
void TRJsonWriter::WriteProperty(std::string_view name) {
    std::string& out = Begin();
    TIJsonString::AppendEncoded(out, name);
    out.append(_indent ? ": " : ":");
    if (!_direct) _txtWr->WriteText(_scratch);
    _pendingComma = false;
    _pendingIndent = false;
}

// ---- TRJsonReader -----------------------------------------------------------

TRJsonReader::TRJsonReader(IO::TZelTextReader* txtRd) : _txtRd(txtRd) {
    if (!txtRd) throw SysUtils::EArgumentNilException("TRJsonReader.Create\\txtRd");
    // The first token is read at once, so the constructor may wait for input and raises if that
    // token is malformed.
    Next();
}

// The text is not copied: _p and _end point into the caller's bytes, which must stay alive and
// unchanged as long as the reader is used.
TRJsonReader::TRJsonReader(std::string_view text) : _p(text.data()), _end(text.data() + text.size()) { Next(); }

int TRJsonReader::PeekFromReader() { return _txtRd->Peek(); }

// Returns a whole code point, or -1 at the end. In memory it advances by the encoded length, so
// "é" moves _p by two bytes; a length of 0 marks bytes that are not UTF-8.
int TRJsonReader::ReadCharGeneral() {
    if (_txtRd) return _txtRd->Read();
    if (_p >= _end) return -1;
    char32_t cp;
    int len = Utf8::Decode(_p, static_cast<std::size_t>(_end - _p), cp);
    if (len == 0) throw zel::EncodingError("SNoMappingForUnicodeCharacter");
    _p += len;
    return static_cast<int>(cp);
}

void TRJsonReader::SkipWhitespaceInReader() {
    for (;;) {
        int c = _txtRd->Peek();
        // The end of the input, -1, is no blank either, so it ends the loop too.
        if (c != ' ' && c != '\n' && c != '\r' && c != '\t') return;
        _txtRd->Read();
    }
}

// Counts first and tests afterwards: exactly MaxDepth levels are accepted and the next one raises.
// This also bounds the depth for callers that recurse once per level.
void TRJsonReader::Enter() {
    if (++_depth > MaxDepth)
        throw EJsonReaderException("Struttura JSON annidata oltre " + std::to_string(MaxDepth) + " livelli.");
}

// Skips blanks and commas, then picks the token by its first byte; one byte is enough because the
// characters that select a case are all ASCII. False means the end of the input, and calling again
// there gives the same answer.
bool TRJsonReader::Next() {
    bool afterComma = false;
    // Must be empty before a number is read, since ReadNumber appends to it; it also leaves
    // brackets and literals without text.
    _currValue.clear();
    for (;;) {
        SkipWhitespace();
        int c = PeekByte();
        if (c < 0) {
            _currToken = TEJsonToken::EndOfInput;
            return false;
        }
        switch (c) {
            case ',':
                // A run of commas is skipped in a loop, never by recursion.
                ReadChar();
                afterComma = true;
                continue;
            case '"':
                ReadStringToken();
                SkipWhitespace();
                // Only the colon tells a property name from a string value, so it is looked for
                // past any blanks and consumed here. Over a text reader this look ahead may wait
                // for more input after the closing quote.
                if (PeekByte() == ':') {
                    ReadChar();
                    _currToken = TEJsonToken::PropertyName;
                } else {
                    _currToken = TEJsonToken::String;
                }
                break;
            case '[':
                ReadChar();
                Enter();
                _currToken = TEJsonToken::BeginArray;
                break;
            case '{':
                ReadChar();
                Enter();
                _currToken = TEJsonToken::BeginObject;
                break;
            case ']':
            case '}':
                ReadChar();
                _currToken = c == ']' ? TEJsonToken::EndArray : TEJsonToken::EndObject;
                // afterComma is local to this call, so it is set only when the comma came directly
                // before the bracket: in "[1,]" the call after the 1 takes the comma, meets "]"
                // and raises.
                if (afterComma) throw EJsonReaderException::CreateInvalidToken(_currToken);
                if (_depth > 0) --_depth;
                break;
            case 'n':
                ReadLiteral("null");
                _currToken = TEJsonToken::Null;
                break;
            case 't':
                ReadLiteral("true");
                _currToken = TEJsonToken::True;
                break;
            case 'f':
                ReadLiteral("false");
                _currToken = TEJsonToken::False;
                break;
            default:
                // Sets _currToken itself, or raises when the character starts no number.
                ReadNumber();
                break;
        }
        return true;
    }
}

// The first character was already matched by Next and is consumed without a test. The rest must
// match one by one: "nul]" fails at the "]", and an input that ends early is reported as character
// 0.
void TRJsonReader::ReadLiteral(const char* word) {
    ReadChar();
    for (const char* w = word + 1; *w; ++w) {
        int c = ReadChar();
        if (c != *w) throw EJsonReaderException::CreateInvalidChar(c < 0 ? 0 : static_cast<char32_t>(c));
    }
}

void TRJsonReader::ReadStringToken() {
    if (!_txtRd) {
        // Next has seen the quote at _p, so scanning starts one byte further. start keeps the
        // quote because Decode is given the whole literal with both quotes.
        const char* start = _p;
        const char* q = _p + 1;
        unsigned char high = 0;  // any byte beyond ASCII sets its top bit
        bool escaped = false;
        for (;;) {
            q = Internal::Json::ScanToQuoteOrEscape(q, _end, high);
            if (q >= _end) {
                _p = _end;
                throw EJsonReaderException::CreateIncomplete();
            }
            if (*q == '"') break;
            escaped = true;
            q += 2;  // the escaped character
        }
        _p = q + 1;
        if (escaped) {
            _currValue = TIJsonString::Decode(std::string_view(start, static_cast<std::size_t>(_p - start)));
            return;
        }
        // Without escapes the text is the literal's own bytes, once they are UTF-8.
        const std::string_view body(start + 1, static_cast<std::size_t>(q - start - 1));
        // Pure ASCII is valid UTF-8 as it stands, so the check runs only when the scan met a byte
        // of 0x80 or more.
        if (high & 0x80) Utf8::Check(body);
        _currValue.assign(body);
        return;
    }
    int first = ReadChar();
    if (first != '"') throw EJsonReaderException::CreateInvalidChar(first < 0 ? 0 : static_cast<char32_t>(first));
    // The literal is collected undecoded, quotes and backslashes included, since Decode at the end
    // expects it in that form.
    _raw.assign(1, '"');
    bool escaped = false;
    for (;;) {
        int c = ReadChar();
        if (c < 0) throw EJsonReaderException::CreateIncomplete();
        Utf8::Append(_raw, static_cast<char32_t>(c));
        // The flag lasts for one character: in "a\\" the first backslash sets it, the second
        // clears it, and the quote after them ends the string.
        if (escaped) {
            escaped = false;
        } else if (c == '\\') {
            escaped = true;
        } else if (c == '"') {
            break;
        }
    }
    _currValue = TIJsonString::Decode(_raw);
}

void TRJsonReader::ReadNumber() {
    if (!_txtRd && _p < _end && ((*_p >= '0' && *_p <= '9') || *_p == '-')) {
        // The common plain forms straight from memory; anything unusual (blanks
        // after the sign, an exponent) goes the general way below.
        const char* q = _p + (*_p == '-' ? 1 : 0);
        // Marks where the digits begin, so that a minus sign alone does not pass as a number in
        // the tests below.
        const char* digits = q;
        while (q < _end && *q >= '0' && *q <= '9') ++q;
        bool point = false;
        if (q > digits && q < _end && *q == '.') {
            point = true;
            ++q;
            while (q < _end && *q >= '0' && *q <= '9') ++q;
        }
        // _p and _currValue are still untouched here, so when the test fails the general way
        // starts again from the same first character. "-12.5," is taken here as a Number and "12]"
        // as an Integer, while "1e+5" goes on below.
        if (q > digits && (q >= _end || (*q != 'e' && *q != 'E' && *q != '.'))) {
            _currValue.assign(_p, static_cast<std::size_t>(q - _p));
            _p = q;
            _currToken = point ? TEJsonToken::Number : TEJsonToken::Integer;
            return;
        }
    }
    SkipWhitespace();
    int c = PeekByte();
    const int start = c;
    // A plus sign is consumed but not stored, a minus sign is kept: "+5" leaves "5" and "- 5"
    // leaves "-5" in _currValue.
    bool signed_ = c == '+' || c == '-';
    if (c == '+') {
        ReadChar();
    } else if (c == '-') {
        ReadChar();
        _currValue.push_back('-');
    }
    SkipWhitespace();
    bool point = false, exponent = false;
    for (;;) {
        c = PeekByte();
        if (c >= '0' && c <= '9') {
            ReadChar();
            _currValue.push_back(static_cast<char>(c));
        } else if (c == '.' && !point) {
            point = true;
            ReadChar();
            _currValue.push_back('.');
        } else if ((c == 'e' || c == 'E') && !exponent) {
            exponent = true;
            ReadChar();
            _currValue.push_back(static_cast<char>(c));
            int s = PeekByte();
            if (s != '+' && s != '-') {
                int bad = s < 0 ? 0 : ReadChar();
                throw EJsonReaderException::CreateInvalidChar(static_cast<char32_t>(bad));
            }
            ReadChar();
            _currValue.push_back(static_cast<char>(s));
        } else {
            break;
        }
    }
    if (!signed_ && _currValue.empty() && c == start) {
        // A character that starts no token: refused here, so that a caller
        // looping over tokens cannot spin on it.
        int bad = ReadChar();
        throw EJsonReaderException::CreateInvalidChar(static_cast<char32_t>(bad < 0 ? 0 : bad));
    }
    // The spelling decides, not the value: "7" is an Integer, while "7.0" and "1e+5" are Numbers
    // although both are whole.
    _currToken = (point || exponent) ? TEJsonToken::Number : TEJsonToken::Integer;
}

}  // namespace ZelXDK::Text::Json::Serialization
