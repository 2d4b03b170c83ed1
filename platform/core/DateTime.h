#pragma once
#include <compare>
// TDateTime: days since 1899-12-30 as a double; the fraction is the time of day.
namespace zel {

struct TDateTime {
    double Val = 0.0;
    friend constexpr auto operator<=>(TDateTime, TDateTime) = default;
};

// EncodeDate/DecodeDate/EncodeTime/DecodeTime and the rest live here too.

}  // namespace zel
