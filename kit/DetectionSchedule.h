#pragma once
// When language detection runs during a recording: first after `firstAtSeconds` of audio,
// then each time the recording has grown by `growthFactor` since the last run.
#include <optional>

namespace kit {

struct DetectionSchedule {
    double firstAtSeconds = 0;
    double growthFactor = 1;

    DetectionSchedule(double firstAt, double growth) : firstAtSeconds(firstAt), growthFactor(growth) {}

    bool shouldDetect(double recordedSeconds, std::optional<double> lastRunAtSeconds) const {
        if (!lastRunAtSeconds) return recordedSeconds >= firstAtSeconds;
        return recordedSeconds >= *lastRunAtSeconds * growthFactor;
    }
};

}  // namespace kit
