#pragma once
// The constants of the onboarding progress: how many steps, the dot colours per appearance,
// the track colour and how full the bar is at a step.
#include <array>

namespace kit::OnboardingProgress {

constexpr int stepCount = 6;
constexpr std::array<const char*, 6> dotHexDark = {"#ffd257", "#ff5ea8", "#a76cff", "#5ea8ff", "#3fd0d8", "#58d68d"};
constexpr std::array<const char*, 6> dotHexLight = {"#f0b823", "#ff5ea8", "#8b45f0", "#3f8ae0", "#1cb4bd", "#1f9d57"};
constexpr const char* trackHexDark = "#332e5e";
constexpr const char* trackHexLight = "#e5e0f7";

// 0 for a count of 0 or less; else (the index clamped to 0…count−1, plus 1) / count.
double fraction(int index, int count);

}  // namespace kit::OnboardingProgress
