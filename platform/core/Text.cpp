/*
 * Converts, trims, searches and replaces UTF-8 text by bytes, and turns numbers into text and
 * back. Integer readers go through ParseInt, and ParseInt32 narrows its result; floating-point
 * readers go through TryStrToFloat. Each family offers a form that throws ConvertError and one
 * that returns a default. Number conversion uses from_chars and to_chars, so the C locale doesn't
 * affect it; CNumbersInThisThread exists for code that does depend on that locale, and is the one
 * piece here that holds state between calls.
 */
#include "platform/core/Text.h"

#include <locale.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <optional>
#include <system_error>

#include "platform/core/Errors.h"

namespace zel {

namespace {

// Maps the two-byte sequences of U+00C0..U+00FF and U+0178 in place.
std::string MapCase(std::string_view s, bool upper) {
    std::string out(s);
    // Upper and lower case lie 0x20 apart in the second byte: à is C3 A0 and À is C3 80. The
    // excluded B7 and 97 are ÷ and ×, which sit inside the letter ranges but have no case. ß (C3
    // 9F) falls outside both ranges and is kept.
    for (size_t i = 0; i + 1 < out.size(); ++i) {
        auto& b0 = reinterpret_cast<unsigned char&>(out[i]);
        auto& b1 = reinterpret_cast<unsigned char&>(out[i + 1]);
        if (upper) {
            if (b0 == 0xC3 && b1 >= 0xA0 && b1 <= 0xBE && b1 != 0xB7) b1 -= 0x20;   // à..þ -> À..Þ
            else if (b0 == 0xC3 && b1 == 0xBF) { b0 = 0xC5; b1 = 0xB8; }               // ÿ -> Ÿ
            else continue;
        } else {
            if (b0 == 0xC3 && b1 >= 0x80 && b1 <= 0x9E && b1 != 0x97) b1 += 0x20;   // À..Þ -> à..þ
            else if (b0 == 0xC5 && b1 == 0xB8) { b0 = 0xC3; b1 = 0xBF; }               // Ÿ -> ÿ
            else continue;
        }
        // Reached only after a pair was mapped; steps over its second byte.
        ++i;
    }
    // Bytes of multi-byte characters lie outside a-z and A-Z, so this pass can't damage them.
    for (auto& c : out) {
        if (upper && c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
        else if (!upper && c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    }
    return out;
}

// Without the unsigned cast, UTF-8 bytes from 0x80 up would be negative where char is signed, and
// accented letters would be trimmed.
bool IsTrimmed(char c) { return static_cast<unsigned char>(c) <= ' '; }

std::string_view Blanks(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

// Returns nothing for malformed or out-of-range text. The order is blanks, sign, then base prefix,
// so "-$10" is -16 while "$-10" is refused.
std::optional<std::int64_t> ParseInt(std::string_view s, bool* hex = nullptr) {
    s = Blanks(s);
    bool neg = false;
    if (!s.empty() && (s.front() == '+' || s.front() == '-')) {
        neg = s.front() == '-';
        s.remove_prefix(1);
    }
    int base = 10;
    if (!s.empty() && s.front() == '$') {
        base = 16;
        s.remove_prefix(1);
    } else if (s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
        base = 16;
        s.remove_prefix(2);
    }
    if (s.empty()) return std::nullopt;
    if (hex) *hex = base == 16;
    std::uint64_t mag = 0;
    auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), mag, base);
    // The whole text must be consumed, so "12a" fails instead of giving 12.
    if (ec != std::errc() || p != s.data() + s.size()) return std::nullopt;
    if (base == 16 && !neg) return static_cast<std::int64_t>(mag);  // $FFFFFFFFFFFFFFFF is -1, as hex literals were
    if (neg) {
        // The negative range reaches one further than the positive: a magnitude of 2^63 is
        // accepted here and becomes INT64_MIN. Negating in unsigned arithmetic avoids signed
        // overflow.
        if (mag > static_cast<std::uint64_t>(INT64_MAX) + 1) return std::nullopt;
        return static_cast<std::int64_t>(0 - mag);
    }
    if (mag > static_cast<std::uint64_t>(INT64_MAX)) return std::nullopt;
    return static_cast<std::int64_t>(mag);
}

[[noreturn]] void BadInt(std::string_view s) {
    throw ConvertError("'" + std::string(s) + "' is not a valid integer value");
}

}  // namespace

std::string UpperCase(std::string_view s) { return MapCase(s, true); }
std::string LowerCase(std::string_view s) { return MapCase(s, false); }
// Mapping keeps byte lengths, so texts of different size can't match and the two mapped copies are
// spared.
bool SameText(std::string_view a, std::string_view b) { return a.size() == b.size() && UpperCase(a) == UpperCase(b); }

std::string Trim(std::string_view s) { return TrimRight(TrimLeft(s)); }

std::string TrimLeft(std::string_view s) {
    while (!s.empty() && IsTrimmed(s.front())) s.remove_prefix(1);
    return std::string(s);
}

std::string TrimRight(std::string_view s) {
    while (!s.empty() && IsTrimmed(s.back())) s.remove_suffix(1);
    return std::string(s);
}

std::string Copy(std::string_view s, std::int64_t index, std::int64_t count) {
    // Raising the index doesn't shorten the count: Copy("abc", -1, 2) gives "ab".
    if (index < 1) index = 1;
    if (count <= 0 || index > static_cast<std::int64_t>(s.size())) return {};
    return std::string(s.substr(static_cast<size_t>(index - 1), static_cast<size_t>(count)));
}

std::size_t Pos(std::string_view sub, std::string_view s) {
    if (sub.empty()) return 0;
    size_t p = s.find(sub);
    return p == std::string_view::npos ? 0 : p + 1;
}

std::string StringReplace(std::string_view s, std::string_view from, std::string_view to, unsigned flags) {
    if (from.empty()) return std::string(s);
    // Case mapping keeps byte lengths, so positions in the mapped text are positions in s.
    std::string hayU, fromU;
    std::string_view hay = s, needle = from;
    if (flags & rfIgnoreCase) {
        hayU = UpperCase(s);
        fromU = UpperCase(from);
        hay = hayU;
        needle = fromU;
    }
    std::string out;
    size_t i = 0;
    while (true) {
        size_t p = hay.find(needle, i);
        if (p == std::string_view::npos) break;
        // The search runs on the mapped text but the output is copied from s, so untouched parts
        // keep their case. Scanning resumes after the match and never looks at inserted text:
        // replacing all "aa" with "b" in "aaa" gives "ba".
        out.append(s.substr(i, p - i));
        out.append(to);
        i = p + needle.size();
        if (!(flags & rfReplaceAll)) break;
    }
    out.append(s.substr(i));
    return out;
}

std::string IntToStr(std::int64_t v) { return std::to_string(v); }

std::int64_t StrToInt64(std::string_view s) {
    if (auto v = ParseInt(s)) return *v;
    BadInt(s);
}

namespace {
// 32-bit result; hexadecimal up to $FFFFFFFF wraps ($FFFFFFFF is -1), as it did.
std::optional<int> ParseInt32(std::string_view s) {
    bool hex = false;
    auto v = ParseInt(s, &hex);
    if (!v) return std::nullopt;
    // Only hexadecimal may exceed INT_MAX: "$FFFFFFFF" gives -1, while decimal 4294967295 and
    // "$100000000" are refused.
    if (hex && *v > INT_MAX && *v <= static_cast<std::int64_t>(UINT32_MAX))
        return static_cast<int>(static_cast<std::uint32_t>(*v));
    if (*v < INT_MIN || *v > INT_MAX) return std::nullopt;
    return static_cast<int>(*v);
}
}  // namespace

int StrToInt(std::string_view s) {
    auto v = ParseInt32(s);
    if (!v) BadInt(s);
    return *v;
}

int StrToIntDef(std::string_view s, int def) { return ParseInt32(s).value_or(def); }

std::int64_t StrToInt64Def(std::string_view s, std::int64_t def) { return ParseInt(s).value_or(def); }

// Leaves out untouched when it returns false. Thousands separators are not accepted: with ',' as
// separator, "1.234,56" fails at the '.'.
bool TryStrToFloat(std::string_view s, double& out, char decimalSeparator) {
    s = Blanks(s);
    if (s.empty()) return false;
    std::string t;
    t.reserve(s.size());
    bool sepSeen = false;
    for (size_t i = 0; i < s.size(); ++i) {
        char c = s[i];
        if (c == decimalSeparator && !sepSeen) {
            sepSeen = true;
            t += '.';
        } else if ((c >= '0' && c <= '9') || c == 'e' || c == 'E' || c == '+' || c == '-') {
            t += c;
        } else {
            return false;
        }
    }
    // from_chars: exact and independent of the C locale.
    const char* b = t.data();
    const char* e = t.data() + t.size();
    // from_chars takes no leading '+', so it is skipped here; the second check stops "+-5" from
    // passing as -5.
    if (*b == '+') {
        ++b;
        if (b == e || *b == '-' || *b == '+') return false;
    }
    double v = 0;
    auto [p, ec] = std::from_chars(b, e, v);
    if (ec != std::errc() || p != e || !std::isfinite(v)) return false;
    out = v;
    return true;
}

double StrToFloat(std::string_view s, char decimalSeparator) {
    double v;
    if (!TryStrToFloat(s, v, decimalSeparator))
        throw ConvertError("'" + std::string(s) + "' is not a valid floating point value");
    return v;
}

double StrToFloatDef(std::string_view s, double def, char decimalSeparator) {
    double v;
    return TryStrToFloat(s, v, decimalSeparator) ? v : def;
}

std::string FloatToText(double v) {
    char buf[64];
    // Without an exponent while that stays short ("0.0001", "1000000"), else with one.
    auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed);
    // Fixed notation of a very large or very small value overflows the 64 bytes; the plain form
    // then picks the shorter notation, so 1e300 becomes "1e+300".
    if (r.ec != std::errc()) r = std::to_chars(buf, buf + sizeof buf, v);
    return std::string(buf, r.ptr);
}

std::string FloatToText(double v, std::chars_format format, int precision) {
    // %.*f of 1e308 with 17 decimals needs 326 characters.
    char buf[400];
    // With at most 60 decimals the longest fixed result is a sign, 309 digits, the point and 60
    // decimals, 371 characters, which fits the buffer. A negative precision counts as 0.
    auto [p, ec] = std::to_chars(buf, buf + sizeof buf, v, format, std::clamp(precision, 0, 60));
    if (ec != std::errc()) return FloatToText(v);
    return std::string(buf, p);
}

CNumbersInThisThread::CNumbersInThisThread() {
    locale_t base = ::duplocale(LC_GLOBAL_LOCALE);
    // Only the numeric category is replaced; the others stay as in the global locale. On success
    // newlocale takes over base, so base is freed only on failure.
    locale_t c = base ? ::newlocale(LC_NUMERIC_MASK, "C", base) : nullptr;
    if (!c) {
        if (base) ::freelocale(base);
        throw std::system_error(errno, std::generic_category(), "newlocale");
    }
    locale_ = c;
    previous_ = ::uselocale(c);
}

// The previous locale goes back before the guard's own is freed, since a locale in use must not be
// freed. uselocale acts on the calling thread, so the guard must end on the thread that created
// it, and nested guards in reverse order.
CNumbersInThisThread::~CNumbersInThisThread() {
    ::uselocale(static_cast<locale_t>(previous_));
    ::freelocale(static_cast<locale_t>(locale_));
}

// The text L'Aquila becomes 'L''Aquila', and empty text becomes two quotes.
std::string QuotedStr(std::string_view s) {
    std::string out = "'";
    for (char c : s) {
        out += c;
        if (c == '\'') out += '\'';
    }
    out += '\'';
    return out;
}

}  // namespace zel
