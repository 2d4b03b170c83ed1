/*
 * Turns values into text in two ways: printf-like formats with typed arguments, and numeric masks
 * with up to three sections for positive, negative and zero. Finite floating-point and currency
 * values first become a Decimal, a string of decimal digits with an exponent, and rounding and
 * layout work on that, so binary arithmetic adds no error of its own. Formatter walks a format
 * once and consumes arguments in order; FormatMasked picks a section, and ApplyMask rounds and
 * lays out the digits. An empty mask, or a double that is not finite, goes from the mask functions
 * to the "%g" path.
 */
#include "platform/core/Format.h"

#include <fmt/format.h>

#include <cmath>
#include <vector>

#include "platform/core/Errors.h"
#include "platform/core/internal/Utf8.h"

namespace zel {

const TFormatSettings& ItalianFormatSettings() {
    // Built on first use and kept until the program ends, so a Formatter can hold a reference to
    // it.
    static const TFormatSettings s{};
    return s;
}

const TFormatSettings& InvariantFormatSettings() {
    static const TFormatSettings s{'.', ',', "", 0, 1, 2};
    return s;
}

const TFormatSettings& FormatSettings() { return ItalianFormatSettings(); }

namespace {

// A decimal number as 0.d1d2d3... x 10^exp; no leading or trailing zero digits;
// empty digits is zero.
struct Decimal {
    bool neg = false;
    std::string digits;
    int exp = 0;
};

// Digits are a fraction after the point, so dropping trailing zeros leaves exp unchanged. An empty
// string is the test for zero throughout; neg may stay set, so callers check digits before
// printing a sign.
void StripTrailingZeros(Decimal& d) {
    while (!d.digits.empty() && d.digits.back() == '0') d.digits.pop_back();
    if (d.digits.empty()) d.exp = 0;
}

Decimal FromDouble(double v) {
    Decimal d;
    d.neg = std::signbit(v);
    v = std::fabs(v);
    // Zero has to leave here, since its leading '0' digit would break the normal form. A negative
    // zero keeps neg set.
    if (v == 0) return d;
    // 767 significant digits hold the exact value of any double.
    std::string s = fmt::format("{:.770e}", v);
    size_t e = s.find('e');
    // Skips the point after the first digit; moving from d.ddd to 0.dddd adds one to the exponent.
    // 1234.5 prints as 1.2345...e+03 and becomes digits "12345" with exp 4.
    d.digits = s.substr(0, 1) + s.substr(2, e - 2);
    d.exp = std::stoi(s.substr(e + 1)) + 1;
    StripTrailingZeros(d);
    return d;
}

Decimal FromCurrency(Currency c) {
    Decimal d;
    // Widened before the sign change, so that even the lowest 64-bit value can be negated.
    __int128 v = c.Raw();
    d.neg = v < 0;
    if (v < 0) v = -v;
    while (v != 0) {
        d.digits.insert(d.digits.begin(), static_cast<char>('0' + static_cast<int>(v % 10)));
        v /= 10;
    }
    // The raw integer counts ten-thousandths: 12345 gives five digits and exp 1, which is 1.2345.
    // For zero this leaves -4, which StripTrailingZeros resets to 0.
    d.exp = static_cast<int>(d.digits.size()) - 4;
    StripTrailingZeros(d);
    return d;
}

// Keeps the first `keep` digits, rounding half away from zero.
void RoundAt(Decimal& d, int keep) {
    // keep counts digits from the first significant one, not decimals; callers wanting decimals
    // pass exp plus their number.
    if (d.digits.empty() || keep >= static_cast<int>(d.digits.size())) return;
    // Below zero, the value is less than a tenth of the last kept place and cannot round up. With
    // keep at 0 it still can: 0.005 to two decimals has digits "5" and exp -2, and becomes "1"
    // with exp -1, which is 0.01.
    if (keep < 0) {
        d.digits.clear();
        d.exp = 0;
        return;
    }
    bool up = d.digits[static_cast<size_t>(keep)] >= '5';
    d.digits.resize(static_cast<size_t>(keep));
    if (up) {
        int i = keep - 1;
        while (i >= 0 && d.digits[static_cast<size_t>(i)] == '9') d.digits[static_cast<size_t>(i--)] = '0';
        if (i >= 0) {
            ++d.digits[static_cast<size_t>(i)];
        } else {
            // The carry ran past the first digit. 9.99 to one decimal keeps "99", turns it into
            // "00", then "100" with exp 2, which is stripped to "1" and reads as 10.
            d.digits.insert(d.digits.begin(), '1');
            ++d.exp;
        }
    }
    StripTrailingZeros(d);
}

// Positions outside the stored digits read as '0', which supplies both the trailing zeros that
// were stripped and the zeros after the point: 0.05 has exp -1, so its first decimal is position
// -1.
char DigitAt(const Decimal& d, int pos) {
    return pos >= 0 && pos < static_cast<int>(d.digits.size()) ? d.digits[static_cast<size_t>(pos)] : '0';
}

// Magnitude in fixed notation with `decimals` decimals (d already rounded).
std::string FixedMagnitude(const Decimal& d, int decimals, char decSep, char thouSep) {
    std::string intPart;
    if (d.exp <= 0) intPart = "0";
    else
        for (int i = 0; i < d.exp; ++i) intPart += DigitAt(d, i);
    std::string out;
    if (thouSep) {
        int n = static_cast<int>(intPart.size());
        for (int i = 0; i < n; ++i) {
            // A separator goes in where the digits still to come are a multiple of three: 1234567
            // gets one before index 1 and one before index 4.
            if (i > 0 && (n - i) % 3 == 0) out += thouSep;
            out += intPart[static_cast<size_t>(i)];
        }
    } else {
        out = intPart;
    }
    if (decimals > 0) {
        out += decSep;
        for (int i = 0; i < decimals; ++i) out += DigitAt(d, d.exp + i);
    }
    return out;
}

std::string ExponentText(int e, bool plusSign) {
    std::string s = e < 0 ? "-" : (plusSign ? "+" : "");
    // Pads to at least three digits: 5 gives "+005" or "005", and -5 gives "-005".
    s += fmt::format("{:03}", e < 0 ? -e : e);
    return s;
}

// Holds views and a reference, so the format, arguments and settings must outlive it. Run does not
// rewind next_, so an instance serves a single pass.
class Formatter {
public:
    Formatter(std::string_view format, std::span<const FormatArg> args, const TFormatSettings& settings)
        : fmt_(format), args_(args), s_(settings) {}

    std::string Run() {
        std::string out;
        size_t i = 0;
        while (i < fmt_.size()) {
            size_t pct = fmt_.find('%', i);
            if (pct == std::string_view::npos) {
                out.append(fmt_.substr(i));
                break;
            }
            out.append(fmt_.substr(i, pct - i));
            i = pct + 1;
            // "%%" is a literal percent sign and takes no argument. A lone '%' at the end goes on
            // to Spec, which raises ConvertError.
            if (i < fmt_.size() && fmt_[i] == '%') {
                out += '%';
                ++i;
                continue;
            }
            out += Spec(i);
        }
        return out;
    }

private:
    // Being noreturn lets callers use a pointer from get_if straight after the check that calls
    // this.
    [[noreturn]] void Invalid() const {
        throw ConvertError("Format '" + std::string(fmt_) + "' invalid or incompatible with argument");
    }

    const FormatArg& Next() {
        if (next_ >= args_.size()) throw ConvertError("No argument for format '" + std::string(fmt_) + "'");
        return args_[next_++];
    }

    // A number in the specifier, or "*" taking an integer argument; -1 when absent.
    int Number(size_t& i) {
        if (i < fmt_.size() && fmt_[i] == '*') {
            ++i;
            const auto* v = std::get_if<FormatArg::Int>(&Next().Value());
            if (!v) Invalid();
            // A negative argument counts as absent, and a large one is capped at 1048576, whereas
            // a literal number above that limit raises an error.
            return v->value < 0 ? -1 : static_cast<int>(std::min<std::int64_t>(v->value, 1 << 20));
        }
        if (i >= fmt_.size() || fmt_[i] < '0' || fmt_[i] > '9') return -1;
        int n = 0;
        while (i < fmt_.size() && fmt_[i] >= '0' && fmt_[i] <= '9') {
            n = n * 10 + (fmt_[i] - '0');
            // Tested at each digit, so n cannot overflow however long the number is.
            if (n > (1 << 20)) Invalid();
            ++i;
        }
        return n;
    }

    // Reads [index:][-][width][.precision]type. The first number may be an index or a width, which
    // is known only once a ':' does or does not follow. A '*' takes its argument as it is met, so
    // "%*.*f" consumes width, precision and then the value.
    std::string Spec(size_t& i) {
        bool left = false;
        int width = Number(i);
        if (i < fmt_.size() && fmt_[i] == ':') {
            if (width < 0) Invalid();
            // The index also moves the specifiers that follow: in "%1:s %s" the first takes
            // argument 1 and the second argument 2, counting from 0.
            next_ = static_cast<size_t>(width);
            ++i;
            width = -1;
        }
        if (width < 0) {
            if (i < fmt_.size() && fmt_[i] == '-') {
                left = true;
                ++i;
            }
            width = Number(i);
        }
        int prec = -1;
        if (i < fmt_.size() && fmt_[i] == '.') {
            ++i;
            prec = Number(i);
            // A point without a number means precision 0, so "%.f" prints no decimals.
            if (prec < 0) prec = 0;
        }
        if (i >= fmt_.size()) Invalid();
        // Setting this bit lowers ASCII letters, so "%D" and "%d" are the same.
        char type = static_cast<char>(fmt_[i] | 0x20);
        ++i;
        std::string text = Convert(type, prec, Next());
        if (width > 0) {
            // Width is measured in code points; counting bytes would give accented text too little
            // padding.
            size_t len = internal::CodePointCount(text);
            if (len < static_cast<size_t>(width)) {
                std::string pad(static_cast<size_t>(width) - len, ' ');
                text = left ? text + pad : pad + text;
            }
        }
        return text;
    }

    std::string Convert(char type, int prec, const FormatArg& arg) {
        const auto& v = arg.Value();
        switch (type) {
        case 'd': case 'u': case 'x': {
            const auto* n = std::get_if<FormatArg::Int>(&v);
            if (!n) Invalid();
            std::string digits;
            bool neg = false;
            if (type == 'd') {
                neg = n->value < 0;
                // Negating in unsigned arithmetic keeps the smallest 64-bit value from
                // overflowing.
                std::uint64_t mag = neg ? 0 - static_cast<std::uint64_t>(n->value) : static_cast<std::uint64_t>(n->value);
                digits = fmt::format("{}", mag);
            } else {
                // Without the wide flag the value is cut to 32 bits first, so -1 with "%x" gives
                // FFFFFFFF and not sixteen F's.
                std::uint64_t u = n->wide ? static_cast<std::uint64_t>(n->value)
                                          : static_cast<std::uint32_t>(n->value);
                digits = type == 'u' ? fmt::format("{}", u) : fmt::format("{:X}", u);
            }
            // Precision is a minimum number of digits, with the sign outside it: -5 with "%.3d"
            // gives "-005".
            if (prec > 0 && digits.size() < static_cast<size_t>(prec))
                digits.insert(0, static_cast<size_t>(prec) - digits.size(), '0');
            return neg ? "-" + digits : digits;
        }
        case 's': {
            std::string_view sv;
            if (const auto* s = std::get_if<std::string_view>(&v)) sv = *s;
            else if (const auto* c = std::get_if<char>(&v)) sv = std::string_view(c, 1);
            else Invalid();
            if (prec >= 0) sv = sv.substr(0, internal::CodePointPrefix(sv, static_cast<size_t>(prec)));
            return std::string(sv);
        }
        case 'f': case 'e': case 'g': case 'n': case 'm': {
            Decimal d;
            if (const auto* x = std::get_if<double>(&v)) {
                // NaN and infinity are answered before FromDouble, which needs digits and an
                // exponent to parse.
                if (std::isnan(*x)) return "NAN";
                if (std::isinf(*x)) return *x < 0 ? "-INF" : "INF";
                d = FromDouble(*x);
            } else if (const auto* c = std::get_if<Currency>(&v)) {
                d = FromCurrency(*c);
            } else {
                Invalid();
            }
            return Float(type, prec, d);
        }
        default:
            Invalid();
        }
    }

    std::string Float(char type, int prec, Decimal d) {
        const char dec = s_.DecimalSeparator;
        if (type == 'f' || type == 'n' || type == 'm') {
            // A precision above 18 is replaced by the default, not clamped: "%.20f" prints two
            // decimals.
            if (prec < 0 || prec > 18) prec = type == 'm' ? s_.CurrencyDecimals : 2;
            // Digits before the point plus decimals: 1234.567 has exp 4, so two decimals keep six
            // digits and give 123457.
            RoundAt(d, d.exp + prec);
            // Tested after rounding, so -0.004 with two decimals prints without a minus sign.
            bool neg = d.neg && !d.digits.empty();
            std::string mag = FixedMagnitude(d, prec, dec, type == 'f' ? '\0' : s_.ThousandSeparator);
            if (type == 'm') return Money(mag, neg);
            return neg ? "-" + mag : mag;
        }
        if (prec < 0 || prec > 18) prec = 15;
        if (prec == 0) prec = type == 'e' ? 1 : 15;
        // For 'e' and 'g', precision counts significant digits, not decimals: 1234.5 with "%.3e"
        // keeps "123" and ends in E+003.
        RoundAt(d, prec);
        bool neg = d.neg && !d.digits.empty();
        std::string out = neg ? "-" : "";
        int exp10 = d.digits.empty() ? 0 : d.exp - 1;
        if (type == 'e') {
            out += DigitAt(d, 0);
            if (prec > 1) {
                out += dec;
                for (int i = 1; i < prec; ++i) out += DigitAt(d, i);
            }
            return out + "E" + ExponentText(exp10, true);
        }
        // 'g'
        if (d.digits.empty()) return "0";
        int n = static_cast<int>(d.digits.size());
        // Fixed notation covers values down to 0.00001, whose exp is -4; 0.000001 has exp -5 and
        // prints as 1E-006.
        if (d.exp > prec || d.exp < -4) {
            out += d.digits[0];
            if (n > 1) out += dec + d.digits.substr(1);
            return out + "E" + ExponentText(exp10, false);
        }
        // Digits left after the point: 1234.5 has five digits and exp 4, so one. 1200 is stored as
        // "12" with exp 4 and gives -2, which becomes no decimals while FixedMagnitude restores
        // the zeros.
        int decimals = n - d.exp;
        return out + FixedMagnitude(d, decimals > 0 ? decimals : 0, dec, '\0');
    }

    // m comes without a sign, so the pattern places it: for "5.00" and a currency string "EUR",
    // negative pattern 8 gives "-5.00 EUR" and pattern 9 "-EUR 5.00". Numbers outside the listed
    // cases use the default pattern.
    std::string Money(const std::string& m, bool neg) const {
        const std::string& c = s_.CurrencyString;
        if (!neg) {
            switch (s_.CurrencyFormat) {
            case 0: return c + m;
            case 1: return m + c;
            case 2: return c + " " + m;
            default: return m + " " + c;
            }
        }
        switch (s_.NegCurrFormat) {
        case 0: return "(" + c + m + ")";
        case 1: return "-" + c + m;
        case 2: return c + "-" + m;
        case 3: return c + m + "-";
        case 4: return "(" + m + c + ")";
        case 5: return "-" + m + c;
        case 6: return m + "-" + c;
        case 7: return m + c + "-";
        case 8: return "-" + m + " " + c;
        case 9: return "-" + c + " " + m;
        case 10: return m + " " + c + "-";
        case 11: return c + " " + m + "-";
        case 12: return c + " -" + m;
        case 13: return m + "- " + c;
        case 14: return "(" + c + " " + m + ")";
        default: return "(" + m + " " + c + ")";
        }
    }

    std::string_view fmt_;
    std::span<const FormatArg> args_;
    const TFormatSettings& s_;
    // Argument that the next specifier or '*' will take.
    size_t next_ = 0;
};

// ---- masks ------------------------------------------------------------------

// Splits a mask into its sections at ';' outside quotes.
std::vector<std::string_view> MaskSections(std::string_view mask) {
    std::vector<std::string_view> out;
    size_t start = 0;
    char quote = 0;
    for (size_t i = 0; i < mask.size(); ++i) {
        char c = mask[i];
        if (quote) {
            if (c == quote) quote = 0;
        } else if (c == '"' || c == '\'') {
            quote = c;
        } else if (c == ';') {
            out.push_back(mask.substr(start, i - start));
            start = i + 1;
        }
    }
    // Added even when empty, so there is at least one section and sections[0] is valid for an
    // empty mask too.
    out.push_back(mask.substr(start));
    return out;
}

// What one mask section asks for, gathered before output because the first placeholder must
// already know how many follow.
struct MaskInfo {
    size_t point = std::string_view::npos;  // index of the decimal '.'
    int intPlaceholders = 0;
    int minIntDigits = 0;  // placeholders from the first '0' to the point
    int maxDecimals = 0;
    int minDecimals = 0;   // up to the last '0' after the point
    bool grouping = false;
};

MaskInfo ScanMask(std::string_view m) {
    MaskInfo info;
    char quote = 0;
    bool seenZero = false;
    for (size_t i = 0; i < m.size(); ++i) {
        char c = m[i];
        if (quote) {
            if (c == quote) quote = 0;
            continue;
        }
        if (c == '"' || c == '\'') {
            quote = c;
        } else if (c == '.' && info.point == std::string_view::npos) {
            info.point = i;
        } else if (c == ',') {
            // A comma anywhere outside quotes turns grouping on; its position has no effect.
            info.grouping = true;
        } else if (c == '0' || c == '#') {
            if (info.point == std::string_view::npos) {
                ++info.intPlaceholders;
                if (c == '0') seenZero = true;
                // Once a '0' is seen, later '#' marks count too: "#0#" demands two integer digits.
                if (seenZero) ++info.minIntDigits;
            } else {
                ++info.maxDecimals;
                // Takes the running count, so a '#' before the last '0' is also mandatory:
                // "0.0#0#" shows between three and four decimals.
                if (c == '0') info.minDecimals = info.maxDecimals;
            }
        }
    }
    return info;
}

std::string ApplyMask(std::string_view m, Decimal d, bool withSign, const TFormatSettings& s) {
    const MaskInfo info = ScanMask(m);
    RoundAt(d, d.exp + info.maxDecimals);
    std::string intDigits;
    // Below 1 this yields no digits, so 0.5 shows a leading zero with "0.##" but none with "#.##".
    for (int i = 0; i < d.exp; ++i) intDigits += DigitAt(d, i);
    if (static_cast<int>(intDigits.size()) < info.minIntDigits)
        intDigits.insert(0, static_cast<size_t>(info.minIntDigits) - intDigits.size(), '0');
    std::string frac;
    for (int i = 0; i < info.maxDecimals; ++i) frac += DigitAt(d, d.exp + i);
    while (static_cast<int>(frac.size()) > info.minDecimals && frac.back() == '0') frac.pop_back();

    const int n = static_cast<int>(intDigits.size());
    std::string out = withSign && !d.digits.empty() && d.neg ? "-" : "";
    auto emitInt = [&](int j) {
        out += intDigits[static_cast<size_t>(j)];
        int after = n - j - 1;
        if (info.grouping && after > 0 && after % 3 == 0) out += s.ThousandSeparator;
    };
    int placeholder = 0;  // integer placeholders seen so far
    int fracIndex = 0;
    char quote = 0;
    for (size_t i = 0; i < m.size(); ++i) {
        char c = m[i];
        if (quote) {
            if (c == quote) quote = 0;
            else out += c;
            continue;
        }
        if (c == '"' || c == '\'') {
            quote = c;
        } else if (i == info.point) {
            // With no integer placeholder before the point, the integer digits go out here: ".00"
            // still shows the 12 of 12.5.
            if (info.intPlaceholders == 0)
                for (int j = 0; j < n; ++j) emitInt(j);
            // If the optional decimals were all trimmed, the separator goes too: 5 with "0.##"
            // prints as 5.
            if (!frac.empty()) out += s.DecimalSeparator;
        } else if (c == ',' || (c == '.' && info.point != std::string_view::npos)) {
            // grouping flag, or a further '.': not shown
        } else if (c == '0' || c == '#') {
            if (info.point == std::string_view::npos || i < info.point) {
                // Digits beyond the placeholders all go out at the first one.
                int pos = placeholder - (info.intPlaceholders - n);
                // pos lines the placeholders up with the digits from the right. For 12345 and
                // "##0" the first has pos 2, so digits 0 and 1 go out ahead of it; for 7 the first
                // two are negative and print nothing.
                if (placeholder == 0)
                    for (int j = 0; j < pos; ++j) emitInt(j);
                if (pos >= 0) emitInt(pos);
                ++placeholder;
            } else {
                if (fracIndex < static_cast<int>(frac.size())) out += frac[static_cast<size_t>(fracIndex)];
                ++fracIndex;
            }
        } else {
            out += c;
        }
    }
    return out;
}

std::string FormatMasked(std::string_view mask, const Decimal& value, const TFormatSettings& s) {
    const auto sections = MaskSections(mask);
    const bool zero = value.digits.empty();
    if (zero && sections.size() >= 3 && !sections[2].empty()) return ApplyMask(sections[2], value, false, s);
    // The negative section gets no automatic minus, so the mask supplies its own marks: -5 with
    // "0.00;(0.00);nil" appears in parentheses. If -0.001 rounds to zero here, it falls through to
    // the first section's test and ends up as "nil".
    if (value.neg && !zero && sections.size() >= 2 && !sections[1].empty()) {
        Decimal rounded = value;
        RoundAt(rounded, rounded.exp + ScanMask(sections[1]).maxDecimals);
        if (!rounded.digits.empty()) return ApplyMask(sections[1], value, false, s);
    }
    // The value may round to zero in the first section: then the zero section applies.
    Decimal rounded = value;
    RoundAt(rounded, rounded.exp + ScanMask(sections[0]).maxDecimals);
    if (rounded.digits.empty() && sections.size() >= 3 && !sections[2].empty())
        return ApplyMask(sections[2], Decimal{}, false, s);
    // Also serves negative values without a usable section of their own, hence the sign, which
    // ApplyMask drops if the result rounds to zero.
    return ApplyMask(sections[0], value, true, s);
}

}  // namespace

std::string FormatFloat(std::string_view mask, double value, const TFormatSettings& settings) {
    if (mask.empty() || !std::isfinite(value)) return Format("%g", {value}, settings);
    return FormatMasked(mask, FromDouble(value), settings);
}

std::string FormatCurr(std::string_view mask, Currency value, const TFormatSettings& settings) {
    if (mask.empty()) return Format("%g", {value}, settings);
    // Digits come from the raw integer without passing through double, so no binary error can
    // alter the rounding.
    return FormatMasked(mask, FromCurrency(value), settings);
}

std::string Format(std::string_view format, std::span<const FormatArg> args, const TFormatSettings& settings) {
    return Formatter(format, args, settings).Run();
}

}  // namespace zel
