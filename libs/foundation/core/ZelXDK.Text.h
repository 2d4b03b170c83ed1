#pragma once
// Text and time independent of the machine's regional settings: the shared
// UTF-8 encoding without byte order mark, locale-independent formatting, the
// UTC timestamp and its ISO 8601 texts.
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

#include "platform/core/DateTime.h"
#include "platform/core/Format.h"

namespace ZelXDK::Text {

// UTF-8 with an empty preamble: writers that use it never emit a BOM. Text
// inside the system is UTF-8 already, so encoding checks and passes it on.
class TUTF8WithoutBomEncoding {
public:
    static const TUTF8WithoutBomEncoding& Instance();
    std::string GetPreamble() const { return {}; }
    // Invalid UTF-8 raises zel::EncodingError.
    std::string GetBytes(std::string_view text) const;
    std::string GetString(std::string_view bytes) const;
    std::string_view WebName() const { return "utf-8"; }
};

// The platform's Format with the invariant settings ('.' decimal separator).
inline std::string FormatInvariant(std::string_view format, std::initializer_list<zel::FormatArg> args) {
    return zel::Format(format, args, zel::InvariantFormatSettings());
}
void InvariantFormatSettings(zel::TFormatSettings& settings);

// An instant in UTC (a TDateTime expressed in UTC, millisecond resolution).
class TUtcDateTime {
public:
    TUtcDateTime() = default;
    // alreadyUtc false: dateTime is local time; the zone's offset at that
    // moment (daylight saving included) is subtracted.
    static TUtcDateTime Create(zel::TDateTime dateTime, bool alreadyUtc);
    // Now from the process clock (local time, replaceable in tests).
    static TUtcDateTime Now();
    // From local time, as the plain date-time conversion does.
    explicit TUtcDateTime(zel::TDateTime local) : TUtcDateTime(Create(local, false)) {}

    zel::TDateTime AsUtc() const noexcept { return _utcTimestamp; }
    zel::TDateTime AsLocal() const;
    explicit operator zel::TDateTime() const { return AsLocal(); }
    // "2024-05-01T10:00:00.000Z"
    std::string ToIso8601() const;

    friend bool operator==(const TUtcDateTime& a, const TUtcDateTime& b) { return a._utcTimestamp == b._utcTimestamp; }

private:
    zel::TDateTime _utcTimestamp;
};

// ISO 8601 with milliseconds: UTC input ends in "Z", local input carries the
// local offset ("+02:00").
std::string DateTimeToIso8601(zel::TDateTime dateTime, bool inputIsUtc);
// Accepts "yyyy-mm-dd" with optional "Thh:nn[:ss[.fff]]" and "Z" or an offset
// ("+hh:mm", "+hhmm", "+hh"); no designator means local time. Returns the
// moment in UTC or local time. Bad text raises zel::ConvertError.
zel::TDateTime Iso8601ToDateTime(std::string_view text, bool returnUtc);

// Milliseconds since 1899-12-30 00:00 and back, exact to the millisecond.
std::int64_t DateTimeToMs(zel::TDateTime dateTime);
zel::TDateTime MsToDateTime(std::int64_t ms);

}  // namespace ZelXDK::Text
