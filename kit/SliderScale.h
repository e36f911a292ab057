#pragma once
// The value rules of the kit's slider: clamping, snapping to stops, the arrow-key step, the
// fill fraction and where the stop dots go on the track. Pure; any thread.
#include <optional>
#include <vector>

namespace kit {

struct SliderScale {
    double minValue = 0;
    double maxValue = 1;
    // Number of allowed values, both ends included; absent or below 2 means continuous.
    std::optional<int> stops;

    // x limited to minValue...maxValue, then moved to the nearest stop (halves away from
    // zero). A value that is not finite becomes minValue; a range without a positive step
    // (maxValue = minValue) is not snapped.
    double clampAndSnap(double x) const;
    // (value − min) / (max − min), or 0 when the range is empty.
    double fraction(double value) const;
    // One arrow key: a twentieth of the range when continuous, else one stop.
    double arrowStep() const;
    // The value under a point at `t` (0...1) along the track, clamped and snapped.
    double valueAt(double t) const;
};

// One stop dot on the track.
struct StopDot {
    double centerX = 0;
    bool onFill = false;  // on the filled part of the track (drawn in the darkest tone)
};

// The dots of the inner stops (the ends get none), skipping any closer than half the thumb
// (9) to the thumb centre.
std::vector<StopDot> stopDots(const SliderScale& scale, double value, double trackX, double trackWidth);

// Where a pointer at x falls along a track, limited to 0...1 (0 on a track without width).
double trackFraction(double x, double trackX, double trackWidth);

}  // namespace kit
