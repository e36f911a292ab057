#pragma once
// The value rules of the kit's progress bar: clamping a reported fraction, noticing that a
// change completes the bar, and the path of the indeterminate sweep. Pure; any thread.
#include <optional>

namespace kit {

// The fraction limited to 0...1 (at or below 0 gives 0); none for a value that is not finite
// (0/0 from a download of unknown size), which the bar ignores.
std::optional<double> clampedProgress(double value);

// True when going from `previous` to `next` reaches the end (next ≥ 1 > previous).
bool completesProgress(double previous, double next);

// The indeterminate segment: its width and the path of its centre for a bar of `width`.
struct SweepPath {
    double segmentWidth = 0;
    double fromCenterX = 0;
    double toCenterX = 0;
};
inline constexpr double indeterminateWidthFactor = 0.38;
inline constexpr int sweepDurationMs = 1400;
SweepPath sweepPath(double width);

}  // namespace kit
