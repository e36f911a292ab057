/*
 * Turns a step's state into the continue button's look: whether it is enabled, whether it uses the
 * last-step style, its title and its arrow.
 */
#include "Zeduv/Onboarding/OnboardingContinueButton.h"

#include "Zeduv/Foundation/LText.h"

namespace zeduv {

OnboardingContinueLook onboardingContinueLook(bool allowed, bool last, const std::optional<QString>& waitingTitle) {
    OnboardingContinueLook look;
    look.enabled = allowed;
    look.comet = last;
    // On the last step the title is always "start", even while held back; a waiting title shows
    // only on earlier steps, and it drops the arrow.
    if (last) {
        look.title = Lq("onboarding.start");
    } else if (!allowed && waitingTitle) {
        look.title = *waitingTitle;
        look.trailingArrow = false;
    } else {
        look.title = Lq("onboarding.continue");
    }
    return look;
}

}  // namespace zeduv
