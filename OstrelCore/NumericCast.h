#pragma once
// Float-to-integer conversions that refuse what the target cannot hold (NaN, infinities,
// values out of range) instead of invoking undefined behaviour.
#include <cmath>
#include <concepts>
#include <limits>
#include <optional>

namespace ostrelcore {

// Truncates toward zero; nothing when the result does not fit.
template <std::integral Int, std::floating_point F>
std::optional<Int> checkedTruncate(F value) {
    if (!std::isfinite(value)) return std::nullopt;
    long double t = std::trunc(static_cast<long double>(value));
    // The upper bound max + 1 is a power of two and so exact in long double.
    constexpr long double upper = static_cast<long double>(std::numeric_limits<Int>::max()) + 1.0L;
    constexpr long double lower = static_cast<long double>(std::numeric_limits<Int>::min());
    if (t < lower || t >= upper) return std::nullopt;
    return static_cast<Int>(t);
}

// Rounds to the nearest integer with halves away from zero; nothing when it does not fit.
template <std::integral Int, std::floating_point F>
std::optional<Int> checkedRound(F value) {
    if (!std::isfinite(value)) return std::nullopt;
    return checkedTruncate<Int>(std::round(static_cast<long double>(value)));
}

}  // namespace ostrelcore
