/*
 * Decides whether to reduce motion from an environment switch, then the GNOME animations setting,
 * then the KDE animation duration factor. reduceMotion reads all three sources fresh on each call,
 * answers the switch itself when it is "1" or "0", and otherwise hands the desktop values to
 * decide.
 */
#include "Zeduv/Interface/MotionPreference.h"

#include "Zeduv/Interface/DesktopSettings.h"

#include <cstdlib>

namespace zeduv::MotionPreference {

bool decide(std::optional<std::string> environment, std::optional<bool> gnomeEnableAnimations,
            std::optional<std::string> kdeAnimationDurationFactor) {
    // Any other environment value, such as "yes", falls through to the desktop settings.
    if (environment == "1") return true;
    if (environment == "0") return false;
    if (gnomeEnableAnimations == false) return true;
    if (kdeAnimationDurationFactor) {
        char* end = nullptr;
        const double factor = std::strtod(kdeAnimationDurationFactor->c_str(), &end);
        // The factor counts only if strtod parsed some number: "0" and "0.0" turn it on, while
        // "0.5", an empty string or "abc" leave it off.
        if (end != kdeAnimationDurationFactor->c_str() && factor == 0.0) return true;
    }
    return false;
}

bool reduceMotion() {
    const char* env = std::getenv("ZEDUV_REDUCE_MOTION");
    std::optional<std::string> environment = env ? std::optional<std::string>(env) : std::nullopt;
    if (environment == "1" || environment == "0") return *environment == "1";
    return decide(std::nullopt, DesktopSettings::gsettingsBool("org.gnome.desktop.interface", "enable-animations"),
                  DesktopSettings::kdeValue(DesktopSettings::kdeGlobalsPath(), "KDE", "AnimationDurationFactor"));
}

}  // namespace zeduv::MotionPreference
