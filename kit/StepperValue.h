#pragma once
// The number rules of the kit's stepper pill: stepping on the increment grid, clamping,
// reading typed text and the default display format. Pure; any thread.
#include <optional>
#include <string>

namespace kit {

struct StepperLimits {
    double minValue = 0;
    double maxValue = 2;
    double increment = 0.1;

    // x limited to minValue...maxValue (a value at or below the minimum becomes it).
    double clamp(double x) const;
    // The next grid value up or down from `value` (halves away from zero), unclamped; none
    // without a positive, finite increment.
    std::optional<double> stepped(double value, bool up) const;
};

// Typed text read as a finite decimal number in the C locale ("." as the separator), after
// trimming spaces and tabs at both ends; none for anything else ("1,5", "", "nan", "inf",
// hexadecimal, trailing characters).
std::optional<double> parseStepperText(const std::string& text);

// "0" for zero, otherwise the shortest "%g" form ("0.3", "2", "1.5").
std::string defaultStepperFormat(double value);

}  // namespace kit
