#pragma once
// printf-style fixed-point formatting that ignores the process locale (always a point).
#include <string>

namespace ostrelcore {

// Like "%<width>.<precision>f": right-aligned in at least `width` characters.
std::string formatFixed(double value, int precision, int width = 0);

}  // namespace ostrelcore
