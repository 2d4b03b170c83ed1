/*
 * Converts a GUID to and from its braced text and makes random ones. The text lists D1, D2 and D3
 * with the most significant byte first, then the bytes of D4 in order, and Parse rebuilds the
 * fields by the same rule. Parse also accepts lower-case digits, which ToString writes back in
 * upper case.
 */
#include "libs/foundation/text/ZelXDK.Guid.h"

#include <cstdio>
#include <random>

#include "platform/core/Errors.h"

namespace ZelXDK {

std::string TGUID::ToString() const {
    // Room for the 38 characters and the closing null.
    char buf[40];
    std::snprintf(buf, sizeof buf, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", D1, D2, D3, D4[0], D4[1],
                  D4[2], D4[3], D4[4], D4[5], D4[6], D4[7]);
    return buf;
}

TGUID TGUID::Parse(std::string_view text) {
    auto bad = [&] { return zel::ConvertError("'" + std::string(text) + "' non è un GUID valido."); };
    if (text.size() != 38 || text.front() != '{' || text.back() != '}') throw bad();
    std::uint8_t bytes[16];
    int n = 0;
    for (std::size_t i = 1; i < 37;) {
        // The hyphen positions. The groups between them have 8, 4, 4, 4 and 12 digits, all even,
        // so a pair never straddles a hyphen and exactly 16 bytes result.
        if (i == 9 || i == 14 || i == 19 || i == 24) {
            if (text[i] != '-') throw bad();
            ++i;
            continue;
        }
        int v = 0;
        for (int k = 0; k < 2; ++k) {
            char c = text[i + static_cast<std::size_t>(k)];
            int h = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
            if (h < 0) throw bad();
            v = v * 16 + h;
        }
        bytes[n++] = static_cast<std::uint8_t>(v);
        i += 2;
    }
    TGUID g;
    // Shifts make the result independent of the machine's byte order: 01 02 03 04 gives
    // 0x01020304.
    g.D1 = (std::uint32_t{bytes[0]} << 24) | (std::uint32_t{bytes[1]} << 16) | (std::uint32_t{bytes[2]} << 8) | bytes[3];
    g.D2 = static_cast<std::uint16_t>((bytes[4] << 8) | bytes[5]);
    g.D3 = static_cast<std::uint16_t>((bytes[6] << 8) | bytes[7]);
    for (int i = 0; i < 8; ++i) g.D4[static_cast<std::size_t>(i)] = bytes[8 + i];
    return g;
}

TGUID TGUID::NewGuid() {
    // One generator per thread, seeded on first use, needs no lock.
    thread_local std::mt19937_64 gen{std::random_device{}()};
    std::uint64_t a = gen(), b = gen();
    TGUID g;
    g.D1 = static_cast<std::uint32_t>(a >> 32);
    g.D2 = static_cast<std::uint16_t>(a >> 16);
    // The top four bits hold the version: 0x0ABC becomes 0x4ABC.
    g.D3 = static_cast<std::uint16_t>((a & 0x0FFF) | 0x4000);
    for (int i = 0; i < 8; ++i) g.D4[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(b >> (56 - 8 * i));
    // The top two bits hold the variant, binary 10: 0xFF becomes 0xBF.
    g.D4[0] = static_cast<std::uint8_t>((g.D4[0] & 0x3F) | 0x80);
    return g;
}

}  // namespace ZelXDK
