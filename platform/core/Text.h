#pragma once
// Text helpers with the semantics of the old platform's run time, on UTF-8.
//
// Positions and counts in Copy and Pos are 1-based BYTE positions in the UTF-8
// text: identical to character positions for ASCII text; callers that count
// accented characters must count code points themselves.
#include <charconv>
#include <cstdint>
#include <string>
#include <string_view>

namespace zel {

// Case mapping of ASCII and the Latin-1 letters (àèéìòù ÀÈÉÌÒÙ and the rest of
// U+00C0..U+00FE, plus ÿ/Ÿ); other characters are kept. Byte lengths never change.
std::string UpperCase(std::string_view s);
std::string LowerCase(std::string_view s);
// Equal after UpperCase.
bool SameText(std::string_view a, std::string_view b);

// Remove leading/trailing characters <= ' ' (blanks and control characters).
std::string Trim(std::string_view s);
std::string TrimLeft(std::string_view s);
std::string TrimRight(std::string_view s);

// Up to `count` bytes starting at the 1-based `index`; an index below 1 counts
// as 1, a negative count or an index past the end gives the empty text.
std::string Copy(std::string_view s, std::int64_t index, std::int64_t count);
// 1-based byte position of the first `sub` in s; 0 when absent or sub is empty.
std::size_t Pos(std::string_view sub, std::string_view s);

enum ReplaceFlags : unsigned { rfReplaceAll = 1, rfIgnoreCase = 2 };
// Replaces the first (or, with rfReplaceAll, every) occurrence of `from`.
// rfIgnoreCase compares with UpperCase. An empty `from` changes nothing.
std::string StringReplace(std::string_view s, std::string_view from, std::string_view to, unsigned flags = 0);

std::string IntToStr(std::int64_t v);
// Decimal with optional sign, or hexadecimal with "$" or "0x"; leading and
// trailing blanks allowed. Raises ConvertError("'x' is not a valid integer value").
int StrToInt(std::string_view s);
std::int64_t StrToInt64(std::string_view s);
int StrToIntDef(std::string_view s, int def);
std::int64_t StrToInt64Def(std::string_view s, std::int64_t def);
// Decimal number with the given separator (the regional ',' by default) and an
// optional exponent. Raises ConvertError("'x' is not a valid floating point value").
double StrToFloat(std::string_view s, char decimalSeparator = ',');
double StrToFloatDef(std::string_view s, double def, char decimalSeparator = ',');
bool TryStrToFloat(std::string_view s, double& out, char decimalSeparator = ',');

// Numbers in files, templates, SQL and wire formats, written with '.' and no
// grouping whatever the C library's locale (the user's it_IT writes 0,3 through
// printf and strtod); StrToFloat(s, '.') reads them back. Without a precision, the
// shortest text that reads back to the same double, without exponent unless that
// would be long ("0.3", "21.5", "1000000", "1e+300"); with one, what printf's %.*f,
// %.*e or %.*g writes in the "C" locale. Numbers for the user go through Format and
// FormatFloat instead.
std::string FloatToText(double v);
std::string FloatToText(double v, std::chars_format format, int precision);

// For a library that writes numbers into a file through the C library's printf
// (libxlsxwriter as Debian builds it): while the guard lives, the calling thread
// writes and reads numbers as the "C" locale does; the process's locale and the
// other threads are untouched.
class CNumbersInThisThread {
public:
    CNumbersInThisThread();
    ~CNumbersInThisThread();
    CNumbersInThisThread(const CNumbersInThisThread&) = delete;
    CNumbersInThisThread& operator=(const CNumbersInThisThread&) = delete;

private:
    void* locale_ = nullptr;
    void* previous_ = nullptr;
};

// 'text' with every inner ' doubled.
std::string QuotedStr(std::string_view s);

}  // namespace zel
