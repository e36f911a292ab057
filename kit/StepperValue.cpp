/*
 * Implements the stepper's number rules. clamp bounds a value. stepped moves a value by one
 * increment and snaps the result to the increment grid. parseStepperText and defaultStepperFormat
 * convert between text and numbers through charconv, which ignores the process locale.
 */
#include "kit/StepperValue.h"

#include <charconv>
#include <cmath>

namespace kit {

double StepperLimits::clamp(double x) const {
    if (x <= minValue) x = minValue;
    if (maxValue < x) x = maxValue;
    return x;
}

std::optional<double> StepperLimits::stepped(double value, bool up) const {
    if (!std::isfinite(increment) || !(increment > 0) || !std::isfinite(value)) return std::nullopt;
    const double next = up ? value + increment : value - increment;
    // The grid is the multiples of increment counted from zero, not from minValue; 0.25 stepped up
    // by 0.1 gives 0.35 / 0.1 = 3.5, which rounds to 4 and so to 0.4.
    return increment * std::round(next / increment);
}

std::optional<double> parseStepperText(const std::string& text) {
    std::size_t begin = 0;
    std::size_t end = text.size();
    while (begin < end && (text[begin] == ' ' || text[begin] == '\t')) ++begin;
    while (end > begin && (text[end - 1] == ' ' || text[end - 1] == '\t')) --end;
    if (begin == end) return std::nullopt;
    // Decimal digits, one optional point, an optional sign and exponent: nothing else.
    std::size_t at = begin;
    // Only one leading plus is skipped; a second sign reaches from_chars, which rejects it.
    if (text[at] == '+') ++at;  // from_chars takes no plus sign
    if (at == end) return std::nullopt;
    for (std::size_t i = at; i < end; ++i) {
        const char c = text[i];
        // Letters other than e are refused here, so "nan", "inf" and "0x1" never reach from_chars;
        // characters out of order, such as "1-2", are caught by the end check below.
        const bool allowed = (c >= '0' && c <= '9') || c == '.' || c == '-' || c == '+' || c == 'e' || c == 'E';
        if (!allowed) return std::nullopt;
    }
    double value = 0;
    const auto [stop, ec] = std::from_chars(text.data() + at, text.data() + end, value, std::chars_format::general);
    // stop must reach the trimmed end: "1e" parses only "1" and is rejected; "1e999" fails as out
    // of range.
    if (ec != std::errc() || stop != text.data() + end || !std::isfinite(value)) return std::nullopt;
    return value;
}

std::string defaultStepperFormat(double value) {
    // Negative zero also compares equal to 0, so "-0" is never shown.
    if (value == 0) return "0";
    // "%g" with its default precision of 6, written with "." whatever the process locale.
    char buffer[64];
    // Six significant digits turn 0.30000000000000004 into "0.3".
    const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, 6);
    if (ec != std::errc()) return "0";
    return std::string(buffer, end);
}

}  // namespace kit
