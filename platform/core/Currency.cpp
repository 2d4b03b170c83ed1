/*
 * Does the arithmetic, rounding and text conversion of fixed-point amounts. The operators work on
 * raw values widened to 128 bits, round with DivHalfEven where they divide, and return through
 * Checked, which raises an error rather than let a result wrap. Text enters by ParseRaw, which
 * reports failure as an empty optional; Parse turns that into an exception and TryParse passes it
 * on. ParseTypedAmount first reduces what a user typed to one plain form and then goes the same
 * way. ToFixed, unlike the arithmetic, rounds halves away from zero.
 */
#include "platform/core/Currency.h"

#include <cfloat>
#include <cmath>

#include "platform/core/Errors.h"

namespace zel {

namespace {

using i128 = __int128;

// double * 10000 needs at most 53 + 10 significant bits: exact in x87 extended
// precision, so rounding the product rounds the double's exact value.
static_assert(LDBL_MANT_DIG >= 64, "FromDouble relies on an exact double * 10000");

constexpr i128 kMax = INT64_MAX;
constexpr i128 kMin = INT64_MIN;

std::int64_t Checked(i128 v, const char* what) {
    if (v > kMax || v < kMin)
        throw OverflowError(std::string("Currency overflow in ") + what);
    return static_cast<std::int64_t>(v);
}

// n / d rounded to nearest, ties to even. d != 0.
i128 DivHalfEven(i128 n, i128 d) {
    i128 q = n / d;
    i128 r = n % d;
    if (r == 0) return q;
    i128 ar = r < 0 ? -r : r;
    i128 ad = d < 0 ? -d : d;
    // Doubling the remainder avoids halving an odd d. 25 / 10 leaves 2 and remainder 5, a tie with
    // an even quotient, and stays 2; 35 / 10 goes from 3 to 4.
    bool away = 2 * ar > ad || (2 * ar == ad && (q % 2 != 0));
    // The direction comes from the signs of n and d, because q may be 0 and carry no sign: -7 / 10
    // truncates to 0 and becomes -1.
    if (away) q += ((n < 0) != (d < 0)) ? -1 : 1;
    return q;
}

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// Parses into raw units; nullopt on any malformed input or overflow.
std::optional<std::int64_t> ParseRaw(std::string_view s, char sep) {
    while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
    while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
    if (s.empty()) return std::nullopt;
    bool neg = false;
    if (s.front() == '+' || s.front() == '-') {
        neg = s.front() == '-';
        s.remove_prefix(1);
    }
    i128 units = 0;      // the value times 10^4, truncated
    int decimals = -1;   // -1: no separator seen yet
    int digits = 0;
    bool restNonZero = false;  // digits dropped after the 5th decimal are not all zero
    int fifth = -1;            // the 5th decimal, deciding the rounding
    for (char c : s) {
        if (c == sep && decimals < 0) {
            decimals = 0;
            continue;
        }
        if (c < '0' || c > '9') return std::nullopt;
        ++digits;
        int d = c - '0';
        if (decimals < 0) {
            units = units * 10 + d;
            // Stops long input before units can outgrow 128 bits; the exact limit is tested at the
            // end, once decimals, rounding and sign are in.
            if (units > kMax / Currency::Scale + 1) return std::nullopt;
        } else if (decimals < 4) {
            units = units * 10 + d;
            ++decimals;
        } else {
            if (fifth < 0) fifth = d;
            else if (d != 0) restNonZero = true;
            ++decimals;
        }
    }
    if (digits == 0) return std::nullopt;
    int have = decimals < 0 ? 0 : (decimals > 4 ? 4 : decimals);
    // Fills up to four decimals: "12.5" has units 125 and one decimal, so three more zeros give
    // 125000.
    for (int i = have; i < 4; ++i) units *= 10;
    // "0.00015" has units 1 and fifth 5, a tie on an odd value, so it becomes 2. "0.00025" stays
    // 2, while "0.000251" goes to 3 because restNonZero breaks the tie.
    if (fifth > 5 || (fifth == 5 && (restNonZero || units % 2 != 0))) units += 1;
    // Negated before the range test, so that the lowest value, one larger in magnitude than the
    // highest, can be read.
    if (neg) units = -units;
    if (units > kMax || units < kMin) return std::nullopt;
    return static_cast<std::int64_t>(units);
}

}  // namespace

Currency Currency::FromInt(std::int64_t units) {
    return FromRaw(Checked(static_cast<i128>(units) * Scale, "FromInt"));
}

Currency Currency::FromDouble(double v) {
    if (!std::isfinite(v)) throw OverflowError("Currency overflow: value is not a finite number");
    long double scaled = std::nearbyintl(static_cast<long double>(v) * 10000.0L);
    if (scaled < -9223372036854775808.0L || scaled >= 9223372036854775808.0L)
        throw OverflowError("Currency overflow in FromDouble");
    return FromRaw(static_cast<std::int64_t>(scaled));
}

double Currency::ToDouble() const {
    // A double holds 53 significant bits and raw_ up to 63, so large amounts may lose their last
    // digits; do not rely on a round trip through FromDouble.
    return static_cast<double>(static_cast<long double>(raw_) / 10000.0L);
}

Currency Currency::Parse(std::string_view text, char decimalSeparator) {
    if (auto raw = ParseRaw(text, decimalSeparator)) return FromRaw(*raw);
    throw ConvertError("'" + std::string(text) + "' is not a valid currency value");
}

std::optional<Currency> Currency::TryParse(std::string_view text, char decimalSeparator) {
    if (auto raw = ParseRaw(text, decimalSeparator)) return FromRaw(*raw);
    return std::nullopt;
}

std::string Currency::ToString() const {
    std::string s = ToFixed(4);
    while (s.back() == '0') s.pop_back();
    if (s.back() == '.') s.pop_back();
    if (s == "-0") s = "0";
    return s;
}

std::string Currency::ToFixed(int decimals, char decimalSeparator) const {
    if (decimals < 0 || decimals > 4) throw ConvertError("Currency::ToFixed: decimals must be 0..4");
    i128 v = raw_;
    bool neg = v < 0;
    if (neg) v = -v;
    i128 div = 1;
    for (int i = decimals; i < 4; ++i) div *= 10;
    // For -0.004 with two decimals v is 40 and div 100: (40 + 50) / 100 is 0, and the next line
    // drops the sign so that the text is "0.00".
    v = (v + div / 2) / div;  // half away from zero on the magnitude
    if (v == 0) neg = false;
    i128 pow = 1;
    for (int i = 0; i < decimals; ++i) pow *= 10;
    i128 whole = v / pow, frac = v % pow;
    std::string w;
    do {
        w.insert(w.begin(), static_cast<char>('0' + static_cast<int>(whole % 10)));
        whole /= 10;
    } while (whole != 0);
    std::string out = neg ? "-" + w : w;
    if (decimals > 0) {
        std::string f(static_cast<size_t>(decimals), '0');
        // Filled from the right so that the fraction keeps its leading zeros: 1.05 with two
        // decimals has frac 5 and gives "05".
        for (int i = decimals - 1; i >= 0; --i) {
            f[static_cast<size_t>(i)] = static_cast<char>('0' + static_cast<int>(frac % 10));
            frac /= 10;
        }
        out += decimalSeparator;
        out += f;
    }
    return out;
}

Currency Currency::Abs() const { return raw_ < 0 ? -*this : *this; }

Currency Currency::operator-() const { return FromRaw(Checked(-static_cast<i128>(raw_), "negation")); }

Currency operator+(Currency a, Currency b) {
    return Currency::FromRaw(Checked(static_cast<i128>(a.raw_) + b.raw_, "addition"));
}

Currency operator-(Currency a, Currency b) {
    return Currency::FromRaw(Checked(static_cast<i128>(a.raw_) - b.raw_, "subtraction"));
}

// The product of two scaled values is scaled twice, so one Scale is divided out: 1.5 * 2.25 is
// 15000 * 22500 / 10000 = 33750, or 3.375.
Currency operator*(Currency a, Currency b) {
    // |a*b| < 2^126: fits in 128 bits.
    return Currency::FromRaw(Checked(DivHalfEven(static_cast<i128>(a.raw_) * b.raw_, Currency::Scale), "multiplication"));
}

Currency operator/(Currency a, Currency b) {
    if (b.raw_ == 0) throw ZeroDivideError("Currency division by zero");
    // Scaling a before the division keeps the four decimals: 1 / 3 is 100000000 / 30000 = 3333, or
    // 0.3333.
    return Currency::FromRaw(Checked(DivHalfEven(static_cast<i128>(a.raw_) * Currency::Scale, b.raw_), "division"));
}

Currency Currency::MulInt(Currency a, std::int64_t n) {
    return FromRaw(Checked(static_cast<i128>(a.raw_) * n, "multiplication"));
}

Currency Currency::DivInt(Currency a, std::int64_t n) {
    if (n == 0) throw ZeroDivideError("Currency division by zero");
    return FromRaw(Checked(DivHalfEven(a.raw_, n), "division"));
}

namespace {

// "1.234.567": one to three digits, not a lone leading zero, then groups of three.
bool ThousandsGrouped(std::string_view s) {
    // The text must hold a point. In "1.234.567" first is 1, so points belong at 1 and 5, and the
    // 8 characters from there on make two full groups.
    const std::size_t first = s.find('.');
    if (first == 0 || first > 3 || (first > 1 && s.front() == '0') || s.substr(0, first) == "0") return false;
    for (std::size_t i = 0; i < s.size(); ++i) {
        const bool point = i >= first && (i - first) % 4 == 0;
        if (point ? s[i] != '.' : (s[i] < '0' || s[i] > '9')) return false;
    }
    return (s.size() - first) % 4 == 0;
}

std::string WithoutPoints(std::string_view s) {
    std::string u;
    for (char c : s)
        if (c != '.') u += c;
    return u;
}

}  // namespace

std::optional<Currency> ParseTypedAmount(std::string_view text) {
    std::string t;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == ' ' || text[i] == '\t') continue;
        if (text.substr(i, 2) == "\xC2\xA0") {  // no-break space
            ++i;
            continue;
        }
        t += text[i];
    }
    if (t.size() >= 3 && t.compare(t.size() - 3, 3, "\xE2\x82\xAC") == 0) t.resize(t.size() - 3);
    else if (t.size() >= 3 && (t.compare(t.size() - 3, 3, "EUR") == 0 || t.compare(t.size() - 3, 3, "eur") == 0))
        t.resize(t.size() - 3);
    if (t.empty()) return std::nullopt;
    std::string sign;
    // The sign is set aside because ThousandsGrouped accepts only digits and points. It is put
    // back before parsing, so a second sign is refused by ParseRaw.
    if (t.front() == '+' || t.front() == '-') {
        sign = t.substr(0, 1);
        t.erase(0, 1);
    }
    const std::size_t comma = t.find(',');
    if (comma != std::string::npos) {
        // Italian form: points may only group the thousands of the whole part.
        const std::string_view whole = std::string_view(t).substr(0, comma);
        if (whole.find('.') != std::string_view::npos && !ThousandsGrouped(whole)) return std::nullopt;
        // Points after the comma are still in t.substr(comma), so "1,500.00" fails in TryParse.
        return Currency::TryParse(sign + WithoutPoints(whole) + t.substr(comma), ',');
    }
    // No comma: points grouping thousands ("1.500", "1.234.567") or one decimal point ("22.5").
    if (t.find('.') != std::string::npos && ThousandsGrouped(t)) return Currency::TryParse(sign + WithoutPoints(t), '.');
    // "1.2.3" fails here at its second point.
    return Currency::TryParse(sign + t, '.');
}

}  // namespace zel
