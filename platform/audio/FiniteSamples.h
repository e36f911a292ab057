#pragma once
// Audio as it enters the application: a sample that is not a finite number (NaN, an
// infinity) from a device, a driver or a damaged file becomes silence. Left in, one such
// sample spreads through the resampler's filter and the detector's windows and turns a
// whole dictation into "no voice".
#include <cstddef>

namespace platform::audio {

// Replaces every non-finite sample with 0; returns how many were replaced.
std::size_t replaceNonFinite(float* samples, std::size_t count);
// Whether any of the samples is not finite.
bool hasNonFinite(const float* samples, std::size_t count);

}  // namespace platform::audio
