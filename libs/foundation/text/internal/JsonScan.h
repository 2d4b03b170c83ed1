#pragma once
// The scan every JSON string literal goes through, eight bytes a step.
#include <bit>
#include <cstdint>
#include <cstring>

namespace ZelXDK::Internal::Json {

static_assert(std::endian::native == std::endian::little, "the scan reads the first byte as the lowest");

// The first '"' or '\\' in [p, end), or end; every byte passed over is OR-ed
// into high, whose top bit then tells whether any was beyond ASCII.
inline const char* ScanToQuoteOrEscape(const char* p, const char* end, unsigned char& high) noexcept {
    constexpr std::uint64_t kOnes = 0x0101010101010101ull;
    constexpr std::uint64_t kTops = 0x8080808080808080ull;
    std::uint64_t seen = 0;
    while (end - p >= 8) {
        std::uint64_t w;
        std::memcpy(&w, p, 8);
        const std::uint64_t q = w ^ (kOnes * '"');
        const std::uint64_t b = w ^ (kOnes * '\\');
        // The lowest bit set marks the first byte that matches: a false mark
        // can only follow a true one.
        const std::uint64_t hit = (((q - kOnes) & ~q) | ((b - kOnes) & ~b)) & kTops;
        if (hit) {
            const int at = std::countr_zero(hit) / 8;
            if (at) seen |= w & (~std::uint64_t{0} >> (64 - 8 * at));
            if (seen & kTops) high |= 0x80;
            return p + at;
        }
        seen |= w;
        p += 8;
    }
    if (seen & kTops) high |= 0x80;
    while (p < end && *p != '"' && *p != '\\') high |= static_cast<unsigned char>(*p++);
    return p;
}

}  // namespace ZelXDK::Internal::Json
