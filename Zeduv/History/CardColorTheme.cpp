/*
 * Turns a folder hue into a card's wash, border and accent colours. A hue the palette normalises
 * to a negative value gives translucent greys; any other hue becomes an HSV hue fraction, so 90
 * degrees gives 0.25.
 */
#include "Zeduv/History/CardColorTheme.h"

#include "Zeduv/History/FolderChipPalette.h"

namespace zeduv {

namespace {
QColor grey(float white, float alpha) { return QColor::fromRgbF(white, white, white, alpha); }
}  // namespace

CardColorTheme::CardColorTheme(double hue) {
    const double h = FolderChipPalette::normalizedHue(hue);
    if (h < 0) {
        backgroundColor = grey(0.7f, 0.1f);
        borderColor = grey(0.7f, 0.22f);
        accentColor = grey(0.85f, 1.0f);
        return;
    }
    const float f = float(h / 360.0);
    backgroundColor = QColor::fromHsvF(f, 0.7f, 0.96f, 0.16f);
    borderColor = QColor::fromHsvF(f, 0.7f, 0.96f, 0.32f);
    accentColor = QColor::fromHsvF(f, 0.5f, 0.98f, 1.0f);
}

}  // namespace zeduv
