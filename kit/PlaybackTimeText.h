#pragma once
// "m:ss" of a number of seconds: truncated to whole seconds, negatives and non-numbers read
// 0:00, minutes uncapped (75:03), and times too large for a clock held at a big finite value.
#include <string>

namespace kit {

std::string playbackTimeText(double seconds);

}  // namespace kit
