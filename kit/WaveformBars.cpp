/*
 * Holds the waveform's arithmetic. seed turns an id into generator state, and generateHeights
 * draws one height per bar from it. The remaining functions place, fade and colour the bars and
 * turn keys and clicks into progress.
 */
#include "kit/WaveformBars.h"

#include "platform/core/Uuid.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace kit::WaveformBars {

std::vector<double> generateHeights(int barCount, std::uint64_t seed) {
    std::vector<double> heights;
    // Clamped so that a negative count reserves nothing instead of converting to a huge size; the
    // loop then returns an empty list.
    heights.reserve(static_cast<std::size_t>(std::max(barCount, 0)));
    std::uint64_t x = seed;
    for (int i = 0; i < barCount; ++i) {
        x = x * 6364136223846793005ull + 1442695040888963407ull;
        const std::uint64_t r = (x >> 33) % 1000;
        // r runs from 0 to 999, so heights lie from 0.3 to 0.9993.
        heights.push_back(static_cast<double>(r) / 1000.0 * 0.7 + 0.3);
    }
    return heights;
}

std::uint64_t seed(std::string_view uuid) {
    const auto canonical = platform::core::Uuid::normalized(std::string(uuid));
    if (!canonical) return defaultSeed;
    std::uint64_t value = 0;
    int digits = 0;
    for (char c : *canonical) {
        if (c == '-') continue;
        if (digits == 16) break;
        // Letters are read as upper-case A–F, so this relies on normalized giving upper-case hex.
        // Hyphens are skipped, and only the first 16 digits are kept.
        const int v = (c >= '0' && c <= '9') ? c - '0' : c - 'A' + 10;
        value = (value << 4) | static_cast<std::uint64_t>(v);
        ++digits;
    }
    return value == 0 ? defaultSeed : value;
}

double pitch(double width, int barCount) {
    // Width 100 with 11 bars: (100 − 22) / 10 + 2 = 9.8, so the last bar starts at 98. With one
    // bar the divisor is 1, not 0.
    return (width - barWidth * barCount) / std::max(barCount - 1, 1) + barWidth;
}

double alpha(double reveal, int index, int barCount) {
    if (barCount <= 0) return 0;
    // With 10 bars, bar 0 is full at reveal 0.5, while bar 9 starts at 0.45 and is full at 0.95.
    return std::clamp(2.0 * (reveal - 0.5 * index / barCount), 0.0, 1.0);
}

double barHeight(double alpha, double relativeHeight, double viewHeight) {
    return (0.35 + 0.65 * alpha) * relativeHeight * viewHeight;
}

// Progress 0.25 over 8 bars gives 2, so bars 0 and 1 are played.
bool isPlayed(double progress, int index, int barCount) { return progress * barCount > index; }

std::optional<double> arrowSeek(double progress, double totalDuration, bool forward) {
    // The negated comparison also rejects a NaN total.
    if (!(totalDuration > 0) || !std::isfinite(totalDuration)) return std::nullopt;
    const double step = seekStepSeconds / totalDuration;
    const double target = forward ? progress + step : progress - step;
    if (!std::isfinite(target)) return std::nullopt;
    return std::clamp(target, 0.0, 1.0);
}

std::optional<double> clickSeek(double x, double width) {
    if (!(width > 0) || !(x >= 0) || !(x < width)) return std::nullopt;
    return x / width;
}

}  // namespace kit::WaveformBars
