#pragma once
// The decorative waveform of a history card's player: bar heights from a small generator
// seeded with the entry's id (one entry always shows the same bars), the bars' reveal, the
// played colour and the seeking rules. Widths and heights in points.
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace kit::WaveformBars {

inline constexpr std::uint64_t defaultSeed = 0x9E3779B97F4A7C15ull;
inline constexpr double barWidth = 2;
inline constexpr double seekStepSeconds = 5;

// x = x · 6364136223846793005 + 1442695040888963407 (mod 2^64) per bar, r = (x >> 33) mod
// 1000, height = r / 1000 · 0.7 + 0.3.
std::vector<double> generateHeights(int barCount, std::uint64_t seed = defaultSeed);
// The first 8 bytes of a UUID ("E621E1F8-C36C-495A-…") as a big-endian number; the default
// seed when they are all zero or the text is not a UUID.
std::uint64_t seed(std::string_view uuid);

// From the left edge of one bar to the next: the first bar starts at 0, the last ends at W.
double pitch(double width, int barCount);
// clamp(2 · (reveal − 0.5 · i / n), 0, 1).
double alpha(double reveal, int index, int barCount);
// (0.35 + 0.65 · alpha) · height · viewHeight.
double barHeight(double alpha, double relativeHeight, double viewHeight);
bool isPlayed(double progress, int index, int barCount);

// The arrow keys: progress ± 5 s of the total, clamped to 0 … 1; nullopt (the key is
// consumed with no effect) when the total is not positive or not finite.
std::optional<double> arrowSeek(double progress, double totalDuration, bool forward);
// A click at x: x / width when 0 ≤ x < width; nullopt otherwise.
std::optional<double> clickSeek(double x, double width);

}  // namespace kit::WaveformBars
