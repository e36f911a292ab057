#pragma once
// Runs language detection on a growing recording as its schedule asks. A record only:
// nothing in the application creates or drives it yet.
#include "kit/DetectionSchedule.h"

#include <functional>
#include <future>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace zeduv {

class LanguageDetectionDriver {
public:
    using Detection = std::pair<std::string, float>;  // code, confidence
    // May run on any thread.
    using Detect = std::function<std::future<std::optional<Detection>>(std::vector<float> samples)>;

    LanguageDetectionDriver(Detect detect, kit::DetectionSchedule schedule, double sampleRate)
        : detect(std::move(detect)), schedule(schedule), sampleRate(sampleRate) {}

    const Detect detect;
    const kit::DetectionSchedule schedule;
    const double sampleRate;

    std::optional<Detection> latest;
    std::optional<double> lastRunAtSeconds;
    std::optional<std::future<std::optional<Detection>>> inFlight;
    int runEpoch = 0;
};

}  // namespace zeduv
