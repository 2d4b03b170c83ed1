/*
 * Checks two ways of turning values into text: Format, which fills % placeholders from a list of
 * typed arguments, and FormatFloat and FormatCurr, which lay a number out by a mask. Without
 * explicit settings both write a decimal comma and a thousands point; InvariantFormatSettings
 * swaps them. Halves round away from zero, and a value that rounds to zero loses its sign.
 * Unusable formats or arguments raise ConvertError with a message that quotes the format.
 */
#include "platform/core/Format.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "platform/core/Errors.h"

using namespace zel;

namespace {

// The text is already formatted when a row is built, so a Format call that throws ends the test
// before any row is compared.
struct Case {
    std::string got;
    const char* want;
};

TEST(Format, Table) {
    const std::string name = "Città";
    // Precision means different things by type: minimum digits for integers, characters kept for
    // strings, decimals for %f, significant digits for %e and %g. %u and %x follow the argument's
    // width, so -1 gives 4294967295 as an int and 18446744073709551615 as an int64. After an
    // indexed placeholder, plain ones go on from that index: "%1:s %0:s %s" takes b, a, then b
    // again. A star takes its number from the list ahead of the value.
    const Case cases[] = {
        {Format("%s", {"abc"}), "abc"},
        {Format("Cliente %s: %d righe", {name, 12}), "Cliente Città: 12 righe"},
        {Format("%d", {-42}), "-42"},
        {Format("%5d|%-5d|", {42, 42}), "   42|42   |"},
        {Format("%.4d", {-42}), "-0042"},
        {Format("%d", {INT64_MIN}), "-9223372036854775808"},
        {Format("%u", {-1}), "4294967295"},
        {Format("%u", {std::int64_t{-1}}), "18446744073709551615"},
        {Format("%x", {255}), "FF"},
        {Format("%X", {255}), "FF"},
        {Format("%.4x", {255}), "00FF"},
        {Format("%x", {-1}), "FFFFFFFF"},
        {Format("%8s|", {"ab"}), "      ab|"},
        {Format("%-10s|", {"ab"}), "ab        |"},
        {Format("%-6s|", {"però"}), "però  |"},           // width counts characters
        {Format("%.3s", {"àèìòù"}), "àèì"},
        {Format("%s%s", {'x', std::string_view("yz")}), "xyz"},
        {Format("%.2f", {1.5}), "1,50"},
        {Format("%.2f", {0.125}), "0,13"},                 // exact half: away from zero
        {Format("%.2f", {-0.125}), "-0,13"},
        {Format("%.2f", {1.005}), "1,00"},                  // 1.00499999999999989... in binary
        {Format("%.2f", {-0.001}), "0,00"},
        {Format("%.0f", {2.5}), "3"},
        {Format("%f", {1234567.891}), "1234567,89"},
        {Format("%5.2f|", {3.14159}), " 3,14|"},
        {Format("%-8.1f|", {-3.96}), "-4,0    |"},
        {Format("%.2f", {Currency::FromRaw(1250)}), "0,13"},
        {Format("%.4f", {Currency::FromRaw(-1)}), "-0,0001"},
        {Format("%f", {Currency::Max()}), "922337203685477,58"},
        {Format("%n", {1234567.891}), "1.234.567,89"},
        {Format("%.0n", {999.5}), "1.000"},
        {Format("%n", {-0.5}), "-0,50"},
        {Format("%m", {Currency::Parse("1234.5")}), "1.234,50 €"},
        {Format("%m", {Currency::Parse("-1234.5")}), "-1.234,50 €"},
        {Format("%e", {1234.5}), "1,23450000000000E+003"},
        {Format("%.3e", {-0.00012345}), "-1,23E-004"},
        {Format("%g", {1234.5}), "1234,5"},
        {Format("%g", {0.1 + 0.2}), "0,3"},
        {Format("%g", {1e20}), "1E020"},
        {Format("%.2g", {123456789.123456789}), "1,2E008"},
        {Format("%.15g", {123456789.123456789}), "123456789,123457"},
        {Format("%g", {0.00001}), "0,00001"},
        {Format("%g", {0.000001}), "1E-006"},
        {Format("%g", {0.0}), "0"},
        {Format("100%% di %d", {5}), "100% di 5"},
        {Format("%1:s %0:s %s", {"a", "b"}), "b a b"},
        {Format("%*d|%-*s|", {4, 7, 3, "x"}), "   7|x  |"},
        {Format("%.*f", {1, 2.25}), "2,3"},
        {Format("nessun argomento"), "nessun argomento"},
        {Format("%.2f %s", {1.5, "x"}, InvariantFormatSettings()), "1.50 x"},
        {Format("%n", {1234567.0}, InvariantFormatSettings()), "1,234,567.00"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.got, c.want);
}

TEST(Format, WrongOrMissingArgumentsRaise) {
    struct Bad {
        const char* format;
        // An initializer_list does not own its elements. They last here because each row is
        // initialized in place inside the array; a copy kept beyond the array would refer to
        // elements that are gone.
        std::initializer_list<FormatArg> args;
    };
    const Bad cases[] = {
        {"%d", {"12"}},
        {"%d", {1.5}},
        {"%d", {Currency::FromInt(1)}},
        {"%f", {1}},
        {"%s", {12}},
        {"%x", {2.0}},
        {"%q", {1}},
        {"%", {1}},
        {"%5", {1}},
        {"%*d", {"x", 1}},
    };
    for (const auto& c : cases) {
        // Caught by hand instead of with EXPECT_THROW, because the message is checked as well; the
        // line after the call reports a format that was wrongly accepted.
        try {
            Format(c.format, c.args);
            ADD_FAILURE() << c.format << " did not raise";
        } catch (const ConvertError& e) {
            EXPECT_EQ(std::string(e.what()), std::string("Format '") + c.format + "' invalid or incompatible with argument");
        }
    }
    try {
        // Running out of arguments has its own message, distinct from the one for a wrong type.
        Format("%s %s", {"a"});
        ADD_FAILURE();
    } catch (const ConvertError& e) {
        EXPECT_STREQ(e.what(), "No argument for format '%s %s'");
    }
    EXPECT_THROW(Format("%2:s", {"a"}), ConvertError);
}

}  // namespace

namespace {

TEST(FormatFloat, MaskTable) {
    // In a mask, 0 always prints a digit and # only a significant one, and a comma turns on
    // grouping wherever it stands among the digits. Semicolons separate the sections for positive,
    // negative and zero. Rounding comes before the section is chosen, so 0.001 under
    // "0.00;(0.00);zero" prints "zero". Surplus integer digits are kept, and literals between
    // digit places stay put: 1234 under "00-00" is "12-34".
    struct Case { const char* mask; double value; const char* want; };
    const Case cases[] = {
        {"#,#0.00", 1234.5, "1.234,50"},
        {"#,#0.00", 1234567.891, "1.234.567,89"},
        {"#,#0.00", -1234.5, "-1.234,50"},
        {"#,#0.00", 0.0, "0,00"},
        {"#,#0.00", 0.001, "0,00"},
        {"#,#0.00", -0.001, "0,00"},          // rounds to zero: no sign
        {"#,#0.00", 0.125, "0,13"},           // half away from zero
        {"#,#0.00", -0.125, "-0,13"},
        {"#,#0.", 1234.4, "1.234"},           // no decimals: no separator
        {"#,#0.000", 12.0, "12,000"},
        {" ,0.00;- ,0.00", 1234.5, " 1.234,50"},
        {" ,0.00;- ,0.00", -3.0, "- 3,00"},
        {" ,0.00;- ,0.00", 0.0, " 0,00"},
        {"#,##.00", 0.5, ",50"},
        {"#,##.00", 1234.0, "1.234,00"},
        {"#,##", 0.0, ""},
        {"#", 0.0, ""},
        {"0", 2.5, "3"},
        {"0000", 12.0, "0012"},
        {"00000", 123456.0, "123456"},
        {"0.00", 1234.5, "1234,50"},
        {"0.##", 1.5, "1,5"},
        {"0.##", 1.0, "1"},
        {"0.0#", 1.0, "1,0"},
        {"#,#0.00 '€'", 5.0, "5,00 €"},
        {"\"Tot.\" 0.00", 5.0, "Tot. 5,00"},
        {"0.00;(0.00);zero", -2.0, "(2,00)"},
        {"0.00;(0.00);zero", 0.0, "zero"},
        {"0.00;(0.00);zero", 0.001, "zero"},
        {"0.00;;zero", -2.0, "-2,00"},        // empty negative section: the first one
        {"00-00", 1234.0, "12-34"},
    };
    for (const auto& c : cases) EXPECT_EQ(FormatFloat(c.mask, c.value), c.want) << c.mask << " " << c.value;

    EXPECT_EQ(FormatCurr("#,#0.00", Currency::Parse("-1234567.895")), "-1.234.567,90");
    // All four decimals must be exact here; a double of this size moves in steps of 0.125 and
    // could not carry them.
    EXPECT_EQ(FormatCurr("#,#0.0000", Currency::Min()), "-922.337.203.685.477,5808");
    EXPECT_EQ(FormatFloat("#,#0.00", 1234.5, InvariantFormatSettings()), "1,234.50");
    // An empty mask falls back to a plain number with only the decimals it needs.
    EXPECT_EQ(FormatFloat("", 1.5), "1,5");
}

}  // namespace
