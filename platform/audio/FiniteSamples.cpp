/*
 * Scans a float buffer in place: replaceNonFinite zeroes each NaN or infinity and counts them,
 * while hasNonFinite only reports, stopping at the first one.
 */
#include "platform/audio/FiniteSamples.h"

#include <cmath>

namespace platform::audio {

std::size_t replaceNonFinite(float* samples, std::size_t count) {
    std::size_t replaced = 0;
    for (std::size_t i = 0; i < count; ++i) {
        if (!std::isfinite(samples[i])) {
            samples[i] = 0.0f;
            ++replaced;
        }
    }
    return replaced;
}

bool hasNonFinite(const float* samples, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i)
        if (!std::isfinite(samples[i])) return true;
    return false;
}

}  // namespace platform::audio
