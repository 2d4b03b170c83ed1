/*
 * Decodes, checks and writes UTF-8 with plain bit arithmetic. IsValid walks the text, steps over
 * ASCII runs eight bytes at a time and hands the other sequences to Decode; Check turns its false
 * into an exception. Append goes the other way and does not test the code point it is given.
 */
#include "libs/foundation/text/internal/Utf8.h"

#include "platform/core/Errors.h"

#include <cstdint>
#include <cstring>

namespace ZelXDK::Internal::Utf8 {

int Decode(const char* s, std::size_t n, char32_t& cp) noexcept {
    if (n == 0) return 0;
    auto b0 = static_cast<unsigned char>(s[0]);
    int len = SequenceLength(b0);
    if (len == 0 || static_cast<std::size_t>(len) > n) return 0;
    if (len == 1) {
        cp = b0;
        return 1;
    }
    // The shift leaves the lead byte's payload: for E2 82 AC the mask is 0x0F, giving 2, and the
    // two continuation bytes extend it to 0x20AC.
    char32_t c = b0 & (0x7F >> len);
    for (int i = 1; i < len; ++i) {
        auto b = static_cast<unsigned char>(s[i]);
        if ((b & 0xC0) != 0x80) return 0;
        c = (c << 6) | (b & 0x3F);
    }
    static constexpr char32_t minimum[5] = {0, 0, 0x80, 0x800, 0x10000};
    // Refuses overlong forms, such as E0 80 80, which gives 0 where three bytes need at least
    // 0x800. cp is left untouched on every failure.
    if (c < minimum[len] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return 0;
    cp = c;
    return len;
}

bool IsValid(std::string_view text) noexcept {
    const char* p = text.data();
    std::size_t n = text.size();
    std::size_t i = 0;
    auto ascii8 = [p](std::size_t at) {
        std::uint64_t word;
        std::memcpy(&word, p + at, sizeof word);
        return (word & 0x8080808080808080ULL) == 0;
    };
    while (i < n) {
        // Lines are mostly ASCII: eight bytes a step while none has its high
        // bit, and a short tail as the last eight bytes of the text.
        while (n - i >= 8 && ascii8(i)) i += 8;
        // The last eight bytes may overlap ones already passed: with n = 13 and i = 8 they are
        // bytes 5 to 12. A non-ASCII byte among them just sends the tail through the slower path.
        if (i == n || (n - i < 8 && n >= 8 && ascii8(n - 8))) return true;
        if (static_cast<unsigned char>(p[i]) < 0x80) {
            ++i;
            continue;
        }
        char32_t cp;
        int len = Decode(p + i, n - i, cp);
        if (len == 0) return false;
        i += static_cast<std::size_t>(len);
    }
    return true;
}

void Append(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

void Check(std::string_view text) {
    if (!IsValid(text)) throw zel::EncodingError("SNoMappingForUnicodeCharacter");
}

}  // namespace ZelXDK::Internal::Utf8
