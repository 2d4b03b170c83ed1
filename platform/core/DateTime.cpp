/*
 * Converts between calendar fields, text and TDateTime, whose value counts days since 1899-12-30
 * with the time of day as the fraction. Decoding passes through SplitValue, which checks the range
 * and rounds to whole milliseconds; encoding goes through DaysFromCivil and Combine. Before day 0
 * the number is negative but the time still counts forward from midnight, so day and time are
 * joined with Combine, not by plain addition. The current time comes from one replaceable clock,
 * shared by the whole process behind a mutex. The parsers shorten a view as they read, and the
 * public ones refuse text that is left over.
 */
#include "platform/core/DateTime.h"

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <ctime>
#include <mutex>

#include "platform/core/Errors.h"

namespace zel {

namespace {

constexpr std::int64_t kMsPerDay = 86400000;
constexpr std::int64_t kUnixEpochDays = 25569;  // 1970-01-01 as a TDateTime
constexpr std::int64_t kMinDay = -693593;       // 0001-01-01
constexpr std::int64_t kMaxDay = 2958465;       // 9999-12-31

// Days since 1970-01-01 of a proleptic Gregorian date (H. Hinnant's algorithm).
std::int64_t DaysFromCivil(std::int64_t y, unsigned m, unsigned d) {
    // The year is counted from March, so that the leap day comes last and one formula gives the
    // month lengths; January and February belong to the year before. 1970-01-01 becomes year 1969,
    // era 4, yoe 369, doy 306 and doe 135080, and 584388 + 135080 - 719468 is 0.
    y -= m <= 2;
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

// The reverse of DaysFromCivil. Day 0 gives era 4, doe 135080, yoe 369, doy 306 and mp 10, which
// is 1 January; the year goes up by one again for January and February, so 1970.
void CivilFromDays(std::int64_t z, int& y, int& m, int& d) {
    z += 719468;
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    y = static_cast<int>(static_cast<std::int64_t>(yoe) + era * 400 + (m <= 2));
}

struct Split {
    std::int64_t day;  // whole days since 1899-12-30
    std::int64_t ms;   // 0 .. kMsPerDay-1
};

// Rounds to whole milliseconds before it splits, so day and time come from the same number: after
// day 0, 23:59:59.9999 becomes the next midnight and not an hour 24. -1.25 gives day -1 and ms
// 21600000, which is 06:00 on 1899-12-29.
Split SplitValue(TDateTime dt) {
    // The margin of one day lets the times of the first and last day through; the day itself is
    // checked exactly below. The test also keeps NaN and huge numbers away from llround, which has
    // no defined result for them.
    if (!std::isfinite(dt.Val) || dt.Val < kMinDay - 1 || dt.Val > kMaxDay + 1)
        throw ConvertError(fmt::format("Invalid date/time value {}", dt.Val));
    const auto total = static_cast<std::int64_t>(std::llround(dt.Val * static_cast<double>(kMsPerDay)));
    std::int64_t day = total / kMsPerDay;
    std::int64_t ms = total % kMsPerDay;
    if (ms < 0) ms = -ms;
    if (day < kMinDay || day > kMaxDay) throw ConvertError(fmt::format("Invalid date/time value {}", dt.Val));
    return {day, ms};
}

TDateTime Combine(double date, double time) {
    return TDateTime{date < 0 ? date - time : date + time};
}

// Sunday first, to match the index DayOfWeek(dt) - 1.
const char* const kShortDays[] = {"dom", "lun", "mar", "mer", "gio", "ven", "sab"};
const char* const kLongDays[] = {"domenica", "lunedì", "martedì", "mercoledì", "giovedì", "venerdì", "sabato"};
const char* const kShortMonths[] = {"gen", "feb", "mar", "apr", "mag", "giu", "lug", "ago", "set", "ott", "nov", "dic"};
const char* const kLongMonths[] = {"gennaio", "febbraio", "marzo",  "aprile",  "maggio",   "giugno",
                                   "luglio",  "agosto",   "settembre", "ottobre", "novembre", "dicembre"};

// Never destroyed: detached pool threads may still log, and so read the clock,
// while the process runs its static destructors.
std::mutex& ClockMutex() {
    static auto* mutex = new std::mutex;
    return *mutex;
}
// Returns the slot without locking: callers must hold ClockMutex() while they read or replace it.
std::shared_ptr<const Clock>& ClockSlot() {
    static auto* slot = new std::shared_ptr<const Clock>(std::make_shared<SystemClock>());
    return *slot;
}

}  // namespace

bool IsLeapYear(int year) { return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0); }

int DaysInMonth(int year, int month) {
    static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month < 1 || month > 12) throw ConvertError(fmt::format("Invalid month {}", month));
    return month == 2 && IsLeapYear(year) ? 29 : kDays[month - 1];
}

bool IsValidDate(int year, int month, int day) {
    return year >= 1 && year <= 9999 && month >= 1 && month <= 12 && day >= 1 && day <= DaysInMonth(year, month);
}

bool TryEncodeDate(int year, int month, int day, TDateTime& out) {
    if (!IsValidDate(year, month, day)) return false;
    out.Val = static_cast<double>(DaysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day)) +
                                  kUnixEpochDays);
    return true;
}

TDateTime EncodeDate(int year, int month, int day) {
    TDateTime r;
    if (!TryEncodeDate(year, month, day, r))
        throw ConvertError(fmt::format("Invalid date {:02}/{:02}/{:04}", day, month, year));
    return r;
}

void DecodeDate(TDateTime dt, int& year, int& month, int& day) {
    CivilFromDays(SplitValue(dt).day - kUnixEpochDays, year, month, day);
}

bool TryEncodeTime(int hour, int min, int sec, int msec, TDateTime& out) {
    if (hour < 0 || hour > 23 || min < 0 || min > 59 || sec < 0 || sec > 59 || msec < 0 || msec > 999) return false;
    // Counts in whole milliseconds and divides once, so there is a single rounding, which
    // SplitValue undoes.
    out.Val = static_cast<double>(((hour * 60 + min) * 60 + sec) * 1000 + msec) / MSecsPerDay;
    return true;
}

TDateTime EncodeTime(int hour, int min, int sec, int msec) {
    TDateTime r;
    if (!TryEncodeTime(hour, min, sec, msec, r))
        throw ConvertError(fmt::format("Invalid time {:02}:{:02}:{:02}.{:03}", hour, min, sec, msec));
    return r;
}

void DecodeTime(TDateTime dt, int& hour, int& min, int& sec, int& msec) {
    std::int64_t ms = SplitValue(dt).ms;
    msec = static_cast<int>(ms % 1000);
    ms /= 1000;
    sec = static_cast<int>(ms % 60);
    ms /= 60;
    min = static_cast<int>(ms % 60);
    hour = static_cast<int>(ms / 60);
}

TDateTime EncodeDateTime(int year, int month, int day, int hour, int min, int sec, int msec) {
    return Combine(EncodeDate(year, month, day).Val, EncodeTime(hour, min, sec, msec).Val);
}

void DecodeDateTime(TDateTime dt, int& year, int& month, int& day, int& hour, int& min, int& sec, int& msec) {
    DecodeDate(dt, year, month, day);
    DecodeTime(dt, hour, min, sec, msec);
}

TDateTime DateOf(TDateTime dt) { return TDateTime{static_cast<double>(SplitValue(dt).day)}; }

TDateTime TimeOf(TDateTime dt) { return TDateTime{static_cast<double>(SplitValue(dt).ms) / MSecsPerDay}; }

// Counts months in one running number, so the carry over a year's end needs no special case, and
// cuts the day to the new month's length: 31 January 2024 plus 1 is 24289, so year 2024, month 2,
// day 29. The time of day is kept. Going back a month does not restore the 31.
TDateTime IncMonth(TDateTime dt, int months) {
    Split s = SplitValue(dt);
    int y, m, d;
    CivilFromDays(s.day - kUnixEpochDays, y, m, d);
    std::int64_t idx = static_cast<std::int64_t>(y) * 12 + (m - 1) + months;
    // Rounds down for negative numbers too, so that nm stays within 1..12 and the range test sees
    // the real year: -1 gives year -1, month 12.
    std::int64_t ny = idx >= 0 ? idx / 12 : (idx - 11) / 12;
    int nm = static_cast<int>(idx - ny * 12) + 1;
    if (ny < 1 || ny > 9999) throw ConvertError("IncMonth: date out of range");
    int nd = std::min(d, DaysInMonth(static_cast<int>(ny), nm));
    return Combine(EncodeDate(static_cast<int>(ny), nm, nd).Val, static_cast<double>(s.ms) / MSecsPerDay);
}

TDateTime IncYear(TDateTime dt, int years) { return IncMonth(dt, years * 12); }

TDateTime IncDay(TDateTime dt, int days) { return TDateTime{dt.Val + days}; }

// Gives 1 for Sunday to 7 for Saturday: day 1, 1899-12-31, is (1 + 6) % 7 + 1 = 1.
int DayOfWeek(TDateTime dt) {
    // 1899-12-30 was a Saturday (7).
    std::int64_t r = (SplitValue(dt).day + 6) % 7;
    if (r < 0) r += 7;
    return static_cast<int>(r) + 1;
}

int DayOfTheWeek(TDateTime dt) {
    int d = DayOfWeek(dt) - 1;  // 0 = Sunday
    return d == 0 ? 7 : d;
}

int YearOf(TDateTime dt) { int y, m, d; DecodeDate(dt, y, m, d); return y; }
int MonthOf(TDateTime dt) { int y, m, d; DecodeDate(dt, y, m, d); return m; }
int DayOf(TDateTime dt) { int y, m, d; DecodeDate(dt, y, m, d); return d; }

// ---- Clock -----------------------------------------------------------------

TDateTime SystemClock::Now() const {
    using namespace std::chrono;
    const auto now = system_clock::now();
    const auto ms = duration_cast<milliseconds>(now.time_since_epoch()).count();
    std::time_t secs = static_cast<std::time_t>(ms / 1000);
    std::tm tm{};
    localtime_r(&secs, &tm);
    // tm counts years from 1900 and months from 0. Its seconds can reach 60 in a leap second,
    // which TryEncodeTime refuses, so that counts as 59.
    return EncodeDateTime(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min,
                          tm.tm_sec > 59 ? 59 : tm.tm_sec, static_cast<int>(ms % 1000));
}

void SetClock(std::shared_ptr<const Clock> clock) {
    std::lock_guard lock(ClockMutex());
    // A null clock brings back the system clock, so the slot is not left empty and Now() can use
    // it without a test.
    ClockSlot() = clock ? std::move(clock) : std::make_shared<SystemClock>();
}

// Hands out a shared pointer of its own, so Now() calls the clock with the mutex released, and a
// clock replaced meanwhile lives until that call ends.
std::shared_ptr<const Clock> CurrentClock() {
    std::lock_guard lock(ClockMutex());
    return ClockSlot();
}

// Remembers the current clock before replacing it. The replacement holds for all threads, and
// nested scopes must end in reverse order or an older clock comes back.
ScopedClock::ScopedClock(std::shared_ptr<const Clock> clock) : previous_(CurrentClock()) { SetClock(std::move(clock)); }

ScopedClock::~ScopedClock() { SetClock(std::move(previous_)); }

TDateTime Now() { return CurrentClock()->Now(); }
// Date() and Time() each read the clock, so a pair of calls around midnight may not belong
// together; where both are needed, take one Now() and split it.
TDateTime Date() { return DateOf(Now()); }
TDateTime Time() { return TimeOf(Now()); }

// ---- Text ------------------------------------------------------------------

std::string FormatDateTime(std::string_view pattern, TDateTime dt) {
    int y, mo, d, h, mi, s, ms;
    DecodeDateTime(dt, y, mo, d, h, mi, s, ms);
    const int dow = DayOfWeek(dt) - 1;
    std::string out;
    char lastToken = 0;  // last letter token, to read "m" after "h" as minutes
    size_t i = 0;
    const size_t n = pattern.size();
    // Measures the run of one letter in either case and moves i past it; | 0x20 turns an
    // upper-case ASCII letter into its lower case.
    auto count = [&](char c) {
        size_t k = i;
        while (k < n && (pattern[k] | 0x20) == c) ++k;
        size_t len = k - i;
        i = k;
        return len;
    };
    while (i < n) {
        char c = pattern[i];
        char lc = static_cast<char>(c | 0x20);
        if (c == '\'' || c == '"') {
            size_t end = pattern.find(c, i + 1);
            // An unclosed quote takes the rest of the pattern as literal text.
            if (end == std::string_view::npos) end = n;
            out.append(pattern.substr(i + 1, end - i - 1));
            i = end < n ? end + 1 : n;
            continue;
        }
        switch (lc) {
        case 'y': {
            size_t len = count('y');
            out += len <= 2 ? fmt::format("{:02}", y % 100) : fmt::format("{:04}", y);
            lastToken = 'y';
            break;
        }
        case 'm': {
            size_t len = count('m');
            // In "dd/mm/yyyy hh:mm" the first mm follows d and is the month; the second follows h,
            // since ':' leaves lastToken alone, and is the minutes. Setting 'n' afterwards makes a
            // later m a month again.
            if (lastToken == 'h' && len <= 2) {
                out += len == 1 ? fmt::format("{}", mi) : fmt::format("{:02}", mi);
                lastToken = 'n';
            } else {
                if (len == 1) out += fmt::format("{}", mo);
                else if (len == 2) out += fmt::format("{:02}", mo);
                else if (len == 3) out += kShortMonths[mo - 1];
                else out += kLongMonths[mo - 1];
                lastToken = 'm';
            }
            break;
        }
        case 'd': {
            size_t len = count('d');
            if (len == 1) out += fmt::format("{}", d);
            else if (len == 2) out += fmt::format("{:02}", d);
            else if (len == 3) out += kShortDays[dow];
            else if (len == 4) out += kLongDays[dow];
            else out += fmt::format("{:02}/{:02}/{:04}", d, mo, y);
            lastToken = 'd';
            break;
        }
        case 'h': {
            size_t len = count('h');
            out += len == 1 ? fmt::format("{}", h) : fmt::format("{:02}", h);
            lastToken = 'h';
            break;
        }
        case 'n': {
            size_t len = count('n');
            out += len == 1 ? fmt::format("{}", mi) : fmt::format("{:02}", mi);
            lastToken = 'n';
            break;
        }
        case 's': {
            size_t len = count('s');
            out += len == 1 ? fmt::format("{}", s) : fmt::format("{:02}", s);
            lastToken = 's';
            break;
        }
        case 'z': {
            size_t len = count('z');
            out += len < 3 ? fmt::format("{}", ms) : fmt::format("{:03}", ms);
            lastToken = 'z';
            break;
        }
        default:
            out += c;
            ++i;
            break;
        }
    }
    return out;
}

std::string DateToStr(TDateTime dt) { return FormatDateTime("dd/mm/yyyy", dt); }
std::string TimeToStr(TDateTime dt) { return FormatDateTime("hh:nn:ss", dt); }
std::string DateTimeToStr(TDateTime dt) {
    return SplitValue(dt).ms == 0 ? DateToStr(dt) : FormatDateTime("dd/mm/yyyy hh:nn:ss", dt);
}

namespace {

// Takes at most maxDigits digits and leaves the rest in s for the caller to judge: from
// "123/1/2024" it reads 12, and ParseDatePart then fails on the 3 where it wants a separator.
bool ReadInt(std::string_view& s, int maxDigits, int& value, int& digits) {
    value = 0;
    digits = 0;
    while (!s.empty() && s.front() >= '0' && s.front() <= '9' && digits < maxDigits) {
        value = value * 10 + (s.front() - '0');
        ++digits;
        s.remove_prefix(1);
    }
    return digits > 0;
}

std::string_view TrimBlanks(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

bool ParseDatePart(std::string_view& s, TDateTime& out) {
    int d, m, y, nd, nm, ny;
    if (!ReadInt(s, 2, d, nd) || s.empty()) return false;
    char sep = s.front();
    if (sep != '/' && sep != '-' && sep != '.') return false;
    s.remove_prefix(1);
    if (!ReadInt(s, 2, m, nm) || s.empty() || s.front() != sep) return false;
    s.remove_prefix(1);
    // Years have one, two or four digits; a fifth digit stays in s, and the public parsers refuse
    // it.
    if (!ReadInt(s, 4, y, ny) || ny == 3) return false;
    if (ny <= 2) {
        // Two-digit years fall in the 100 years starting 50 years before today.
        const int base = YearOf(Date()) - 50;
        // With 2024 as the current year base is 1974: 30 first becomes 1930, lies below base and
        // turns into 2030, while 80 becomes 1980.
        y += base / 100 * 100;
        if (y < base) y += 100;
    }
    return TryEncodeDate(y, m, d, out);
}

// The hour may have one digit, minutes and seconds need two, and the seconds may be absent. A
// fraction is read only after seconds and with allowMs. TryEncodeTime checks the ranges; whatever
// follows stays in s.
bool ParseTimePart(std::string_view& s, TDateTime& out, bool allowMs) {
    int h, mi, sec = 0, ms = 0, nd;
    if (!ReadInt(s, 2, h, nd) || s.empty() || s.front() != ':') return false;
    s.remove_prefix(1);
    if (!ReadInt(s, 2, mi, nd) || nd != 2) return false;
    if (!s.empty() && s.front() == ':') {
        s.remove_prefix(1);
        if (!ReadInt(s, 2, sec, nd) || nd != 2) return false;
        if (allowMs && !s.empty() && s.front() == '.') {
            s.remove_prefix(1);
            if (!ReadInt(s, 3, ms, nd)) return false;
            // Pads to milliseconds: ".5" reads 5 with nd 1 and becomes 500, ".25" becomes 250.
            for (; nd < 3; ++nd) ms *= 10;
        }
    }
    return TryEncodeTime(h, mi, sec, ms, out);
}

}  // namespace

bool TryStrToDate(std::string_view text, TDateTime& out) {
    std::string_view s = TrimBlanks(text);
    TDateTime d;
    // Parsed into a local, because ParseDatePart may succeed with text left over and out must not
    // change on failure.
    if (!ParseDatePart(s, d) || !s.empty()) return false;
    out = d;
    return true;
}

TDateTime StrToDate(std::string_view text) {
    TDateTime r;
    if (!TryStrToDate(text, r)) throw ConvertError("'" + std::string(text) + "' is not a valid date");
    return r;
}

bool TryStrToDateTime(std::string_view text, TDateTime& out) {
    std::string_view s = TrimBlanks(text);
    TDateTime d, t;
    if (!ParseDatePart(s, d)) return false;
    if (!s.empty()) {
        // A date must be followed by a space before the time, so "01/02/2024x" is refused here.
        if (s.front() != ' ') return false;
        s = TrimBlanks(s);
        if (!ParseTimePart(s, t, false) || !s.empty()) return false;
    }
    out = Combine(d.Val, t.Val);
    return true;
}

TDateTime StrToDateTime(std::string_view text) {
    TDateTime r;
    if (!TryStrToDateTime(text, r)) throw ConvertError("'" + std::string(text) + "' is not a valid date and time");
    return r;
}

bool TryStrToTime(std::string_view text, TDateTime& out) {
    std::string_view s = TrimBlanks(text);
    TDateTime t;
    if (!ParseTimePart(s, t, false) || !s.empty()) return false;
    out = t;
    return true;
}

TDateTime StrToTime(std::string_view text) {
    TDateTime r;
    if (!TryStrToTime(text, r)) throw ConvertError("'" + std::string(text) + "' is not a valid time");
    return r;
}

// Year, month and day need all their digits, so "2024-1-5" fails. ok carries the first failure
// through to the throw, and the tests for an empty view come before each s.front(), which has no
// defined result on one.
TDateTime StrToDateTimeISO(std::string_view text) {
    std::string_view s = TrimBlanks(text);
    int y, m, d, n1, n2, n3;
    TDateTime date, time;
    bool ok = ReadInt(s, 4, y, n1) && n1 == 4 && !s.empty() && s.front() == '-';
    if (ok) { s.remove_prefix(1); ok = ReadInt(s, 2, m, n2) && n2 == 2 && !s.empty() && s.front() == '-'; }
    if (ok) { s.remove_prefix(1); ok = ReadInt(s, 2, d, n3) && n3 == 2 && TryEncodeDate(y, m, d, date); }
    if (ok && !s.empty()) {
        ok = s.front() == ' ' || s.front() == 'T';
        if (ok) {
            s.remove_prefix(1);
            // At most three decimals are read; a fourth, or a zone such as "Z", stays in s and
            // makes the text invalid.
            ok = ParseTimePart(s, time, true) && s.empty();
        }
    }
    if (!ok) throw ConvertError("'" + std::string(text) + "' is not a valid date and time (yyyy-mm-dd hh:nn:ss)");
    return Combine(date.Val, time.Val);
}

}  // namespace zel
