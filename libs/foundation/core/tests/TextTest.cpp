/*
 * Checks text and time conversions that must not vary with the machine: invariant number
 * formatting, UTF-8 without a preamble, local to UTC conversion, ISO 8601 texts and millisecond
 * counts. Tests that depend on a time zone use a fixture that sets TZ and restores it afterwards.
 * Dates are mostly compared as whole milliseconds, which keeps floating-point noise in the day
 * fraction out of the result.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

#include "libs/foundation/core/ZelXDK.Text.h"
#include "platform/core/Errors.h"

using namespace ZelXDK::Text;

namespace {

// Italy's rules without depending on installed zone data.
class RomeTime : public ::testing::Test {
protected:
    void SetUp() override {
        // The comma joins both assignments under the if. The text is copied since setenv may
        // invalidate the pointer.
        if (const char* tz = std::getenv("TZ")) _saved = tz, _had = true;
        // POSIX signs run backwards, so CET-1 means UTC+1. Summer time runs from the last Sunday
        // of March to the last Sunday of October.
        setenv("TZ", "CET-1CEST,M3.5.0,M10.5.0/3", 1);
        tzset();
    }
    void TearDown() override {
        if (_had)
            setenv("TZ", _saved.c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }
    std::string _saved;
    bool _had = false;
};

zel::TDateTime At(int y, int mo, int d, int h, int mi, int s = 0, int ms = 0) {
    return zel::EncodeDateTime(y, mo, d, h, mi, s, ms);
}

}  // namespace

TEST(FormatInvariantTest, PointAsDecimalSeparatorWhateverTheRegion) {
    EXPECT_EQ(zel::Format("%.2f", {1.5}), "1,50");  // the regional form, for contrast
    EXPECT_EQ(FormatInvariant("%.2f|%d|%s", {1.5, 42, "x"}), "1.50|42|x");
    zel::TFormatSettings settings;
    InvariantFormatSettings(settings);
    EXPECT_EQ(settings.DecimalSeparator, '.');
}

TEST(Utf8WithoutBomTest, NoPreambleAndTextStartsWithItsFirstCharacter) {
    const auto& enc = TUTF8WithoutBomEncoding::Instance();
    EXPECT_TRUE(enc.GetPreamble().empty());
    auto bytes = enc.GetBytes("àb");
    // The accented letter takes two bytes and b takes one; a preamble would add three more in
    // front.
    ASSERT_EQ(bytes.size(), 3u);
    EXPECT_EQ(static_cast<unsigned char>(bytes[0]), 0xC3);
    // The byte FF cannot occur in UTF-8, and it is refused rather than replaced.
    EXPECT_THROW(enc.GetBytes("\xff"), zel::EncodingError);
    EXPECT_EQ(&TUTF8WithoutBomEncoding::Instance(), &enc);
}

TEST_F(RomeTime, UtcFromLocalSummerAndWinter) {
    struct Case {
        zel::TDateTime local;
        zel::TDateTime utc;
    } cases[] = {
        {At(2024, 7, 1, 12, 0, 0, 250), At(2024, 7, 1, 10, 0, 0, 250)},  // summer: UTC+2
        {At(2024, 1, 15, 12, 0), At(2024, 1, 15, 11, 0)},               // winter: UTC+1
        {At(2024, 1, 1, 0, 30), At(2023, 12, 31, 23, 30)},              // across the year
    };
    for (const auto& c : cases) {
        // False marks the input as local time; true, used below, takes it as UTC already.
        auto utc = TUtcDateTime::Create(c.local, false);
        EXPECT_EQ(DateTimeToMs(utc.AsUtc()), DateTimeToMs(c.utc));
        EXPECT_EQ(DateTimeToMs(utc.AsLocal()), DateTimeToMs(c.local));
        EXPECT_EQ(DateTimeToMs(TUtcDateTime::Create(c.utc, true).AsUtc()), DateTimeToMs(c.utc));
    }
}

TEST_F(RomeTime, Iso8601Texts) {
    EXPECT_EQ(DateTimeToIso8601(At(2024, 5, 1, 10, 0), true), "2024-05-01T10:00:00.000Z");
    // The offset is the one in force on that date, +02:00 in May and +01:00 in December.
    EXPECT_EQ(DateTimeToIso8601(At(2024, 5, 1, 12, 0, 5, 7), false), "2024-05-01T12:00:05.007+02:00");
    EXPECT_EQ(DateTimeToIso8601(At(2024, 12, 1, 12, 0), false), "2024-12-01T12:00:00.000+01:00");

    struct Case {
        const char* text;
        bool returnUtc;
        zel::TDateTime expected;
    } cases[] = {
        {"2024-05-01T10:00:00.000Z", true, At(2024, 5, 1, 10, 0)},
        {"2024-05-01T10:00:00.000Z", false, At(2024, 5, 1, 12, 0)},
        {"2024-05-01T12:00:00+02:00", true, At(2024, 5, 1, 10, 0)},
        {"2024-05-01T05:30:00.5-0430", true, At(2024, 5, 1, 10, 0, 0, 500)},
        {"2024-05-01T12:00:00", true, At(2024, 5, 1, 10, 0)},  // no designator: local
        {"2024-05-01", false, At(2024, 5, 1, 0, 0)},
    };
    // The flag picks the zone of the result, not how the text is read. For "05:30:00.5-0430",
    // 05:30 plus 4:30 gives 10:00 UTC, and the fraction .5 means 500 ms.
    for (const auto& c : cases)
        EXPECT_EQ(DateTimeToMs(Iso8601ToDateTime(c.text, c.returnUtc)), DateTimeToMs(c.expected)) << c.text;

    for (const char* bad : {"", "2024-13-01", "2024-05-01T25:00", "2024-05-01X", "2024-05-01T10:00:00+2", "01/05/2024"})
        EXPECT_THROW(Iso8601ToDateTime(bad, true), zel::ConvertError) << bad;
}

TEST(MillisecondsTest, RoundTripIncludingDatesBeforeTheEpoch) {
    for (double v : {0.0, 45000.5, 1.0 / 86400000.0 * 3, -1.25, -700.75}) {
        auto ms = DateTimeToMs(zel::TDateTime{v});
        EXPECT_NEAR(MsToDateTime(ms).Val, v, 1e-9) << v;
    }
    // In a negative value the fraction still counts forward within the day: -1.25 is day -1 plus a
    // quarter, so -86400000 + 21600000 = -64800000.
    EXPECT_EQ(DateTimeToMs(zel::TDateTime{-1.25}), -86400000 + 21600000);
}
