#include "kit/FileSizeText.h"

#include <array>
#include <cmath>

namespace kit {

namespace {

struct Unit {
    const char* symbol;
    int decimals;
};

// The value rounded to the unit's decimals, trailing zeros dropped, "." as the separator
// whatever the process locale says.
std::string number(double value, int decimals) {
    const auto scale = static_cast<std::uint64_t>(std::pow(10.0, decimals));
    const auto scaled = static_cast<std::uint64_t>(std::llround(value * static_cast<double>(scale)));
    std::string text = std::to_string(scaled / scale);
    if (decimals <= 0) return text;
    std::string fraction = std::to_string(scaled % scale);
    fraction.insert(0, static_cast<std::size_t>(decimals) - fraction.size(), '0');
    while (!fraction.empty() && fraction.back() == '0') fraction.pop_back();
    if (!fraction.empty()) text += "." + fraction;
    return text;
}

}  // namespace

std::string fileSizeText(std::uint64_t bytes) {
    if (bytes == 0) return "Zero KB";
    if (bytes == 1) return "1 byte";
    if (bytes < 1000) return std::to_string(bytes) + " bytes";
    static constexpr std::array<Unit, 6> units{{{"KB", 0}, {"MB", 1}, {"GB", 2}, {"TB", 2}, {"PB", 2}, {"EB", 2}}};
    double value = static_cast<double>(bytes) / 1000.0;
    std::size_t at = 0;
    while (at + 1 < units.size()) {
        // Move up when the value, as it would be shown, reaches 1000.
        const double scale = std::pow(10.0, units[at].decimals);
        if (std::round(value * scale) / scale < 1000.0) break;
        value /= 1000.0;
        ++at;
    }
    return number(value, units[at].decimals) + " " + units[at].symbol;
}

}  // namespace kit
