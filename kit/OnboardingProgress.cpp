/*
 * Fills the progress bar: index 2 of 6 gives 0.5, and index 9 clamps to 1.
 */
#include "kit/OnboardingProgress.h"

#include <algorithm>

namespace kit::OnboardingProgress {

double fraction(int index, int count) {
    if (count <= 0) return 0;
    return static_cast<double>(std::clamp(index, 0, count - 1) + 1) / count;
}

}  // namespace kit::OnboardingProgress
