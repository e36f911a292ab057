#pragma once
// Chooses a dictation's language: a configured code (not "auto") wins, then a detection at
// or above the confidence floor, then the remembered code.
#include "kit/LanguageChoice.h"

#include <optional>
#include <string>
#include <utility>

namespace kit {

struct LanguageResolver {
    using Detection = std::pair<std::string, float>;  // code, confidence (log probability)

    static constexpr float defaultConfidenceFloor = -0.8f;

    float confidenceFloor = defaultConfidenceFloor;

    explicit LanguageResolver(float floor = defaultConfidenceFloor) : confidenceFloor(floor) {}

    // A confidence that is not a number never qualifies.
    LanguageChoice resolve(const std::string& configured, const std::optional<Detection>& detection,
                           const std::optional<std::string>& remembered) const;
};

}  // namespace kit
