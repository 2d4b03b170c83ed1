#pragma once
// Code-point counting on UTF-8 text that is assumed well formed (continuation
// bytes are simply not counted).
#include <cstddef>
#include <string_view>

namespace zel::internal {

inline bool IsContinuation(unsigned char c) { return (c & 0xC0) == 0x80; }

inline std::size_t CodePointCount(std::string_view s) {
    std::size_t n = 0;
    for (unsigned char c : s) n += !IsContinuation(c);
    return n;
}

// Byte length of the first `count` code points of s (all of s when shorter).
inline std::size_t CodePointPrefix(std::string_view s, std::size_t count) {
    std::size_t i = 0;
    while (i < s.size()) {
        if (!IsContinuation(static_cast<unsigned char>(s[i]))) {
            if (count == 0) break;
            --count;
        }
        ++i;
    }
    return i;
}

}  // namespace zel::internal
