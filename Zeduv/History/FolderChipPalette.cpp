#include "Zeduv/History/FolderChipPalette.h"

#include "Zeduv/Interface/HexColor.h"

#include <algorithm>
#include <cmath>

namespace zeduv {

double FolderChipPalette::normalizedHue(double hue) {
    if (!std::isfinite(hue) || hue < 0) return -1;
    const double h = std::fmod(hue, 360.0);
    return h < 360.0 ? h : 0.0;
}

FolderChipPalette::FolderChipPalette(double hue) {
    const double h = normalizedHue(hue);
    if (h < 0) {
        backgroundColor = hexColor("#e9e4ff");
        hueColor = backgroundColor;
        borderColor = hexColor("#a76cff");
        textColor = hexColor("#1b0d33");
        swatchColor = QColor::fromRgbF(0.55f, 0.55f, 0.55f);
        return;
    }
    const float f = float(h / 360.0);
    textColor = QColor::fromHsvF(f, 0.22f, 0.98f);
    // Greens, yellows and cyans are bright at this value: there the fill is taken just dark
    // enough for the pale label to read (4.5:1); the other hues keep it as it is.
    float value = 0.55f;
    hueColor = QColor::fromHsvF(f, 0.62f, value);
    backgroundColor = hueColor;
    while (contrastRatio(textColor, backgroundColor) < 4.5 && value > 0.3f) {
        value -= 0.01f;
        backgroundColor = QColor::fromHsvF(f, 0.62f, value);
    }
    borderColor = QColor::fromHsvF(f, 0.55f, 0.95f);
    swatchColor = QColor::fromHsvF(f, 0.55f, 0.85f);
}

double FolderChipPalette::contrastRatio(const QColor& a, const QColor& b) {
    auto luminance = [](const QColor& c) {
        auto channel = [](double v) { return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
        return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
    };
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

}  // namespace zeduv
