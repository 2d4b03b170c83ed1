#pragma once
// TDateTime: days since 1899-12-30 as a double; the fraction is the time of day.
// Dates before 1899-12-30 are negative; their fraction still counts forward from
// midnight (-1.25 is 1899-12-29 06:00), as the old platform stored them.
// Valid years: 1..9999. Invalid parts raise ConvertError.
#include <atomic>
#include <compare>
#include <memory>
#include <string>
#include <string_view>

namespace zel {

struct TDateTime {
    double Val = 0.0;
    friend constexpr auto operator<=>(TDateTime, TDateTime) = default;
};

constexpr double MSecsPerDay = 86400000.0;

bool IsLeapYear(int year);
int DaysInMonth(int year, int month);  // ConvertError for a month outside 1..12
bool IsValidDate(int year, int month, int day);

TDateTime EncodeDate(int year, int month, int day);
bool TryEncodeDate(int year, int month, int day, TDateTime& out);
void DecodeDate(TDateTime dt, int& year, int& month, int& day);

// Hour 0..23, minute and second 0..59, msec 0..999.
TDateTime EncodeTime(int hour, int min, int sec, int msec);
bool TryEncodeTime(int hour, int min, int sec, int msec, TDateTime& out);
// Decoding rounds to the nearest millisecond (23:59:59.9996 is the next day's 00:00:00.000).
void DecodeTime(TDateTime dt, int& hour, int& min, int& sec, int& msec);

TDateTime EncodeDateTime(int year, int month, int day, int hour, int min, int sec, int msec);
void DecodeDateTime(TDateTime dt, int& year, int& month, int& day, int& hour, int& min, int& sec, int& msec);

TDateTime DateOf(TDateTime dt);  // midnight of the day
TDateTime TimeOf(TDateTime dt);  // the time of day alone (0 <= Val < 1)

// Month arithmetic: the day is clamped to the end of the target month
// (31/01 + 1 month = 28/02 or 29/02); the time of day is kept.
TDateTime IncMonth(TDateTime dt, int months = 1);
TDateTime IncYear(TDateTime dt, int years = 1);
TDateTime IncDay(TDateTime dt, int days = 1);

int DayOfWeek(TDateTime dt);     // 1 = Sunday .. 7 = Saturday
int DayOfTheWeek(TDateTime dt);  // ISO: 1 = Monday .. 7 = Sunday
int YearOf(TDateTime dt);
int MonthOf(TDateTime dt);
int DayOf(TDateTime dt);

// ---- Clock -----------------------------------------------------------------
// "Today" and "now" come from one replaceable clock so tests can fix them.
class Clock {
public:
    virtual ~Clock() = default;
    virtual TDateTime Now() const = 0;  // local time
};

class SystemClock : public Clock {
public:
    TDateTime Now() const override;
};

// A clock that stands still until moved; safe to move while other threads read it.
class FixedClock : public Clock {
public:
    explicit FixedClock(TDateTime now) : now_(now.Val) {}
    TDateTime Now() const override { return TDateTime{now_.load()}; }
    void Set(TDateTime now) { now_.store(now.Val); }
    void Advance(double days) {
        double cur = now_.load();
        while (!now_.compare_exchange_weak(cur, cur + days)) {
        }
    }

private:
    std::atomic<double> now_;
};

// The process clock (a SystemClock until replaced). Passing nullptr restores it.
void SetClock(std::shared_ptr<const Clock> clock);
std::shared_ptr<const Clock> CurrentClock();

// Replaces the process clock for a scope (tests).
class ScopedClock {
public:
    explicit ScopedClock(std::shared_ptr<const Clock> clock);
    ~ScopedClock();
    ScopedClock(const ScopedClock&) = delete;
    ScopedClock& operator=(const ScopedClock&) = delete;

private:
    std::shared_ptr<const Clock> previous_;
};

TDateTime Now();
TDateTime Date();  // today at midnight
TDateTime Time();  // time of day

// ---- Text ------------------------------------------------------------------
// Patterns as the old platform knew them: d dd ddd dddd, m mm mmm mmmm (m right
// after h/hh means minutes), yy yyyy, h hh, n nn, s ss, z zzz, '/' (date
// separator), ':' (time separator), text in '...' or "..." copied as is.
// Day and month names are Italian ("lun", "lunedì", "gen", "gennaio").
std::string FormatDateTime(std::string_view pattern, TDateTime dt);
std::string DateToStr(TDateTime dt);      // dd/mm/yyyy
std::string TimeToStr(TDateTime dt);      // hh:nn:ss
std::string DateTimeToStr(TDateTime dt);  // dd/mm/yyyy hh:nn:ss, the date alone at midnight

// "d/m/yyyy" (also with '-' or '.' and a two-digit year: 00..49 are 2000..2049,
// 50..99 are 1950..1999), optionally followed by " h:n[:s]". Raises ConvertError.
TDateTime StrToDate(std::string_view text);
bool TryStrToDate(std::string_view text, TDateTime& out);
TDateTime StrToDateTime(std::string_view text);
bool TryStrToDateTime(std::string_view text, TDateTime& out);
// "h:n" or "h:n:s" (24-hour clock). Raises ConvertError.
TDateTime StrToTime(std::string_view text);
bool TryStrToTime(std::string_view text, TDateTime& out);
// "yyyy-mm-dd" with optional "[ T]hh:nn[:ss[.zzz]]" (program use: files, SQL).
TDateTime StrToDateTimeISO(std::string_view text);

}  // namespace zel
