#pragma once
// UTF-8 helpers shared by the text streams and the JSON code.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace ZelXDK::Internal::Utf8 {

// Length of the sequence a lead byte starts (1..4), 0 for a byte that cannot start one.
inline int SequenceLength(unsigned char lead) noexcept {
    if (lead < 0x80) return 1;
    if (lead < 0xC2) return 0;
    if (lead < 0xE0) return 2;
    if (lead < 0xF0) return 3;
    if (lead < 0xF5) return 4;
    return 0;
}

// Decodes one well-formed sequence (no overlongs, no surrogates, <= U+10FFFF) at
// s[0..n). Returns its length and the code point, 0 when malformed or incomplete.
int Decode(const char* s, std::size_t n, char32_t& cp) noexcept;

bool IsValid(std::string_view text) noexcept;

void Append(std::string& out, char32_t cp);

// Raises zel::EncodingError "SNoMappingForUnicodeCharacter" when the text is not UTF-8.
void Check(std::string_view text);

}  // namespace ZelXDK::Internal::Utf8
