/*
 * Formats a double with a fixed number of decimals through std::to_chars, which ignores the
 * locale. NaN and infinities are spelled out, and the text is left-padded with spaces to the
 * width.
 */
#include "OstrelCore/NumberFormat.h"

#include <charconv>
#include <cmath>

namespace ostrelcore {

std::string formatFixed(double value, int precision, int width) {
    std::string text;
    if (std::isnan(value)) {
        text = "nan";
    } else if (std::isinf(value)) {
        text = value > 0 ? "inf" : "-inf";
    } else {
        char buffer[400];
        auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, precision);
        text.assign(buffer, result.ptr);
    }
    // A width at or below the text length adds nothing; formatFixed(3.14159, 2, 6) gives "  3.14",
    // with two spaces before the four characters.
    if (static_cast<int>(text.size()) < width) text.insert(0, static_cast<std::size_t>(width) - text.size(), ' ');
    return text;
}

}  // namespace ostrelcore
