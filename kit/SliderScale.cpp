/*
 * Implements the slider's value rules as plain arithmetic on a SliderScale. clampAndSnap limits a
 * value and snaps it to a stop, and valueAt sends every track position through it, so a dragged
 * value always lands on an allowed stop. fraction maps a value back to 0...1 for the fill and the
 * thumb. stopDots reuses fraction to place the inner dots and to mark which ones lie on the fill.
 * trackFraction turns a pointer x into the t that valueAt takes.
 */
#include "kit/SliderScale.h"

#include <algorithm>
#include <cmath>

namespace kit {

namespace {

// Half the thumb's width in points; a dot whose centre is nearer than this to the thumb centre
// would sit under the thumb and is left out.
constexpr double thumbRadius = 9;

bool hasStops(const std::optional<int>& stops) { return stops && *stops >= 2; }

}  // namespace

double SliderScale::clampAndSnap(double x) const {
    if (!std::isfinite(x)) return minValue;
    if (x <= minValue) x = minValue;
    if (maxValue < x) x = maxValue;
    if (hasStops(stops)) {
        // Example: min 0, max 10 and 5 stops give a step of 2.5; x 6.4 gives round(2.56) = 3,
        // which snaps to 7.5.
        const double step = (maxValue - minValue) / (*stops - 1);
        if (std::isfinite(step) && step > 0) x = minValue + step * std::round((x - minValue) / step);
    }
    return x;
}

double SliderScale::fraction(double value) const {
    // The negated test also returns 0 when either bound is NaN, because every comparison with NaN
    // is false.
    if (!(maxValue > minValue)) return 0;
    return (value - minValue) / (maxValue - minValue);
}

double SliderScale::arrowStep() const {
    // A stops value of 1 or less still gives a divisor of at least 1, so one press moves the whole
    // range; 5 stops give a quarter of the range.
    const int n = stops ? std::max(*stops - 1, 1) : 20;
    return (maxValue - minValue) / n;
}

double SliderScale::valueAt(double t) const {
    return clampAndSnap(minValue + std::clamp(t, 0.0, 1.0) * (maxValue - minValue));
}

std::vector<StopDot> stopDots(const SliderScale& scale, double value, double trackX, double trackWidth) {
    std::vector<StopDot> dots;
    if (!scale.stops || *scale.stops < 3) return dots;
    const double f = scale.fraction(value);
    const double thumbX = trackX + trackWidth * f;
    const int last = *scale.stops - 1;
    // Only the inner stops are visited; with 3 stops, last is 2 and the single dot sits at t 0.5.
    for (int i = 1; i < last; ++i) {
        const double t = static_cast<double>(i) / last;
        const double x = trackX + trackWidth * t;
        if (std::abs(x - thumbX) < thumbRadius) continue;
        dots.push_back({x, t <= f});
    }
    return dots;
}

double trackFraction(double x, double trackX, double trackWidth) {
    if (!(trackWidth > 0) || !std::isfinite(x)) return 0;
    return std::clamp((x - trackX) / trackWidth, 0.0, 1.0);
}

}  // namespace kit
