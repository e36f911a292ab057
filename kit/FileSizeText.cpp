#include "kit/FileSizeText.h"

#include <array>
#include <cmath>
#include <cstdio>

namespace kit {

namespace {

struct Unit {
    const char* symbol;
    int decimals;
};

// The value rounded to the unit's decimals, trailing zeros dropped.
std::string number(double value, int decimals) {
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    std::string s = text;
    if (s.find('.') != std::string::npos) {
        while (!s.empty() && s.back() == '0') s.pop_back();
        if (!s.empty() && s.back() == '.') s.pop_back();
    }
    return s;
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
    // This snprintf is locale-dependent only for the separator; C++ programs start in the
    // "C" locale, but Qt switches LC_NUMERIC, so the separator is fixed below.
    std::string text = number(value, units[at].decimals);
    for (auto& c : text) {
        if (c == ',') c = '.';
    }
    return text + " " + units[at].symbol;
}

}  // namespace kit
