#pragma once
// Fixed-point money and quantities: a signed 64-bit integer scaled by 10,000.
#include <compare>
#include <cstdint>
#include <string>
#include <string_view>

namespace zel {

class Currency {
public:
    static constexpr std::int64_t Scale = 10000;

    constexpr Currency() = default;
    // Exact construction from the scaled integer (1.2345 is FromRaw(12345)).
    static constexpr Currency FromRaw(std::int64_t raw) { Currency c; c.raw_ = raw; return c; }
    constexpr std::int64_t Raw() const { return raw_; }

    friend constexpr auto operator<=>(Currency, Currency) = default;

    // The rest of the interface (arithmetic, rounding, text and double conversions) lives here too.
private:
    std::int64_t raw_ = 0;
};

}  // namespace zel
