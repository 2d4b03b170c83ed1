#pragma once
// Text encodings at the system's boundaries. Inside, text is always UTF-8.
#include <string>
#include <string_view>

namespace zel {

// True when s is well-formed UTF-8 (no overlong forms, no surrogates, <= U+10FFFF).
bool IsValidUtf8(std::string_view s);

// The text with only the characters an XML 1.0 document can hold: tab, line feed,
// carriage return, U+0020..U+D7FF, U+E000..U+FFFD and U+10000..U+10FFFF. Control
// characters (a vertical tab pasted from a word processor), U+FFFE/U+FFFF and
// malformed UTF-8 bytes are left out; `tolti`, when given, counts them.
std::string XmlCharactersOnly(std::string_view utf8, size_t* tolti = nullptr);

// UTF-8 to Windows-1252. A character that CP1252 cannot represent becomes '?'
// (one '?' per code point); invalid UTF-8 raises EncodingError.
std::string Utf8ToCp1252(std::string_view utf8);

// Windows-1252 to UTF-8. Every byte maps: the five bytes CP1252 leaves undefined
// (0x81 0x8D 0x8F 0x90 0x9D) become the control characters U+0081.. of the same
// value, as Windows reads them.
std::string Cp1252ToUtf8(std::string_view cp1252);

}  // namespace zel
