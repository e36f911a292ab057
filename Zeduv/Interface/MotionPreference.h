#pragma once
// Reduce Motion: ZEDUV_REDUCE_MOTION=1|0 (a developer switch) wins; else GNOME's
// org.gnome.desktop.interface enable-animations = false, or KDE's AnimationDurationFactor = 0
// in kdeglobals, turns it on.
#include <optional>
#include <string>

namespace zeduv::MotionPreference {

// Read from the environment and the desktop at each call.
bool reduceMotion();

// The decision from its three sources (absent when the source says nothing).
bool decide(std::optional<std::string> environment, std::optional<bool> gnomeEnableAnimations,
            std::optional<std::string> kdeAnimationDurationFactor);

}  // namespace zeduv::MotionPreference
