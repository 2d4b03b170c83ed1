/*
 * Converts between TDateTime values, UTC instants and ISO 8601 text, applying zone offsets in
 * whole milliseconds rather than in fractions of a day. Local times look up their offset through
 * OffsetAtLocal and UTC instants through OffsetAtUtc, since the same count of seconds can carry
 * different offsets under the two readings. Parsing collects plain integers first, then builds one
 * TUtcDateTime that yields the UTC or the local result. Both encoding directions share one
 * validity check, which raises on malformed UTF-8.
 */
#include "libs/foundation/core/ZelXDK.Text.h"

#include <cmath>
#include <ctime>
#include <mutex>

#include "platform/core/Encoding.h"
#include "platform/core/Errors.h"

namespace ZelXDK::Text {

namespace {

constexpr std::int64_t MsPerDay = 86400000;
constexpr std::int64_t UnixEpochDays = 25569;  // 1970-01-01 as a TDateTime

// Rounds toward negative infinity, where C++ division truncates toward zero, so moments before an
// epoch land in the right day or second: FloorDiv(-1, 1000) is -1, not 0.
std::int64_t FloorDiv(std::int64_t a, std::int64_t b) {
    auto q = a / b;
    return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

// mktime re-reads the zone on every call under a C-library lock that the
// thread sanitizer cannot see; one lock of ours keeps the calls visibly ordered.
std::mutex zoneLock;

// Offset of local time from UTC, in seconds, at the UTC instant unixSec.
long OffsetAtUtc(std::int64_t unixSec) {
    std::time_t t = static_cast<std::time_t>(unixSec);
    std::tm tm{};
    std::lock_guard guard(zoneLock);
    localtime_r(&t, &tm);
    return tm.tm_gmtoff;
}

// Offset in force at a local wall-clock time (given as seconds since the epoch
// as if it were UTC). A time skipped by the spring change is read with the
// offset before it; a repeated autumn hour as its first occurrence.
long OffsetAtLocal(std::int64_t localSec) {
    std::time_t asUtc = static_cast<std::time_t>(localSec);
    std::tm fields{};
    gmtime_r(&asUtc, &fields);
    // -1 makes mktime decide from the zone rules whether daylight saving applies; the 0 left by
    // gmtime_r would declare standard time.
    fields.tm_isdst = -1;
    std::tm copy = fields;
    {
        // The scope must end before the fallback below, because OffsetAtUtc locks the same
        // non-recursive mutex and would deadlock.
        std::lock_guard guard(zoneLock);
        if (mktime(&copy) != static_cast<std::time_t>(-1)) return copy.tm_gmtoff;
    }
    return OffsetAtUtc(localSec);
}

[[noreturn]] void Bad(std::string_view text) {
    throw zel::ConvertError("'" + std::string(text) + "' non è una data e ora ISO 8601 valida");
}

}  // namespace

// In a negative TDateTime the fraction still counts forward from midnight, so it is added as a
// magnitude: -1.25 gives -86400000 + 21600000 = -64800000, which is 06:00 on the day before day
// zero.
std::int64_t DateTimeToMs(zel::TDateTime dateTime) {
    double days = std::trunc(dateTime.Val);
    double frac = std::fabs(dateTime.Val - days);
    return static_cast<std::int64_t>(days) * MsPerDay + std::llround(frac * MsPerDay);
}

// Inverse of DateTimeToMs. For -64800000 the floored day is -1 and the rest is 0.25 of a day;
// subtracting it for negative days gives -1.25 again.
zel::TDateTime MsToDateTime(std::int64_t ms) {
    auto days = FloorDiv(ms, MsPerDay);
    double frac = static_cast<double>(ms - days * MsPerDay) / MsPerDay;
    return zel::TDateTime{days >= 0 ? days + frac : days - frac};
}

const TUTF8WithoutBomEncoding& TUTF8WithoutBomEncoding::Instance() {
    static const TUTF8WithoutBomEncoding instance;
    return instance;
}

std::string TUTF8WithoutBomEncoding::GetBytes(std::string_view text) const {
    if (!zel::IsValidUtf8(text)) throw zel::EncodingError("Testo UTF-8 non valido");
    return std::string(text);
}

std::string TUTF8WithoutBomEncoding::GetString(std::string_view bytes) const { return GetBytes(bytes); }

void InvariantFormatSettings(zel::TFormatSettings& settings) { settings = zel::InvariantFormatSettings(); }

TUtcDateTime TUtcDateTime::Create(zel::TDateTime dateTime, bool alreadyUtc) {
    TUtcDateTime r;
    if (alreadyUtc) {
        r._utcTimestamp = dateTime;
    } else {
        auto localMs = DateTimeToMs(dateTime);
        // Whole seconds are enough to look up the offset; the milliseconds survive because the
        // subtraction below works on localMs. Offsets are positive east of Greenwich, so 12:00 at
        // +02:00 becomes 10:00 UTC.
        auto localSec = FloorDiv(localMs, 1000) - UnixEpochDays * 86400;
        r._utcTimestamp = MsToDateTime(localMs - static_cast<std::int64_t>(OffsetAtLocal(localSec)) * 1000);
    }
    return r;
}

TUtcDateTime TUtcDateTime::Now() { return Create(zel::Now(), false); }

zel::TDateTime TUtcDateTime::AsLocal() const {
    // A UTC instant has exactly one offset, so this direction needs no rule for skipped or
    // repeated hours.
    auto utcMs = DateTimeToMs(_utcTimestamp);
    auto utcSec = FloorDiv(utcMs, 1000) - UnixEpochDays * 86400;
    return MsToDateTime(utcMs + static_cast<std::int64_t>(OffsetAtUtc(utcSec)) * 1000);
}

std::string TUtcDateTime::ToIso8601() const { return DateTimeToIso8601(_utcTimestamp, true); }

std::string DateTimeToIso8601(zel::TDateTime dateTime, bool inputIsUtc) {
    int y, mo, d, h, mi, s, ms;
    zel::DecodeDateTime(dateTime, y, mo, d, h, mi, s, ms);
    auto text = zel::Format("%.4d-%.2d-%.2dT%.2d:%.2d:%.2d.%.3d", {y, mo, d, h, mi, s, ms});
    if (inputIsUtc) return text + "Z";
    auto localMs = DateTimeToMs(dateTime);
    long offset = OffsetAtLocal(FloorDiv(localMs, 1000) - UnixEpochDays * 86400);
    // The sign is printed separately, so the parts must be non-negative: an offset of -12600 gives
    // 210 minutes and the text "-03:30".
    long minutes = std::labs(offset) / 60;
    return text + zel::Format("%s%.2d:%.2d", {offset < 0 ? "-" : "+", minutes / 60, minutes % 60});
}

zel::TDateTime Iso8601ToDateTime(std::string_view text, bool returnUtc) {
    std::size_t pos = 0;
    // Reads exactly n digits, checking the length before any access; pos moves only once all of
    // them have proved valid.
    auto digits = [&](std::size_t n) {
        if (pos + n > text.size()) Bad(text);
        int v = 0;
        for (std::size_t i = 0; i < n; ++i) {
            char c = text[pos + i];
            if (c < '0' || c > '9') Bad(text);
            v = v * 10 + (c - '0');
        }
        pos += n;
        return v;
    };
    auto expect = [&](char c) {
        if (pos >= text.size() || text[pos] != c) Bad(text);
        ++pos;
    };
    auto at = [&](char c) { return pos < text.size() && text[pos] == c; };

    int y = digits(4);
    expect('-');
    int mo = digits(2);
    expect('-');
    int d = digits(2);
    int h = 0, mi = 0, s = 0, ms = 0;
    if (at('T') || at(' ')) {
        ++pos;
        h = digits(2);
        expect(':');
        mi = digits(2);
        if (at(':')) {
            ++pos;
            s = digits(2);
            if (at('.') || at(',')) {
                ++pos;
                std::size_t start = pos;
                // Digits weigh 100, 10, 1 and then 0: ".5" gives 500, while ".1239" gives 123, so
                // digits after the third are accepted but dropped without rounding.
                int scale = 100;
                while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9') {
                    ms += (text[pos] - '0') * scale;
                    scale /= 10;
                    ++pos;
                }
                if (pos == start) Bad(text);
            }
        }
    }
    bool hasZone = false;
    long offsetSec = 0;
    if (at('Z') || at('z')) {
        ++pos;
        hasZone = true;
    } else if (at('+') || at('-')) {
        int sign = text[pos] == '-' ? -1 : 1;
        ++pos;
        int oh = digits(2), om = 0;
        // The colon is optional, so "+05:30" and "+0530" both give 19800 seconds, and "+05" leaves
        // the minutes at 0.
        if (at(':')) ++pos;
        if (pos < text.size()) om = digits(2);
        if (oh > 23 || om > 59) Bad(text);
        hasZone = true;
        offsetSec = sign * (oh * 3600L + om * 60L);
    }
    if (pos != text.size()) Bad(text);

    zel::TDateTime wall;
    // TryEncodeDate serves here as the calendar test, refusing impossible days; the value it
    // stores is replaced on the next line, once the time fields are known to be in range.
    if (h > 23 || mi > 59 || s > 59 || !zel::TryEncodeDate(y, mo, d, wall)) Bad(text);
    wall = zel::EncodeDateTime(y, mo, d, h, mi, s, ms);
    // A stated offset is removed directly, so 10:00+02:00 becomes 08:00 UTC; without one, Create
    // applies the offset of the local zone.
    TUtcDateTime utc = hasZone ? TUtcDateTime::Create(MsToDateTime(DateTimeToMs(wall) - offsetSec * 1000), true)
                               : TUtcDateTime::Create(wall, false);
    return returnUtc ? utc.AsUtc() : utc.AsLocal();
}

}  // namespace ZelXDK::Text
