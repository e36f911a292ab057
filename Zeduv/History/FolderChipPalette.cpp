#include "Zeduv/History/FolderChipPalette.h"

#include "Zeduv/Interface/HexColor.h"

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
        borderColor = hexColor("#a76cff");
        textColor = hexColor("#1b0d33");
        swatchColor = QColor::fromRgbF(0.55f, 0.55f, 0.55f);
        return;
    }
    const float f = float(h / 360.0);
    backgroundColor = QColor::fromHsvF(f, 0.62f, 0.55f);
    borderColor = QColor::fromHsvF(f, 0.55f, 0.95f);
    textColor = QColor::fromHsvF(f, 0.22f, 0.98f);
    swatchColor = QColor::fromHsvF(f, 0.55f, 0.85f);
}

}  // namespace zeduv
