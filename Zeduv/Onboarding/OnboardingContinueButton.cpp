#include "Zeduv/Onboarding/OnboardingContinueButton.h"

#include "Zeduv/Foundation/L.h"

namespace zeduv {

OnboardingContinueLook onboardingContinueLook(bool allowed, bool last, const std::optional<QString>& waitingTitle) {
    OnboardingContinueLook look;
    look.enabled = allowed;
    look.comet = last;
    if (last) {
        look.title = QString::fromStdString(L("onboarding.start"));
    } else if (!allowed && waitingTitle) {
        look.title = *waitingTitle;
        look.trailingArrow = false;
    } else {
        look.title = QString::fromStdString(L("onboarding.continue"));
    }
    return look;
}

}  // namespace zeduv
