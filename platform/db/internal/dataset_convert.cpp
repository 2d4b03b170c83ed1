/*
 * Converts a database value from whichever kind it holds to the kind a caller or a field wants.
 * The conversions switch on the index of the stored alternative, turn null into an empty or zero
 * result, and throw a Data error for a kind or text they cannot read. Coerce builds on them and
 * adds a field's own limits, such as integer range, decimals or a date without time, while leaving
 * null as null. Compare reuses them to order values of different kinds. The case numbers must stay
 * in step with the order of the alternatives in Value.
 */
#include "platform/db/internal/dataset_convert.h"

#include <fmt/format.h>

#include <charconv>
#include <cmath>
#include <limits>

#include "platform/core/Currency.h"
#include "platform/core/DateTime.h"
#include "platform/core/Errors.h"
#include "platform/core/Text.h"
#include "platform/db/DbError.h"

namespace zel::db::internal {
namespace {

DbError DataError(const std::string& message) { return DbError(ErrorCategory::Data, message); }

std::string_view Trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

// Does not return, which lets callers end a branch with it instead of a return value. Callers pass
// the text as received, before trimming, so the message quotes the original.
[[noreturn]] void Bad(std::string_view what, std::string_view text, std::string_view kind) {
    throw DataError(fmt::format("{}: '{}' is not a valid {} value", what, text, kind));
}

[[noreturn]] void BadKind(std::string_view what, std::string_view from, std::string_view to) {
    throw DataError(fmt::format("{}: a {} value cannot be read as {}", what, from, to));
}

const char* KindName(const Value& v) {
    switch (v.Raw().index()) {
        case 1: return "boolean";
        case 2: return "integer";
        case 3: return "float";
        case 4: return "currency";
        case 5: return "text";
        case 6: return "date/time";
        case 7: return "binary";
        default: return "null";
    }
}

// Rounds n / 10^k half away from zero.
bool DivRound(__int128 n, int k, __int128& out) {
    // The callers pass k from 1 to 4, so d is at most 10000 and doubling r cannot overflow.
    __int128 d = 1;
    for (int i = 0; i < k; ++i) d *= 10;
    __int128 q = n / d, r = n % d;
    if (r < 0) r = -r;
    // For n = -10050 and k = 2, q is -100 and r is 50; twice 50 reaches 100, so q moves away from
    // zero to -101.
    if (r * 2 >= d) q += (n < 0 ? -1 : 1);
    out = q;
    return true;
}

std::int64_t ParseInteger(std::string_view text, std::string_view what) {
    auto s = Trim(text);
    std::int64_t v = 0;
    if (!s.empty() && s.front() == '$') {
        // A leading $ marks hexadecimal: $FF gives 255. All 64 bits are accepted, so
        // $FFFFFFFFFFFFFFFF wraps to -1.
        auto h = s.substr(1);
        std::uint64_t u = 0;
        auto [p, ec] = std::from_chars(h.data(), h.data() + h.size(), u, 16);
        if (h.empty() || ec != std::errc() || p != h.data() + h.size()) Bad(what, text, "integer");
        return static_cast<std::int64_t>(u);
    }
    // from_chars accepts a minus sign but no plus, so the plus is dropped first.
    if (!s.empty() && s.front() == '+') s.remove_prefix(1);
    auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (ec == std::errc::result_out_of_range) throw DataError(fmt::format("{}: '{}' is out of the integer range", what, text));
    // Checking p against the end refuses trailing characters: 12x would otherwise read as 12.
    if (s.empty() || ec != std::errc() || p != s.data() + s.size()) Bad(what, text, "integer");
    return v;
}

std::int64_t RoundToInt64(double d, std::string_view what) {
    if (!std::isfinite(d)) throw DataError(fmt::format("{}: {} is not a number", what, d));
    double r = std::round(d);
    // The upper test includes equality because 2^63 is exact as a double but one above the largest
    // int64; -2^63 itself fits.
    if (r >= 9223372036854775808.0 || r < -9223372036854775808.0)
        throw DataError(fmt::format("{}: {} is out of the integer range", what, d));
    return static_cast<std::int64_t>(r);
}

char Upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; }

bool IEquals(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (Upper(a[i]) != Upper(b[i])) return false;
    return true;
}

}  // namespace

std::int64_t ToInt64(const Value& v, std::string_view what) {
    switch (v.Raw().index()) {
        case 0: return 0;
        case 1: return *v.GetIf<bool>() ? 1 : 0;
        case 2: return *v.GetIf<std::int64_t>();
        case 3: return RoundToInt64(*v.GetIf<double>(), what);
        case 4: {
            __int128 q;
            // Raw counts ten-thousandths: 7.5 is 75000, and dividing by 10^4 with rounding gives
            // 8.
            DivRound(v.GetIf<Currency>()->Raw(), 4, q);
            return static_cast<std::int64_t>(q);
        }
        case 5: return ParseInteger(*v.GetIf<std::string>(), what);
        default: BadKind(what, KindName(v), "an integer");
    }
}

double ToDouble(const Value& v, std::string_view what) {
    switch (v.Raw().index()) {
        case 0: return 0.0;
        case 1: return *v.GetIf<bool>() ? 1.0 : 0.0;
        case 2: return static_cast<double>(*v.GetIf<std::int64_t>());
        case 3: return *v.GetIf<double>();
        case 4: return static_cast<double>(v.GetIf<Currency>()->Raw()) / Currency::Scale;
        case 5: {
            auto s = Trim(*v.GetIf<std::string>());
            std::string t(s);
            // from_chars reads only a point, whatever the locale, so a comma is turned into one on
            // a copy.
            for (auto& c : t) if (c == ',') c = '.';
            if (!t.empty() && t.front() == '+') t.erase(0, 1);
            double d = 0;
            auto [p, ec] = std::from_chars(t.data(), t.data() + t.size(), d);
            if (t.empty() || ec != std::errc() || p != t.data() + t.size()) Bad(what, *v.GetIf<std::string>(), "floating point");
            return d;
        }
        case 6: return v.GetIf<TDateTime>()->Val;
        default: BadKind(what, KindName(v), "a floating point number");
    }
}

Currency ParseCurrency(std::string_view text, std::string_view what) {
    // The regional comma or a point: there is never a grouping mark.
    if (auto c = Currency::TryParse(text, ',')) return *c;
    // The two separators are tried in turn and never mixed, so 1,25 and 1.25 are both read while
    // 1,2,3 fails twice.
    if (auto c = Currency::TryParse(text, '.')) return *c;
    Bad(what, text, "currency");
}

Currency CurrencyFromDouble(double d, std::string_view what) {
    try {
        return Currency::FromDouble(d);
    } catch (const zel::Error& e) {
        // Rethrown as a Data error so that the message names the field and callers catch one type.
        throw DataError(fmt::format("{}: {}", what, e.what()));
    }
}

Currency RoundCurrency(Currency c, int scale) {
    // Four decimals are all a Currency holds, so a scale of 4 or more has nothing to round; a
    // negative one also returns c unchanged.
    if (scale < 0 || scale >= 4) return c;
    __int128 q;
    DivRound(c.Raw(), 4 - scale, q);
    // Puts back the digits divided out: 10050 at scale 2 becomes 101, then 10100.
    for (int i = scale; i < 4; ++i) q *= 10;
    // Rounding away from zero near the limit can pass int64, so the range is checked before
    // narrowing.
    if (q > std::numeric_limits<std::int64_t>::max() || q < std::numeric_limits<std::int64_t>::min())
        throw DataError("currency value out of range after rounding");
    return Currency::FromRaw(static_cast<std::int64_t>(q));
}

Currency ToCurrency(const Value& v, std::string_view what) {
    switch (v.Raw().index()) {
        case 0: return Currency{};
        case 1: return Currency::FromRaw(*v.GetIf<bool>() ? Currency::Scale : 0);
        case 2: {
            std::int64_t raw;
            // Scale is 10000, so 922337203685477 is the largest whole number that fits; the next
            // one overflows.
            if (__builtin_mul_overflow(*v.GetIf<std::int64_t>(), Currency::Scale, &raw))
                throw DataError(fmt::format("{}: {} is out of the currency range", what, *v.GetIf<std::int64_t>()));
            return Currency::FromRaw(raw);
        }
        case 3: return CurrencyFromDouble(*v.GetIf<double>(), what);
        case 4: return *v.GetIf<Currency>();
        case 5: return ParseCurrency(*v.GetIf<std::string>(), what);
        default: BadKind(what, KindName(v), "currency");
    }
}

bool ToBool(const Value& v, std::string_view what) {
    switch (v.Raw().index()) {
        case 0: return false;
        case 1: return *v.GetIf<bool>();
        case 2: return *v.GetIf<std::int64_t>() != 0;
        case 3: return *v.GetIf<double>() != 0.0;
        case 4: return v.GetIf<Currency>()->Raw() != 0;
        case 5: {
            // Blanks and tabs around the word are ignored and case does not matter; other words,
            // and an empty text, raise an error.
            auto s = Trim(*v.GetIf<std::string>());
            if (IEquals(s, "true") || s == "1" || IEquals(s, "t")) return true;
            if (IEquals(s, "false") || s == "0" || IEquals(s, "f")) return false;
            Bad(what, *v.GetIf<std::string>(), "boolean");
        }
        default: BadKind(what, KindName(v), "a boolean");
    }
}

TDateTime ToDateTime(const Value& v, std::string_view what) {
    switch (v.Raw().index()) {
        case 0: return TDateTime{};
        case 2: return TDateTime{static_cast<double>(*v.GetIf<std::int64_t>())};
        case 3: return TDateTime{*v.GetIf<double>()};
        case 5: return ParseDateTime(*v.GetIf<std::string>(), what);
        case 6: return *v.GetIf<TDateTime>();
        default: BadKind(what, KindName(v), "a date");
    }
}

Bytes ToBytes(const Value& v, std::string_view what) {
    if (v.IsNull()) return {};
    if (auto b = v.GetIf<Bytes>()) return *b;
    if (auto s = v.GetIf<std::string>()) return Bytes(s->begin(), s->end());
    BadKind(what, KindName(v), "binary data");
}

std::string CurrencyText(Currency c, char sep) {
    std::string t = c.ToString();
    if (sep != '.')
        for (auto& ch : t)
            if (ch == '.') ch = sep;
    return t;
}

std::string DoubleText(double d) {
    // Fifteen significant digits hide binary noise: 0.1 + 0.2 prints as 0,3.
    std::string s = fmt::format("{:.15g}", d);
    for (auto& c : s) if (c == '.') c = ',';
    return s;
}

std::string DateTimeText(TDateTime t, FieldType type) {
    try {
        if (type == FieldType::Date) return DateToStr(t);
        if (type == FieldType::Time) return TimeToStr(t);
        return DateTimeToStr(t);
    } catch (const zel::Error& e) {
        throw DataError(e.what());
    }
}

TDateTime ParseDateTime(std::string_view text, std::string_view what) {
    auto s = Trim(text);
    try {
        // The size test comes first so that s[4] exists. 2023-12-31 has a hyphen there, while
        // 31/12/2023 has a digit and takes the other parser.
        if (s.size() >= 10 && s[4] == '-') return StrToDateTimeISO(s);
        TDateTime out;
        if (TryStrToDateTime(s, out)) return out;
    } catch (const zel::Error&) {
    }
    // Both a parser that throws and one that returns false end here, so the caller sees the same
    // error.
    Bad(what, text, "date");
}

std::string ToText(const Value& v) {
    switch (v.Raw().index()) {
        case 0: return {};
        case 1: return *v.GetIf<bool>() ? "True" : "False";
        case 2: return std::to_string(*v.GetIf<std::int64_t>());
        case 3: return DoubleText(*v.GetIf<double>());
        case 4: return CurrencyText(*v.GetIf<Currency>());
        case 5: return *v.GetIf<std::string>();
        case 6: return DateTimeText(*v.GetIf<TDateTime>(), FieldType::Unknown);
        // By elimination this is binary; its bytes become the string unchanged.
        default: {
            const auto& b = *v.GetIf<Bytes>();
            return std::string(b.begin(), b.end());
        }
    }
}

bool IsCanonical(const Value& v, FieldType type) {
    if (v.IsNull()) return true;
    switch (type) {
        case FieldType::Boolean: return v.Holds<bool>();
        case FieldType::BigInt: return v.Holds<std::int64_t>();
        case FieldType::Double: return v.Holds<double>();
        case FieldType::String:
        case FieldType::Text: return v.Holds<std::string>();
        case FieldType::Timestamp: return v.Holds<TDateTime>();
        case FieldType::Blob: return v.Holds<Bytes>();
        case FieldType::Unknown: return true;
        default: return false;  // range, scale or fraction still to check
    }
}

Value Coerce(Value v, FieldType type, int scale, std::string_view what) {
    if (v.IsNull()) return v;
    switch (type) {
        case FieldType::Boolean: return Value(ToBool(v, what));
        case FieldType::SmallInt:
        case FieldType::Integer: {
            auto n = ToInt64(v, what);
            std::int64_t lim = type == FieldType::SmallInt ? 32767 : 2147483647;
            // The lower limit is one further from zero: -32768 passes for SmallInt and -32769
            // fails.
            if (n > lim || n < -lim - 1) throw DataError(fmt::format("{}: {} is out of the field's range", what, n));
            return Value(n);
        }
        case FieldType::BigInt: return Value(ToInt64(v, what));
        case FieldType::Numeric: return Value(RoundCurrency(ToCurrency(v, what), scale));
        case FieldType::Double: return Value(ToDouble(v, what));
        case FieldType::String:
        case FieldType::Text:
            if (v.Holds<std::string>()) return v;
            // Binary is refused here although ToText would copy its bytes, so a text field does
            // not take raw data.
            if (v.Holds<Bytes>()) BadKind(what, "binary", "text");
            return Value(ToText(v));
        // 45291.75, the last day of 2023 at 18:00, is stored as 45291.
        case FieldType::Date: return Value(TDateTime{std::trunc(ToDateTime(v, what).Val)});
        case FieldType::Time: {
            double t = ToDateTime(v, what).Val;
            // Keeps just the fraction, made positive: -1.25 gives 0.25, a quarter of a day.
            return Value(TDateTime{std::fabs(t - std::trunc(t))});
        }
        case FieldType::Timestamp: return Value(ToDateTime(v, what));
        case FieldType::Blob: return Value(ToBytes(v, what));
        case FieldType::Unknown: return v;
    }
    return v;
}

std::string FoldUpper(std::string_view s) { return UpperCase(s); }

std::size_t Utf8Length(std::string_view s) {
    // Counts the bytes that do not match 10xxxxxx, the form of UTF-8 continuation bytes: Però has
    // 5 bytes and gives 4.
    std::size_t n = 0;
    for (char c : s)
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++n;
    return n;
}

int Compare(const Value& a, const Value& b) {
    if (a.IsNull() || b.IsNull()) return a.IsNull() == b.IsNull() ? 0 : (a.IsNull() ? -1 : 1);
    auto cmp = [](auto x, auto y) { return x < y ? -1 : (y < x ? 1 : 0); };
    auto ia = a.Raw().index(), ib = b.Raw().index();
    bool na = ia >= 1 && ia <= 4, nb = ib >= 1 && ib <= 4;
    if (na && nb) {
        // With a double on either side both are compared as doubles; the other numeric pairs are
        // compared exactly.
        if (ia == 3 || ib == 3) return cmp(ToDouble(a, ""), ToDouble(b, ""));
        auto scaled = [](const Value& v) -> __int128 {
            if (auto c = v.GetIf<Currency>()) return c->Raw();
            // The wide type leaves room for any int64 times 10000. True counts as 1 and so scales
            // to 10000.
            if (auto i = v.GetIf<std::int64_t>()) return static_cast<__int128>(*i) * Currency::Scale;
            return *v.GetIf<bool>() ? Currency::Scale : 0;
        };
        return cmp(scaled(a), scaled(b));
    }
    if (ia == ib) {
        if (auto s = a.GetIf<std::string>()) return s->compare(*b.GetIf<std::string>()) < 0 ? -1 : (*s == *b.GetIf<std::string>() ? 0 : 1);
        if (auto t = a.GetIf<TDateTime>()) return cmp(t->Val, b.GetIf<TDateTime>()->Val);
        if (auto x = a.GetIf<Bytes>()) return cmp(*x, *b.GetIf<Bytes>());
    }
    // A date against a number compares day counts, so the number 45356 equals the date 05/03/2024.
    if (ia == 6 && nb) return cmp(a.GetIf<TDateTime>()->Val, ToDouble(b, ""));
    if (ib == 6 && na) return cmp(ToDouble(a, ""), b.GetIf<TDateTime>()->Val);
    // Text order is not numeric order: the number 10 against the text 9 sorts first, as 1 precedes
    // 9.
    return cmp(ToText(a), ToText(b));
}

}  // namespace zel::db::internal
