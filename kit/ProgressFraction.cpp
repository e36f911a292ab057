#include "kit/ProgressFraction.h"

#include <cmath>

namespace kit {

std::optional<double> clampedProgress(double value) {
    if (!std::isfinite(value)) return std::nullopt;
    if (value <= 0) return 0.0;
    if (value > 1) return 1.0;
    return value;
}

bool completesProgress(double previous, double next) { return next >= 1 && previous < 1; }

SweepPath sweepPath(double width) {
    const double half = indeterminateWidthFactor / 2 * width;
    // From where the segment's right edge sits just past the left end to where its left edge
    // sits at the right end.
    return {indeterminateWidthFactor * width, half - 0.4 * width, half + width};
}

}  // namespace kit
