/*
 * Checks UTF-8, filters it down to what XML can carry, and converts it to and from CP1252 through
 * iconv. One decoder, SequenceLength, decides what counts as a character for the validator, the
 * XML filter and the replacement step towards CP1252. Both converters follow the same pattern:
 * Iconv::Convert goes as far as it can and leaves the view at the input it refused, then the
 * caller writes a substitute, skips that input and calls again. The iconv descriptors are per
 * thread and opened on first use.
 */
#include "platform/core/Encoding.h"

#include <iconv.h>

#include <cerrno>
#include <fmt/format.h>

#include "platform/core/Errors.h"

namespace zel {

namespace {

// Length of the well-formed UTF-8 sequence at s[i], 0 when it is malformed.
size_t SequenceLength(std::string_view s, size_t i) {
    const auto b = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
    unsigned char c = b(i);
    size_t len;
    std::uint32_t cp;
    if (c < 0x80) return 1;
    // C0 and C1 could only start overlong two-byte forms, and F5 upwards would pass U+10FFFF, so
    // no branch accepts them.
    if (c >= 0xC2 && c <= 0xDF) { len = 2; cp = c & 0x1F; }
    else if (c >= 0xE0 && c <= 0xEF) { len = 3; cp = c & 0x0F; }
    else if (c >= 0xF0 && c <= 0xF4) { len = 4; cp = c & 0x07; }
    else return 0;
    if (i + len > s.size()) return 0;
    for (size_t k = 1; k < len; ++k) {
        if ((b(i + k) & 0xC0) != 0x80) return 0;
        cp = (cp << 6) | (b(i + k) & 0x3F);
    }
    // Some overlong forms show only once decoded: E0 80 80 has a valid shape but gives cp 0, below
    // 0x800.
    if ((len == 3 && cp < 0x800) || (len == 4 && (cp < 0x10000 || cp > 0x10FFFF)) || (cp >= 0xD800 && cp <= 0xDFFF))
        return 0;
    return len;
}

class Iconv {
public:
    Iconv(const char* to, const char* from) : cd_(iconv_open(to, from)) {
        if (cd_ == reinterpret_cast<iconv_t>(-1))
            throw EncodingError(fmt::format("Conversion from {} to {} is not available", from, to));
    }
    ~Iconv() { iconv_close(cd_); }
    Iconv(const Iconv&) = delete;
    Iconv& operator=(const Iconv&) = delete;

    // Converts as much as possible; returns false on an input it cannot convert,
    // with `in` pointing at it.
    bool Convert(std::string_view& in, std::string& out) {
        // Returns the descriptor to its initial state, because it is reused between calls and the
        // last one may have stopped on an error.
        iconv(cd_, nullptr, nullptr, nullptr, nullptr);
        char* src = const_cast<char*>(in.data());
        size_t srcLeft = in.size();
        char buf[1024];
        bool ok = true;
        while (srcLeft > 0) {
            char* dst = buf;
            size_t dstLeft = sizeof buf;
            size_t r = iconv(cd_, &src, &srcLeft, &dst, &dstLeft);
            out.append(buf, static_cast<size_t>(dst - buf));
            // E2BIG only means buf is full: what was written is already in out, and the loop goes
            // on with an empty buffer.
            if (r == static_cast<size_t>(-1) && errno != E2BIG) {
                ok = false;
                break;
            }
        }
        in = std::string_view(src, srcLeft);
        return ok;
    }

private:
    iconv_t cd_;
};

}  // namespace

bool IsValidUtf8(std::string_view s) {
    for (size_t i = 0; i < s.size();) {
        if (static_cast<unsigned char>(s[i]) < 0x80) {
            ++i;
            continue;
        }
        size_t n = SequenceLength(s, i);
        if (n == 0) return false;
        i += n;
    }
    return true;
}

std::string XmlCharactersOnly(std::string_view utf8, size_t* tolti) {
    std::string out;
    out.reserve(utf8.size());
    size_t via = 0;
    for (size_t i = 0; i < utf8.size();) {
        const size_t n = SequenceLength(utf8, i);
        // Dropping a single byte lets decoding resume at the next one: 41 E2 42 gives "AB" and a
        // count of 1.
        if (n == 0) {
            ++via;
            ++i;
            continue;
        }
        const auto c = static_cast<unsigned char>(utf8[i]);
        const bool controllo = n == 1 && c < 0x20 && c != '\t' && c != '\n' && c != '\r';
        // U+FFFE and U+FFFF: EF BF BE, EF BF BF.
        const bool nonCarattere = n == 3 && c == 0xEF && static_cast<unsigned char>(utf8[i + 1]) == 0xBF &&
                                  static_cast<unsigned char>(utf8[i + 2]) >= 0xBE;
        if (controllo || nonCarattere) ++via;
        else out.append(utf8.substr(i, n));
        i += n;
    }
    if (tolti) *tolti = via;
    return out;
}

std::string Utf8ToCp1252(std::string_view utf8) {
    // The replacement loop below relies on this check: on malformed input SequenceLength would
    // return 0 there, nothing would be skipped and the loop would not end.
    for (size_t i = 0; i < utf8.size();) {
        size_t n = SequenceLength(utf8, i);
        if (n == 0) throw EncodingError(fmt::format("Invalid UTF-8 text at byte {}", i + 1));
        i += n;
    }
    thread_local Iconv cv("CP1252", "UTF-8");
    std::string out;
    out.reserve(utf8.size());
    std::string_view rest = utf8;
    while (!cv.Convert(rest, out)) {
        // Valid UTF-8 that CP1252 cannot hold: one '?' per character.
        out += '?';
        rest.remove_prefix(SequenceLength(rest, 0));
    }
    return out;
}

std::string Cp1252ToUtf8(std::string_view cp1252) {
    thread_local Iconv cv("UTF-8", "CP1252");
    std::string out;
    out.reserve(cp1252.size() + cp1252.size() / 8);
    std::string_view rest = cp1252;
    while (!cv.Convert(rest, out)) {
        // Writes the refused byte as the two-byte UTF-8 form of the same code point: 0x81 becomes
        // C2 81.
        auto c = static_cast<unsigned char>(rest.front());
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
        rest.remove_prefix(1);
    }
    return out;
}

}  // namespace zel
