/*
 * Moves scaled 64-bit integers between decimal counts and turns them into text by integer and
 * string steps alone, so no binary fraction creeps in.
 */
#include "platform/db/internal/Convert.h"

#include <charconv>
#include <cstdlib>

namespace zel::db::internal {

std::optional<std::int64_t> Rescale(std::int64_t v, int from, int to) {
    if (from < 0 || to < 0 || from > 18 || to > 18) return std::nullopt;
    if (to >= from) {
        std::int64_t r;
        if (__builtin_mul_overflow(v, kPow10[to - from], &r)) return std::nullopt;
        return r;
    }
    const std::int64_t d = kPow10[from - to];
    std::int64_t q = v / d;
    const std::int64_t rem = v % d;
    // Doubling the remainder finds the half without fractions: -12350 from 4 to 2 decimals gives q
    // -123, rem -50, twice 100 >= 100, so -124. The sign comes from v, since q may be 0.
    const std::uint64_t twice = 2 * static_cast<std::uint64_t>(rem < 0 ? -rem : rem);
    if (twice >= static_cast<std::uint64_t>(d)) q += (v < 0 ? -1 : 1);
    return q;
}

std::string ScaledToString(std::int64_t v, int decimals) {
    const bool neg = v < 0;
    // Magnitude as unsigned: INT64_MIN has no positive counterpart.
    std::uint64_t mag = neg ? 0 - static_cast<std::uint64_t>(v) : static_cast<std::uint64_t>(v);
    std::string digits = std::to_string(mag);
    if (decimals > 0) {
        // Pads so that a digit stands before the point: 5 with 2 decimals becomes "005", then
        // "0.05".
        if (digits.size() <= static_cast<size_t>(decimals))
            digits.insert(0, static_cast<size_t>(decimals) + 1 - digits.size(), '0');
        digits.insert(digits.size() - static_cast<size_t>(decimals), 1, '.');
    }
    return neg ? "-" + digits : digits;
}

std::string DoubleToString(double v) {
    char buf[64];
    auto res = std::to_chars(buf, buf + sizeof buf, v);
    return std::string(buf, res.ptr);
}

}  // namespace zel::db::internal
