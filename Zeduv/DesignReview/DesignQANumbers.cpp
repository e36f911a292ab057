/*
 * Turns doubles into the text of measurement lines. Shortest round-trip decimals come from
 * std::to_chars, fixed-digit and %g forms from snprintf, and rectangles and pairs are built from
 * shortest(). Negative zero becomes zero before printing.
 */
#include "Zeduv/DesignReview/DesignQANumbers.h"

#include <charconv>
#include <cmath>
#include <cstdio>

namespace zeduv::DesignQANumbers {

std::string shortest(double value) {
    if (!std::isfinite(value)) return std::isnan(value) ? "nan" : (value > 0 ? "inf" : "-inf");
    if (value == 0) value = 0;  // no "-0.0"
    char buffer[64];
    auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value);
    // If to_chars fails, nothing is kept and the result is just ".0".
    std::string out(buffer, error == std::errc() ? end : buffer);
    // Integral values print with no point, so 140 gets ".0" appended; exponent forms such as 1e+21
    // are left as they are.
    if (out.find_first_of(".e") == std::string::npos) out += ".0";
    return out;
}

std::string fixed(double value, int digits) {
    if (value == 0) value = 0;
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.*f", digits, value);
    return buffer;
}

std::string rect(double x, double y, double width, double height) {
    return "(" + shortest(x) + ", " + shortest(y) + ", " + shortest(width) + ", " + shortest(height) + ")";
}

std::string pair(double a, double b) { return "(" + shortest(a) + ", " + shortest(b) + ")"; }

std::string rectText(double x, double y, double width, double height) {
    char buffer[160];
    std::snprintf(buffer, sizeof buffer, "{{%g, %g}, {%g, %g}}", x, y, width, height);
    return buffer;
}

}  // namespace zeduv::DesignQANumbers
