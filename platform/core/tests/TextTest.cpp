/*
 * Checks the string helpers and the conversions between text encodings. Strings are UTF-8 held in
 * bytes: case mapping understands accented letters, while positions count bytes from 1. Number
 * parsing expects a decimal comma unless told otherwise, whereas FloatToText writes a point, so
 * reading its output back needs '.' passed explicitly. The encoding tests convert to and from
 * CP1252, reject malformed UTF-8, and filter out what XML cannot hold.
 */
#include "platform/core/Text.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <thread>

#include "platform/core/Encoding.h"
#include "platform/core/Errors.h"

using namespace zel;

namespace {

TEST(Text, CaseOfItalianLetters) {
    EXPECT_EQ(UpperCase("perché città àèéìòù ÿ straße"), "PERCHÉ CITTÀ ÀÈÉÌÒÙ Ÿ STRAßE");
    // The multiplication sign lies among the capital letters of Latin-1, exactly 0x20 below the
    // division sign, so a plain shift by 0x20 would turn one into the other. The letter ÿ breaks
    // that pattern as well, its capital lying outside Latin-1.
    EXPECT_EQ(LowerCase("PERCHÉ CITTÀ ÀÈÉÌÒÙ Ÿ ×"), "perché città àèéìòù ÿ ×");
    EXPECT_EQ(UpperCase("€ ÷ 1a"), "€ ÷ 1A");
    EXPECT_TRUE(SameText("Società", "SOCIETÀ"));
    EXPECT_FALSE(SameText("Societa", "SOCIETÀ"));
}

TEST(Text, TrimCopyPos) {
    EXPECT_EQ(Trim(" \t ab c \r\n"), "ab c");
    EXPECT_EQ(TrimLeft("  ab  "), "ab  ");
    EXPECT_EQ(TrimRight("  ab  "), "  ab");
    EXPECT_EQ(Trim("   "), "");

    struct Case { std::int64_t index, count; const char* want; };
    // An index below 1 is raised to 1 and the count stays whole, so (0, 2) gives "ab", not "a". A
    // count beyond the end is cut short.
    const Case cases[] = {
        {1, 3, "abc"}, {2, 2, "bc"}, {4, 10, "def"}, {0, 2, "ab"}, {-5, 1, "a"},
        {7, 1, ""}, {6, 1, "f"}, {3, 0, ""}, {3, -1, ""},
    };
    for (const auto& c : cases) EXPECT_EQ(Copy("abcdef", c.index, c.count), c.want) << c.index << "," << c.count;

    EXPECT_EQ(Pos("cd", "abcdcd"), 3u);
    EXPECT_EQ(Pos("a", "abc"), 1u);
    EXPECT_EQ(Pos("x", "abc"), 0u);
    // An empty search text counts as not found, which is 0, and not as a match at the start.
    EXPECT_EQ(Pos("", "abc"), 0u);
    EXPECT_EQ(Pos("b", "àb"), 3u);  // byte positions
}

TEST(Text, StringReplace) {
    EXPECT_EQ(StringReplace("a.b.c", ".", ","), "a,b.c");
    EXPECT_EQ(StringReplace("a.b.c", ".", ",", rfReplaceAll), "a,b,c");
    EXPECT_EQ(StringReplace("Città città", "CITTÀ", "paese", rfReplaceAll | rfIgnoreCase), "paese paese");
    EXPECT_EQ(StringReplace("Città città", "CITTÀ", "paese", rfReplaceAll), "Città città");
    // Inserted text is not searched again, so replacing a with aa ends after three replacements.
    EXPECT_EQ(StringReplace("aaa", "a", "aa", rfReplaceAll), "aaaaaa");
    EXPECT_EQ(StringReplace("abc", "", "x", rfReplaceAll), "abc");
    EXPECT_EQ(QuotedStr("l'anno"), "'l''anno'");
    EXPECT_EQ(QuotedStr(""), "''");
}

TEST(Text, NumberConversions) {
    struct Case { const char* in; std::int64_t want; };
    // Hexadecimal input is read as a 32-bit pattern, so $FFFFFFFF is -1, while decimal input must
    // fit the signed range. $1FFFFFFFF needs 33 bits and is refused.
    const Case ints[] = {
        {"12", 12}, {" -7 ", -7}, {"+5", 5}, {"$FF", 255}, {"0x10", 16}, {"$FFFFFFFF", -1},
        {"2147483647", 2147483647}, {"-2147483648", INT32_MIN},
    };
    for (const auto& c : ints) EXPECT_EQ(StrToInt(c.in), c.want) << c.in;
    for (const char* bad : {"", "abc", "12a", "1.5", "2147483648", "$", "--1", "$1FFFFFFFF"}) {
        EXPECT_THROW(StrToInt(bad), ConvertError) << bad;
        EXPECT_EQ(StrToIntDef(bad, -99), -99) << bad;
    }
    try {
        StrToInt("x1");
    } catch (const ConvertError& e) {
        EXPECT_STREQ(e.what(), "'x1' is not a valid integer value");
    }
    EXPECT_EQ(StrToInt64("-9223372036854775808"), INT64_MIN);
    EXPECT_THROW(StrToInt64("9223372036854775808"), ConvertError);
    EXPECT_EQ(IntToStr(-42), "-42");

    EXPECT_EQ(StrToFloat("1,5"), 1.5);
    EXPECT_EQ(StrToFloat(" -2,25e2 "), -225.0);
    EXPECT_EQ(StrToFloat("1.5", '.'), 1.5);
    EXPECT_EQ(StrToFloat("+3"), 3.0);
    // The point is refused while the comma is the separator, so it is never skipped as a thousands
    // mark. The words inf and nan are refused, and so is a number too large for a double.
    for (const char* bad : {"", "1.5", "1,2,3", "abc", "1e", "inf", "nan", "+-1", "1e999"})
        EXPECT_THROW(StrToFloat(bad), ConvertError) << bad;
    EXPECT_EQ(StrToFloatDef("x", 7.5), 7.5);
}

// Under the test run's it_IT locale printf would write "0,3" and strtod stop at the point.
TEST(Text, FloatToTextWritesAPointWhateverTheLocaleAndReadsBack) {
    struct Case {
        double v;
        const char* shortest;
    };
    // Each text is the shortest that identifies its double: 0.1 + 0.2 needs 17 digits to differ
    // from 0.3.
    for (const Case& c : std::initializer_list<Case>{{0.3, "0.3"}, {21.5, "21.5"}, {-0.0001, "-0.0001"}, {10, "10"},
                                                     {1e6, "1000000"}, {1e300, "1e+300"}, {0.1 + 0.2, "0.30000000000000004"}}) {
        EXPECT_EQ(FloatToText(c.v), c.shortest);
        // Exact equality is intended, because the shortest form must restore the very same double.
        EXPECT_EQ(StrToFloat(FloatToText(c.v), '.'), c.v) << c.shortest;
    }
    EXPECT_EQ(FloatToText(12.5, std::chars_format::fixed, 2), "12.50");
    // In general format the precision is a maximum of significant digits, so 15 does not pad this
    // value with zeros.
    EXPECT_EQ(FloatToText(46384.5625, std::chars_format::general, 15), "46384.5625");
    EXPECT_EQ(FloatToText(1.0 / 3, std::chars_format::general, 15), "0.333333333333333");
    EXPECT_EQ(FloatToText(1.5e20, std::chars_format::general, 10), "1.5e+20");
    EXPECT_EQ(FloatToText(2.5e-7, std::chars_format::scientific, 3), "2.500e-07");
}

// The test run's locale is the firms' (it_IT: "0,5"); the guard changes the calling thread only.
TEST(Text, CNumbersInThisThreadGivesTheCLibrarysPointToOneThreadForAWhile) {
    // snprintf takes its decimal separator from the locale in force on the thread that calls it,
    // which makes the guard's effect visible.
    auto printed = [] {
        char b[16];
        std::snprintf(b, sizeof b, "%.1f", 0.5);
        return std::string(b);
    };
    // Taken before the guard exists, so the later comparisons hold whatever locale the run uses.
    const std::string desktop = printed();
    {
        CNumbersInThisThread c;
        EXPECT_EQ(printed(), "0.5");
        std::string other;
        // The second thread runs while the guard is still active, and it is joined before its
        // result is read, which avoids a race on the string.
        std::thread([&] { other = printed(); }).join();
        EXPECT_EQ(other, desktop);
    }
    EXPECT_EQ(printed(), desktop);
}

TEST(Encoding, Cp1252RoundTrip) {
    const std::string utf8 = "Perché € 10 – “ok” àèéìòù ÀÈÉÌÒÙ";
    const std::string cp = Utf8ToCp1252(utf8);
    // The accented letters have the same codes as in Latin-1, while the euro sign, the dash and
    // the curly quotes use the 0x80 to 0x9F range, where CP1252 differs from it.
    EXPECT_EQ(cp, "Perch\xE9 \x80 10 \x96 \x93ok\x94 \xE0\xE8\xE9\xEC\xF2\xF9 \xC0\xC8\xC9\xCC\xD2\xD9");
    EXPECT_EQ(Cp1252ToUtf8(cp), utf8);

    // Characters CP1252 lacks become one '?' each.
    EXPECT_EQ(Utf8ToCp1252("a\u4E2Db\U0001F600c"), "a?b?c");
    // Every byte reads back, the undefined ones as C1 controls.
    EXPECT_EQ(Cp1252ToUtf8("\x81\x8D"), "\u0081\u008D");
    std::string all;
    for (int i = 1; i < 256; ++i) all += static_cast<char>(i);
    std::string back = Cp1252ToUtf8(all);
    EXPECT_TRUE(IsValidUtf8(back));

    // In order: a sequence cut short, a wrong continuation byte, an overlong form, a surrogate, a
    // value above U+10FFFF, and a byte that never occurs in UTF-8.
    for (const char* bad : {"\xC3", "\xC3\x28", "\xC0\xAF", "\xED\xA0\x80", "\xF5\x80\x80\x80", "ok\xFF"}) {
        EXPECT_FALSE(IsValidUtf8(bad));
        EXPECT_THROW(Utf8ToCp1252(bad), EncodingError);
    }
    // The explicit length keeps the zero byte inside the string; built from the bare literal, it
    // would end at "a".
    EXPECT_EQ(Utf8ToCp1252(std::string("a\0b", 3)), std::string("a\0b", 3));
}

TEST(Encoding, XmlCharactersOnlyLeavesOutWhatXmlCannotHold) {
    const struct {
        std::string in, out;
        // Counts characters left out, or single bytes where the input is malformed: U+FFFE takes
        // three bytes but counts once.
        size_t tolti;
    } casi[] = {
        {"Vite\v M6", "Vite M6", 1},                          // pasted from a word processor
        {std::string("a\0b\x1f\x01" "c", 6), "abc", 3},        // NUL and the other C0 controls
        {"riga 1\r\n\triga 2", "riga 1\r\n\triga 2", 0},   // tab, CR and LF are XML
        {"caff\u00e8 \u20ac \U0001F600", "caff\u00e8 \u20ac \U0001F600", 0},
        {"x\xEF\xBF\xBEy\xEF\xBF\xBFz", "xyz", 2},        // U+FFFE, U+FFFF
        {"ok\xFF\xC3", "ok", 2},                             // malformed bytes
    };
    for (const auto& c : casi) {
        // Starts at a value that no row expects, so a call that leaves the count unwritten fails
        // even where 0 is wanted.
        size_t tolti = 99;
        EXPECT_EQ(XmlCharactersOnly(c.in, &tolti), c.out) << c.in;
        EXPECT_EQ(tolti, c.tolti) << c.in;
    }
}

}  // namespace
