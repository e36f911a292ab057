#pragma once
// The settings of a segment filter, with presets for the local recogniser and the cloud
// service (the cloud reports no usable log-probabilities, so those rules are off).
namespace kit {

struct ConfidenceThresholds {
    bool enabled = true;                 // false turns every test off
    bool avgLogProbRulesEnabled = true;  // whether the two log-probability rules apply
    float noSpeechAbsolute = 0.8f;       // above: dropped outright
    float noSpeechConditional = 0.4f;    // above: dropped when phrase-dominated
    float minAvgLogProb = -1.0f;         // below: dropped (log-probability rules)
    float highConfidenceLogProb = -0.5f; // above: kept without the phrase test (log-probability rules)
    double finalNetCoverage = 0.6;       // coverage from which a text counts as phrase-dominated

    friend bool operator==(const ConfidenceThresholds&, const ConfidenceThresholds&) = default;

    static const ConfidenceThresholds local;
    static const ConfidenceThresholds cloud;
};

inline constexpr ConfidenceThresholds ConfidenceThresholds::local{true, true, 0.8f, 0.4f, -1.0f, -0.5f, 0.6};
inline constexpr ConfidenceThresholds ConfidenceThresholds::cloud{true, false, 0.8f, 0.4f, -1.0f, -0.5f, 0.6};

}  // namespace kit
