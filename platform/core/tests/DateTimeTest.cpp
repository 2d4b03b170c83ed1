/*
 * Checks dates held as a double that counts days from 1899-12-30, with the time of day as the
 * fraction. Encoding and decoding are tested against known day numbers, and most later tests build
 * their input with the encoders and read results back through the formatting functions. Month
 * arithmetic, format patterns and parsing follow. Date(), Time() and Now() read a replaceable
 * clock, and so does the reading of two-digit years, so tests that depend on today install a fixed
 * clock first.
 */
#include "platform/core/DateTime.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "platform/core/Errors.h"

using namespace zel;

namespace {

TEST(DateTime, EncodeDecodeTable) {
    // In dow, 1 is Sunday and 7 is Saturday: day 0 was a Saturday and is expected as 7.
    struct Case { int y, m, d; double val; int dow; };
    const Case cases[] = {
        {1899, 12, 30, 0, 7},
        {1899, 12, 29, -1, 6},
        {1900, 1, 1, 2, 2},
        {1970, 1, 1, 25569, 5},
        {2000, 2, 29, 36585, 3},
        {2024, 12, 31, 45657, 3},
        {1, 1, 1, -693593, 2},
        {9999, 12, 31, 2958465, 6},
    };
    for (const auto& c : cases) {
        TDateTime dt = EncodeDate(c.y, c.m, c.d);
        EXPECT_EQ(dt.Val, c.val) << c.y << "-" << c.m << "-" << c.d;
        int y, m, d;
        DecodeDate(dt, y, m, d);
        // Packs the three parts into one number, so 2024-12-31 compares as 20241231 and a mismatch
        // shows the whole date.
        EXPECT_EQ(y * 10000 + m * 100 + d, c.y * 10000 + c.m * 100 + c.d);
        EXPECT_EQ(DayOfWeek(dt), c.dow) << c.val;
    }
    // DayOfTheWeek counts from Monday as 1 to Sunday as 7, unlike DayOfWeek above.
    EXPECT_EQ(DayOfTheWeek(EncodeDate(2024, 12, 29)), 7);  // Sunday
    EXPECT_EQ(DayOfTheWeek(EncodeDate(2024, 12, 30)), 1);  // Monday
}

// 1900 is divisible by 100 but not by 400, so it has no 29 February, whereas 2000 does. Years run
// from 1 to 9999.
TEST(DateTime, InvalidPartsRaise) {
    EXPECT_THROW(EncodeDate(2023, 2, 29), ConvertError);
    EXPECT_THROW(EncodeDate(1900, 2, 29), ConvertError);
    EXPECT_THROW(EncodeDate(2024, 13, 1), ConvertError);
    EXPECT_THROW(EncodeDate(2024, 4, 31), ConvertError);
    EXPECT_THROW(EncodeDate(0, 1, 1), ConvertError);
    EXPECT_THROW(EncodeDate(10000, 1, 1), ConvertError);
    EXPECT_THROW(EncodeTime(24, 0, 0, 0), ConvertError);
    EXPECT_THROW(EncodeTime(0, 60, 0, 0), ConvertError);
    EXPECT_THROW(EncodeTime(0, 0, 0, 1000), ConvertError);
    int y, m, d;
    // The last valid day is 2958465, so 1e12 has no calendar date; NaN must be refused before it
    // is converted to an integer day.
    EXPECT_THROW(DecodeDate(TDateTime{1e12}, y, m, d), ConvertError);
    EXPECT_THROW(DecodeDate(TDateTime{std::nan("")}, y, m, d), ConvertError);
}

TEST(DateTime, TimeOfDayAndNegativeDates) {
    TDateTime t = EncodeDateTime(2024, 3, 15, 13, 45, 30, 250);
    int y, mo, d, h, mi, s, ms;
    DecodeDateTime(t, y, mo, d, h, mi, s, ms);
    EXPECT_EQ((std::vector<int>{y, mo, d, h, mi, s, ms}), (std::vector<int>{2024, 3, 15, 13, 45, 30, 250}));
    EXPECT_EQ(EncodeTime(6, 0, 0, 0).Val, 0.25);

    // Before 1899-12-30 the fraction still counts forward from midnight.
    TDateTime neg = EncodeDateTime(1899, 12, 29, 6, 0, 0, 0);
    // The day is -1 and a quarter of a day is added to its magnitude. Within a day before the
    // epoch a later time therefore has a smaller Val, and comparing Val directly does not order
    // such times.
    EXPECT_EQ(neg.Val, -1.25);
    DecodeDateTime(neg, y, mo, d, h, mi, s, ms);
    EXPECT_EQ((std::vector<int>{y, mo, d, h}), (std::vector<int>{1899, 12, 29, 6}));

    // Decoding rounds to the millisecond and may carry into the next day.
    DecodeDateTime(TDateTime{EncodeDate(2024, 12, 31).Val + 0.99999999999}, y, mo, d, h, mi, s, ms);
    // The fraction falls about 0.9 microseconds short of midnight, so rounding to the millisecond
    // reaches 24:00 and moves day, month and year on.
    EXPECT_EQ((std::vector<int>{y, mo, d, h, mi, s, ms}), (std::vector<int>{2025, 1, 1, 0, 0, 0, 0}));
    EXPECT_EQ(DateOf(t).Val, EncodeDate(2024, 3, 15).Val);
    // The day count and the time share one double, which costs the fraction some precision. The
    // tolerance is still far finer than a millisecond, about 1.2e-8 of a day.
    EXPECT_NEAR(TimeOf(t).Val, EncodeTime(13, 45, 30, 250).Val, 1e-12);
}

// The month is moved first and the day is then cut to that month's length: 31 August 2024 less 18
// months lands in February 2023 and becomes the 28th. The original day is not remembered, so two
// steps of one month from 31 January 2024 end on 29 March, while a single step of two months ends
// on the 31st.
TEST(DateTime, IncMonthClampsToMonthEnd) {
    struct Case { int y, m, d, n; const char* want; };
    const Case cases[] = {
        {2024, 1, 31, 1, "29/02/2024"},
        {2023, 1, 31, 1, "28/02/2023"},
        {2024, 3, 31, -1, "29/02/2024"},
        {2024, 5, 31, 1, "30/06/2024"},
        {2024, 12, 15, 1, "15/01/2025"},
        {2024, 1, 15, -1, "15/12/2023"},
        {2024, 2, 29, 12, "28/02/2025"},
        {2024, 8, 31, -18, "28/02/2023"},
        {2024, 6, 10, 0, "10/06/2024"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DateToStr(IncMonth(EncodeDate(c.y, c.m, c.d), c.n)), c.want) << c.y << "-" << c.m << "-" << c.d;
    // The time of day is kept.
    EXPECT_EQ(FormatDateTime("dd/mm/yyyy hh:nn", IncMonth(EncodeDateTime(2024, 1, 31, 10, 30, 0, 0), 1)),
              "29/02/2024 10:30");
    EXPECT_EQ(DateToStr(IncYear(EncodeDate(2024, 2, 29))), "28/02/2025");
    // The result would fall in year 10000, outside the range that can be encoded.
    EXPECT_THROW(IncMonth(EncodeDate(9999, 12, 1), 1), ConvertError);
}

TEST(DateTime, FormatPatterns) {
    // Day, month, hour, minute and second all have one digit, so each pattern shows whether it
    // pads.
    TDateTime t = EncodeDateTime(2024, 3, 5, 9, 7, 3, 45);
    struct Case { const char* pattern; const char* want; };
    // The length of a run of letters picks the form: d gives 5, dd 05, ddd the short day name and
    // dddd the full one. "mar" is the short form of both marzo and martedì, so it appears for mmm
    // as well as ddd. Quoted text is copied without being read as a pattern.
    const Case cases[] = {
        {"dd/mm/yyyy", "05/03/2024"},
        {"d/m/yy", "5/3/24"},
        {"yyyymmdd", "20240305"},
        {"yymmdd", "240305"},
        {"ddmmyyyy", "05032024"},
        {"yyyy-mm-dd", "2024-03-05"},
        {"yyyy-mm-dd hh:nn:ss", "2024-03-05 09:07:03"},
        {"hh:nn:ss", "09:07:03"},
        {"hh:mm", "09:07"},       // m after h is minutes
        {"hh.mm", "09.07"},
        {"dd mmm yyyy hh.nn.ss", "05 mar 2024 09.07.03"},
        {"dddd d mmmm yyyy", "martedì 5 marzo 2024"},
        {"ddd", "mar"},
        {"hh:nn:ss.zzz", "09:07:03.045"},
        {"'Data:' dd/mm \"yy\"", "Data: 05/03 yy"},
        {"h:n:s", "9:7:3"},
    };
    for (const auto& c : cases) EXPECT_EQ(FormatDateTime(c.pattern, t), c.want) << c.pattern;
    // A value at exactly midnight is written without its time.
    EXPECT_EQ(DateTimeToStr(EncodeDate(2024, 3, 5)), "05/03/2024");
    EXPECT_EQ(DateTimeToStr(t), "05/03/2024 09:07:03");
    EXPECT_EQ(TimeToStr(t), "09:07:03");
}

TEST(DateTime, ParseDates) {
    // Two-digit years depend on the current date, so today is pinned to 1 June 2026; with that, 75
    // reads as 2075 and 77 as 1977.
    ScopedClock fixed(std::make_shared<FixedClock>(EncodeDate(2026, 6, 1)));
    struct Case { const char* in; const char* want; };
    const Case cases[] = {
        {"05/03/2024", "05/03/2024 00:00:00"},
        {" 5/3/2024 ", "05/03/2024 00:00:00"},
        {"5-3-2024", "05/03/2024 00:00:00"},
        {"05.03.2024", "05/03/2024 00:00:00"},
        {"29/02/2024", "29/02/2024 00:00:00"},
        {"1/1/75", "01/01/2075 00:00:00"},   // two-digit years: the century window of today
        {"1/1/77", "01/01/1977 00:00:00"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FormatDateTime("dd/mm/yyyy hh:nn:ss", StrToDate(c.in)), c.want) << c.in;
    // Both separators must match, the year needs two or four digits, and StrToDate does not accept
    // a time after the date.
    for (const char* bad : {"", "29/02/2023", "32/01/2024", "01/13/2024", "1/1", "aa/bb/cccc", "01/01/2024x",
                            "01/01-2024", "01/01/202", "1/1/2024 10:00"}) {
        EXPECT_THROW(StrToDate(bad), ConvertError) << bad;
    }
    EXPECT_EQ(FormatDateTime("dd/mm/yyyy hh:nn:ss", StrToDateTime("05/03/2024 10:20:30")), "05/03/2024 10:20:30");
    EXPECT_EQ(FormatDateTime("dd/mm/yyyy hh:nn", StrToDateTime("05/03/2024 10:20")), "05/03/2024 10:20");
    EXPECT_THROW(StrToDateTime("05/03/2024 25:00"), ConvertError);
    EXPECT_EQ(TimeToStr(StrToTime("7:05")), "07:05:00");
    EXPECT_EQ(TimeToStr(StrToTime(" 23:59:59 ")), "23:59:59");
    // The hour may have a single digit but the minutes need two, and an hour alone is not a time.
    for (const char* bad : {"", "24:00", "10", "10:5", "10:00:00x", "aa:bb"}) EXPECT_THROW(StrToTime(bad), ConvertError) << bad;
    // The digits after the point are a fraction of a second, so .5 is 500 milliseconds, not 5.
    EXPECT_EQ(FormatDateTime("yyyy-mm-dd hh:nn:ss.zzz", StrToDateTimeISO("2024-03-05T10:20:30.5")),
              "2024-03-05 10:20:30.500");
    EXPECT_EQ(StrToDateTimeISO("2024-03-05").Val, EncodeDate(2024, 3, 5).Val);
    EXPECT_THROW(StrToDateTimeISO("2024-3-5"), ConvertError);
}

TEST(DateTime, ClockIsReplaceable) {
    // The test keeps its own shared pointer so that it can move the clock while the scope has it
    // installed.
    auto fixed = std::make_shared<FixedClock>(EncodeDateTime(2024, 3, 5, 9, 30, 0, 0));
    {
        ScopedClock scope(fixed);
        EXPECT_EQ(DateToStr(Date()), "05/03/2024");
        EXPECT_EQ(TimeToStr(Time()), "09:30:00");
        // Advance counts in days, so the date moves from 5 to 6 March.
        fixed->Advance(1);
        EXPECT_EQ(DateToStr(Date()), "06/03/2024");
    }
    EXPECT_GT(YearOf(Now()), 2020);  // back to the system clock
}

}  // namespace
