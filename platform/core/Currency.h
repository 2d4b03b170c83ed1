#pragma once
// Fixed-point money and quantities: a signed 64-bit integer scaled by 10,000.
//
// Range: -922337203685477.5808 .. 922337203685477.5807 (the whole int64 range).
// Addition, subtraction and multiplication by an integer are exact; a result
// outside the range raises OverflowError, never wraps.
//
// Rounding: every operation that has to drop digits below 0.0001 rounds to the
// nearest representable value, an exact half going to the EVEN neighbour
// (banker's rounding), as the fixed-point currency of the old platform did:
//   - Currency * Currency and Currency / Currency (exact 128-bit intermediates),
//   - Currency / integer,
//   - FromDouble (exact value of the double, ties to even),
//   - Parse of text with more than four decimals.
// Rounding to cents or to the company's decimals with halves away from zero is a
// business rule and lives with the business rounding routines, not here.
//
// Text: ToString() and Parse() use '.' as decimal separator (program use: files,
// SQL literals, logs). User-facing text goes through Format (%m, %n, %f).
#include <compare>
#include <concepts>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace zel {

class Currency {
public:
    static constexpr std::int64_t Scale = 10000;

    constexpr Currency() = default;
    // Exact construction from the scaled integer (1.2345 is FromRaw(12345)).
    static constexpr Currency FromRaw(std::int64_t raw) { Currency c; c.raw_ = raw; return c; }
    constexpr std::int64_t Raw() const { return raw_; }

    static constexpr Currency Max() { return FromRaw(INT64_MAX); }
    static constexpr Currency Min() { return FromRaw(INT64_MIN); }

    // Whole units (12 is 12.0000). Raises OverflowError outside the range.
    static Currency FromInt(std::int64_t units);
    // Nearest value, ties to even. NaN, infinities and values outside the range
    // raise OverflowError.
    static Currency FromDouble(double v);
    double ToDouble() const;

    // "1234.5678", "-0.0001", "+12", "12.", ".5", surrounding blanks allowed.
    // More than four decimals round to the nearest, ties to even. Anything else
    // (empty text, letters, exponent, second separator, out of range) raises
    // ConvertError. decimalSeparator lets callers read the regional ','.
    static Currency Parse(std::string_view text, char decimalSeparator = '.');
    static std::optional<Currency> TryParse(std::string_view text, char decimalSeparator = '.');
    // Shortest exact text with '.' as separator: "12.5", "-0.0001", "0".
    std::string ToString() const;
    // Exactly `decimals` (0..4) decimals, rounded half away from zero when digits
    // are dropped, '.' as separator: ToFixed(2) of 0.125 is "0.13".
    std::string ToFixed(int decimals, char decimalSeparator = '.') const;

    bool IsZero() const { return raw_ == 0; }
    int Sign() const { return (raw_ > 0) - (raw_ < 0); }
    Currency Abs() const;

    friend constexpr auto operator<=>(Currency, Currency) = default;

    Currency operator-() const;
    Currency operator+() const { return *this; }
    friend Currency operator+(Currency a, Currency b);
    friend Currency operator-(Currency a, Currency b);
    friend Currency operator*(Currency a, Currency b);
    // Raises ZeroDivideError when b is zero.
    friend Currency operator/(Currency a, Currency b);

    template <std::integral I>
    friend Currency operator*(Currency a, I n) { return MulInt(a, static_cast<std::int64_t>(n)); }
    template <std::integral I>
    friend Currency operator*(I n, Currency a) { return MulInt(a, static_cast<std::int64_t>(n)); }
    template <std::integral I>
    friend Currency operator/(Currency a, I n) { return DivInt(a, static_cast<std::int64_t>(n)); }
    // Mixing money with binary floating point must be explicit (FromDouble).
    template <std::floating_point F> friend Currency operator*(Currency, F) = delete;
    template <std::floating_point F> friend Currency operator*(F, Currency) = delete;
    template <std::floating_point F> friend Currency operator/(Currency, F) = delete;

    Currency& operator+=(Currency b) { return *this = *this + b; }
    Currency& operator-=(Currency b) { return *this = *this - b; }
    Currency& operator*=(Currency b) { return *this = *this * b; }
    Currency& operator/=(Currency b) { return *this = *this / b; }
    template <std::integral I> Currency& operator*=(I n) { return *this = *this * n; }
    template <std::integral I> Currency& operator/=(I n) { return *this = *this / n; }

private:
    static Currency MulInt(Currency a, std::int64_t n);
    static Currency DivInt(Currency a, std::int64_t n);

    std::int64_t raw_ = 0;
};

inline Currency Abs(Currency c) { return c.Abs(); }

// An amount, percentage or quantity as a user types it, the one reading of typed
// numbers in the program: "1.234,56" (points grouping thousands, decimal comma),
// "1234,56", or with the keypad's point "1234.56" and "22.5". Without a comma,
// points followed by groups of exactly three digits group thousands ("1.500" is
// 1500, "0.500" is 0.5). Blanks and a trailing euro sign (or "EUR") are ignored. Nothing for
// empty text and for anything else ("8x", "1,500.00", "1.2.3"): the caller says
// so to the user rather than storing a guess.
std::optional<Currency> ParseTypedAmount(std::string_view text);

}  // namespace zel
