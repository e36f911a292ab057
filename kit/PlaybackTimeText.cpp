#include "kit/PlaybackTimeText.h"

#include <cinttypes>
#include <cmath>
#include <cstdint>
#include <cstdio>

namespace kit {

std::string playbackTimeText(double seconds) {
    // 2^53: every whole number below it is exact, and it fits in 64 bits.
    constexpr double largest = 9007199254740992.0;
    if (!std::isfinite(seconds) || seconds < 0) seconds = 0;
    if (seconds > largest) seconds = largest;
    const auto whole = static_cast<std::int64_t>(std::trunc(seconds));
    char text[48];
    std::snprintf(text, sizeof text, "%" PRId64 ":%02d", whole / 60, static_cast<int>(whole % 60));
    return text;
}

}  // namespace kit
