#pragma once
// How the step host's continue button looks for the current step (no widget needed).
#include <QString>

#include <optional>

namespace zeduv {

struct OnboardingContinueLook {
    bool enabled = true;
    bool comet = false;  // the last step's style; primary elsewhere
    QString title;
    bool trailingArrow = true;
};

// `allowed`: the step's canContinue (true without a step); `last`: the last step;
// `waitingTitle`: what the step has the button say while it holds the user back.
OnboardingContinueLook onboardingContinueLook(bool allowed, bool last, const std::optional<QString>& waitingTitle);

}  // namespace zeduv
