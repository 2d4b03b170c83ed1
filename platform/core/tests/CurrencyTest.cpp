/*
 * Checks a fixed-point amount stored as a signed 64-bit count of ten-thousandths: its arithmetic,
 * its limits, and its conversions to and from double and text. Many cases are built from raw
 * counts and compared through Raw(), so the expected values are exact integers. Arithmetic,
 * FromDouble and Parse round halves to even, while ToFixed rounds them away from zero. Failures
 * surface as exceptions, except in TryParse and ParseTypedAmount, which return an empty optional.
 */
#include "platform/core/Currency.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "platform/core/Errors.h"

using zel::Currency;

namespace {

// Takes the count unscaled: C(15000) is 1.5 and C(1) is the smallest step, 0.0001.
Currency C(std::int64_t raw) { return Currency::FromRaw(raw); }
constexpr std::int64_t kMax = INT64_MAX;
// The magnitude of kMin is one more than kMax, so negating it, taking its absolute value or
// dividing it by -1 has no representable result.
constexpr std::int64_t kMin = INT64_MIN;

// A product of two amounts carries the scale twice, so one 10000 has to be divided out: 15000 *
// 15000 / 10000 = 22500. A quotient loses the scale and needs it put back: 10000 * 10000 / 30000
// gives 3333. A plain integer operand is unscaled, so C(3) / 2 is 1.5 units and rounds to 2.
TEST(Currency, ArithmeticTableRoundsHalvesToEven) {
    // The operation runs while the table is being built, so one that throws ends the whole test
    // instead of failing its own row.
    struct Case { const char* what; Currency got; std::int64_t want; };
    // The rows multiplying or dividing kMax and kMin by 1 have results that fit although the
    // scaled intermediate does not fit in 64 bits.
    const Case cases[] = {
        {"1.5 + 2.25", C(15000) + C(22500), 37500},
        {"0.0001 - 0.0002", C(1) - C(2), -1},
        {"1.5 * 1.5", C(15000) * C(15000), 22500},
        {"0.0001 * 0.5 (half, even 0)", C(1) * C(5000), 0},
        {"0.0003 * 0.5 (half, even 0.0002)", C(3) * C(5000), 2},
        {"-0.0001 * 0.5", C(-1) * C(5000), 0},
        {"-0.0003 * 0.5", C(-3) * C(5000), -2},
        {"0.0001 * 0.6", C(1) * C(6000), 1},
        {"-0.0001 * 0.6", C(-1) * C(6000), -1},
        {"0.0001 * 0.4", C(1) * C(4000), 0},
        {"max * 1", C(kMax) * C(10000), kMax},
        {"min * 1", C(kMin) * C(10000), kMin},
        {"big * big needs 128 bits", C(3037000499LL * 10000) * C(10000 * 1000), 3037000499LL * 10000 * 1000},
        {"1 / 3", C(10000) / C(30000), 3333},
        {"2 / 3", C(20000) / C(30000), 6667},
        {"-2 / 3", C(-20000) / C(30000), -6667},
        {"0.0001 / 2 (half, even 0)", C(1) / 2, 0},
        {"0.0003 / 2 (half, even 0.0002)", C(3) / 2, 2},
        {"-0.0003 / 2", C(-3) / 2, -2},
        {"0.0005 / 2 (half, even 0.0002)", C(5) / 2, 2},
        {"0.0007 / -2 (half, even -0.0004)", C(7) / -2, -4},
        {"1 / 0.0003", C(10000) / C(3), 33333333},
        {"max / 1", C(kMax) / C(10000), kMax},
        {"12.3456 * 3", C(123456) * 3, 370368},
        {"-(-0.0001)", -C(-1), 1},
        {"abs(-0.0001)", Abs(C(-1)), 1},
        {"max - max", C(kMax) - C(kMax), 0},
        {"min + max", C(kMin) + C(kMax), -1},
    };
    for (const auto& c : cases) EXPECT_EQ(c.got.Raw(), c.want) << c.what;
}

TEST(Currency, OverflowAndDivisionByZeroRaise) {
    EXPECT_THROW(C(kMax) + C(1), zel::OverflowError);
    EXPECT_THROW(C(kMin) - C(1), zel::OverflowError);
    EXPECT_THROW(-C(kMin), zel::OverflowError);
    EXPECT_THROW(C(kMin).Abs(), zel::OverflowError);
    EXPECT_THROW(C(kMax) * 2, zel::OverflowError);
    EXPECT_THROW(C(kMax) * C(20000), zel::OverflowError);
    // Dividing by 0.5 doubles the amount, so a division can overflow too.
    EXPECT_THROW(C(kMax) / C(5000), zel::OverflowError);
    EXPECT_THROW(C(kMin) / -1, zel::OverflowError);
    // 922337203685478 * 10000 is 9223372036854780000, just above INT64_MAX; one whole unit less
    // still fits.
    EXPECT_THROW(Currency::FromInt(922337203685478), zel::OverflowError);
    EXPECT_EQ(Currency::FromInt(922337203685477).Raw(), 9223372036854770000);
    EXPECT_THROW(C(1) / C(0), zel::ZeroDivideError);
    EXPECT_THROW(C(1) / 0, zel::ZeroDivideError);
}

// Ties arise only for values that binary holds exactly: 0.03125 is 1/32, or 312.5 units, and goes
// to the even 312, while 0.09375 gives 937.5 and goes to 938.
TEST(Currency, FromDoubleRoundsTheExactValueHalvesToEven) {
    struct Case { double in; std::int64_t want; };
    const Case cases[] = {
        {0.0, 0},
        {1.2345, 12345},
        {-1.2345, -12345},
        {0.0001, 1},
        {-0.0001, -1},
        {2.345, 23450},
        {0.03125, 312},     // exactly 312.5 units: tie, even
        {0.09375, 938},     // exactly 937.5 units: tie, even
        {-0.03125, -312},
        {-0.09375, -938},
        {0.00004999, 0},
        {0.00005001, 1},
        {0.1 + 0.2, 3000},  // 0.30000000000000004
        {922337203685477.0, 9223372036854770000},
        {-922337203685477.0, -9223372036854770000},
    };
    for (const auto& c : cases) EXPECT_EQ(Currency::FromDouble(c.in).Raw(), c.want) << c.in;

    // Doubles of this size are 0.125 apart, so the literal is stored as 922337203685477.625, above
    // the largest amount, 922337203685477.5807.
    EXPECT_THROW(Currency::FromDouble(922337203685477.6), zel::OverflowError);
    EXPECT_THROW(Currency::FromDouble(-1e16), zel::OverflowError);
    // NaN compares false with every bound, so a range check has to be written in a way that
    // refuses it as well.
    EXPECT_THROW(Currency::FromDouble(std::numeric_limits<double>::quiet_NaN()), zel::OverflowError);
    EXPECT_THROW(Currency::FromDouble(std::numeric_limits<double>::infinity()), zel::OverflowError);

    EXPECT_EQ(C(12345).ToDouble(), 1.2345);
    EXPECT_EQ(C(-1).ToDouble(), -0.0001);
    EXPECT_EQ(Currency::FromDouble(C(123456789).ToDouble()).Raw(), 123456789);
}

TEST(Currency, ParseTable) {
    struct Case { const char* in; std::int64_t want; };
    const Case cases[] = {
        {"1234.5678", 12345678},
        {"-0.0001", -1},
        {"+12", 120000},
        {"  12.5 ", 125000},
        {".5", 5000},
        {"12.", 120000},
        {"0.00005", 0},     // half: even
        {"0.00015", 2},     // half: even
        {"0.000051", 1},
        {"-0.00015", -2},
        {"0.00014999", 1},
        {"922337203685477.5807", kMax},
        {"-922337203685477.5808", kMin},
        {"000000000000000000001", 10000},
    };
    for (const auto& c : cases) EXPECT_EQ(Currency::Parse(c.in).Raw(), c.want) << c.in;

    // Text beyond the range raises ConvertError, not the OverflowError that arithmetic raises. The
    // positive limit ends in 5807 and the negative one in 5808, so each is tried one unit too far.
    for (const char* bad : {"", " ", "-", "+", ".", "1,5", "1.2.3", "abc", "12a", "1e3", "12 3", "--1",
                            "922337203685477.5808", "-922337203685477.5809", "99999999999999999999999"}) {
        EXPECT_THROW(Currency::Parse(bad), zel::ConvertError) << bad;
        EXPECT_FALSE(Currency::TryParse(bad).has_value()) << bad;
    }
    // The separator passed in replaces the point; it is not accepted alongside it.
    EXPECT_EQ(Currency::Parse("1,5", ',').Raw(), 15000);
    EXPECT_THROW(Currency::Parse("1.5", ','), zel::ConvertError);
}

// What a user types in an amount, percentage or quantity box: Italian forms and
// the keypad's point read the same; anything else is refused, never guessed.
TEST(Currency, TypedAmountTable) {
    // A single point is read by the digits around it. "1.500" is 1500, because one to three digits
    // stand before it and exactly three after it; "1234.567" and "1.5000" break that grouping and
    // are decimals.
    struct Case { const char* in; std::int64_t want; };
    const Case cases[] = {
        {"1.500,00", 15000000},   // Italian, thousands point and decimal comma
        {"1.500", 15000000},      // a point before three digits groups thousands
        {"1.234.567", 12345670000},
        {"22.5", 225000},         // keypad point
        {"5.5", 55000},
        {"5,5", 55000},
        {"0.500", 5000},          // a lone zero is no thousands group
        {"1234.567", 12345670},
        {"1.5000", 15000},
        {" 1 500,50 \xE2\x82\xAC", 15005000},
        {"10.000 EUR", 100000000},
        {"-1.500,25", -15002500},
        {"+3", 30000},
        {",5", 5000},
    };
    for (const auto& c : cases) {
        const auto v = zel::ParseTypedAmount(c.in);
        // An assertion that stops the test is needed here, since the next line dereferences the
        // optional.
        ASSERT_TRUE(v.has_value()) << c.in;
        EXPECT_EQ(v->Raw(), c.want) << c.in;
    }
    // Groups must be complete and the comma must come last, so "12.34.567" and "1,500.00" are
    // refused. The euro sign and EUR may follow a number, but a percent sign may not.
    for (const char* bad : {"", "  ", "8x", "1,500.00", "1.2.3", "12.34.567", "1.500,00,1", "1..5", "5,5%", "--1", "e3"})
        EXPECT_FALSE(zel::ParseTypedAmount(bad).has_value()) << bad;
}

// A value that rounds to zero loses its sign, so -0.0001 with two decimals is "0.00".
TEST(Currency, TextOutput) {
    struct Case { std::int64_t raw; const char* shortest; const char* fixed2; };
    const Case cases[] = {
        {0, "0", "0.00"},
        {125000, "12.5", "12.50"},
        {-1, "-0.0001", "0.00"},
        {1250, "0.125", "0.13"},     // text rounding: halves away from zero
        {-1250, "-0.125", "-0.13"},
        {1000000, "100", "100.00"},
        {kMax, "922337203685477.5807", "922337203685477.58"},
        {kMin, "-922337203685477.5808", "-922337203685477.58"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(C(c.raw).ToString(), c.shortest);
        EXPECT_EQ(C(c.raw).ToFixed(2), c.fixed2);
        // The shortest text has to read back to the same count, at both ends of the range too.
        EXPECT_EQ(Currency::Parse(C(c.raw).ToString()).Raw(), c.raw);
    }
    EXPECT_EQ(C(12345678).ToFixed(4, ','), "1234,5678");
    // 0.5 without decimals gives 1; rounding halves to even would give 0.
    EXPECT_EQ(C(5000).ToFixed(0), "1");
    // Four decimals are all that an amount holds, and a request for five is refused.
    EXPECT_THROW(C(1).ToFixed(5), zel::ConvertError);
}

TEST(Currency, ComparesByValue) {
    EXPECT_LT(C(-1), C(0));
    // Both sides are 15000 units; the trailing zero in the text leaves no trace.
    EXPECT_EQ(Currency::Parse("1.50"), Currency::FromInt(1) + C(5000));
    EXPECT_GT(Currency::Max(), Currency::Min());
}

}  // namespace
