#pragma once
// Delphi-compatible message formatting: zel::Format("%s: %.2f", {name, value}).
//
// Specifiers: "%" [index ":"] ["-"] [width] ["." precision] type, where index,
// width and precision may be "*" (taken from the next argument, an integer).
//   d  integer; precision = minimum digits (zero padded)
//   u  integer as unsigned
//   x  integer in upper-case hexadecimal; precision = minimum digits
//   s  text (std::string, string_view, const char*, char); precision = maximum characters
//   f  fixed, default 2 decimals          e  scientific "d.dddE+ddd", default 15 digits
//   g  shortest of fixed/scientific ("1,2E008"), default 15 significant digits
//   n  like f with thousands separators   m  money, with the currency symbol
//   %% a percent sign
// f e g n m take a floating-point value or a Currency (formatted from its exact
// value); any other argument type raises ConvertError("Format '...' invalid or
// incompatible with argument"), and a missing argument raises ConvertError("No
// argument for format '...'"). Width and precision count characters (UTF-8 code
// points), not bytes. Type letters are case-insensitive; hex is always upper case.
//
// Decimal digits are rounded half away from zero on the exact value of the
// argument (0.125 with "%.2f" gives 0.13).
//
// Separators and currency come from the regional settings: the process uses
// Italian settings (decimal ',', thousands '.', "1.234,56 €", "-1.234,56 €").
// Pass InvariantFormatSettings() for text meant for programs ('.', no symbol).
#include <concepts>
#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>

#include "platform/core/Currency.h"

namespace zel {

struct TFormatSettings {
    char DecimalSeparator = ',';
    char ThousandSeparator = '.';
    std::string CurrencyString = "€";
    // Windows conventions: 0 "$1", 1 "1$", 2 "$ 1", 3 "1 $".
    int CurrencyFormat = 3;
    // 0 "($1)", 1 "-$1", 2 "$-1", 3 "$1-", 4 "(1$)", 5 "-1$", 6 "1-$", 7 "1$-",
    // 8 "-1 $", 9 "-$ 1", 10 "1 $-", 11 "$ 1-", 12 "$ -1", 13 "1- $", 14 "($ 1)", 15 "(1 $)".
    int NegCurrFormat = 8;
    int CurrencyDecimals = 2;
};

const TFormatSettings& ItalianFormatSettings();
// '.' decimal separator, ',' thousands, no currency symbol.
const TFormatSettings& InvariantFormatSettings();
// The settings Format uses when none is given: the Italian ones.
const TFormatSettings& FormatSettings();

// One argument of Format. It refers to the text it was given (no copy), so build
// the arguments in the call expression: Format("%s", {name, total}).
class FormatArg {
public:
    struct Int {
        std::int64_t value;
        bool wide;  // came from a 64-bit type (decides the width of %x/%u of negatives)
    };
    using Storage = std::variant<Int, double, Currency, std::string_view, char>;

    template <std::integral I>
        requires(!std::is_same_v<I, bool> && !std::is_same_v<I, char>)
    FormatArg(I v) : v_(Int{static_cast<std::int64_t>(v), sizeof(I) > 4}) {}
    template <std::floating_point F>
    FormatArg(F v) : v_(static_cast<double>(v)) {}
    FormatArg(Currency v) : v_(v) {}
    FormatArg(const std::string& v) : v_(std::string_view(v)) {}
    FormatArg(std::string_view v) : v_(v) {}
    FormatArg(const char* v) : v_(std::string_view(v ? v : "")) {}
    FormatArg(char v) : v_(v) {}
    FormatArg(bool) = delete;

    const Storage& Value() const { return v_; }

private:
    Storage v_;
};

std::string Format(std::string_view format, std::span<const FormatArg> args, const TFormatSettings& settings);
inline std::string Format(std::string_view format, std::initializer_list<FormatArg> args,
                          const TFormatSettings& settings) {
    return Format(format, std::span<const FormatArg>(args.begin(), args.size()), settings);
}
inline std::string Format(std::string_view format, std::initializer_list<FormatArg> args = {}) {
    return Format(format, args, FormatSettings());
}
inline std::string Format(std::string_view format, std::span<const FormatArg> args) {
    return Format(format, args, FormatSettings());
}

// Number masks for display: up to three sections "positive;negative;zero".
//   0  digit, always shown      #  digit, shown when significant
//   .  decimal separator (the first one; omitted when no decimal digit follows)
//   ,  thousands grouping anywhere in the section (not shown itself)
//   '...' or "..." literal text; any other character is copied.
// Without a negative section a negative value gets a leading '-' (not when it
// rounds to zero); an empty negative or zero section falls back to the first.
// Digits round half away from zero on the exact value. An empty mask gives "%g".
// Examples (Italian settings): "#,#0.00" of 1234.5 is "1.234,50"; " ,0.00;- ,0.00"
// of -3 is "- 3,00"; "#,##.00" of 0.5 is ",50"; "0000" of 12 is "0012".
std::string FormatFloat(std::string_view mask, double value, const TFormatSettings& settings = FormatSettings());
std::string FormatCurr(std::string_view mask, Currency value, const TFormatSettings& settings = FormatSettings());

}  // namespace zel
