#pragma once
// How the design review prints numbers and rectangles in its measurement lines.
#include <string>

namespace zeduv::DesignQANumbers {

// The shortest decimal that reads back as the same double, with at least one fractional
// digit: 140 -> "140.0", 152.5 -> "152.5", 0.1 -> "0.1".
std::string shortest(double value);
// printf's fixed notation with `digits` fractional digits: fixed(1.005, 2) -> "1.00".
std::string fixed(double value, int digits);
// "(x, y, width, height)", "(width, height)" and "(x, y)" with shortest() numbers.
std::string rect(double x, double y, double width, double height);
std::string pair(double a, double b);
// "{{x, y}, {width, height}}" with %g numbers, the usual text form of a rectangle.
std::string rectText(double x, double y, double width, double height);
// "true"/"false" and "YES"/"no".
inline std::string trueFalse(bool v) { return v ? "true" : "false"; }
inline std::string yesNo(bool v) { return v ? "YES" : "no"; }

}  // namespace zeduv::DesignQANumbers
