#pragma once
// Exact scaled-integer arithmetic for NUMERIC/DECIMAL and Currency.
#include <cstdint>
#include <optional>
#include <string>

namespace zel::db::internal {

constexpr std::int64_t kPow10[] = {1LL,
                                   10LL,
                                   100LL,
                                   1000LL,
                                   10000LL,
                                   100000LL,
                                   1000000LL,
                                   10000000LL,
                                   100000000LL,
                                   1000000000LL,
                                   10000000000LL,
                                   100000000000LL,
                                   1000000000000LL,
                                   10000000000000LL,
                                   100000000000000LL,
                                   1000000000000000LL,
                                   10000000000000000LL,
                                   100000000000000000LL,
                                   1000000000000000000LL};

// v with `from` decimals expressed with `to` decimals; dropped digits round half
// away from zero (as the engine does). nullopt on overflow.
std::optional<std::int64_t> Rescale(std::int64_t v, int from, int to);
// Exact decimal text of v with `decimals` decimals ("-12.50" for -1250, 2).
std::string ScaledToString(std::int64_t v, int decimals);
// Shortest text that reads back as the same double.
std::string DoubleToString(double v);

}  // namespace zel::db::internal
