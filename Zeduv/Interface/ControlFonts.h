#pragma once
// The fonts the kit's controls draw their text in: the display face for bold titles and the
// system face for the rest. Sizes are logical pixels; halves are kept.
#include <QFont>

namespace zeduv::ControlFonts {

QFont display(double size, int weight);
QFont system(double size, QFont::Weight weight);
// The font with digits of equal width, or the font itself.
QFont tabular(const QFont& font);

}  // namespace zeduv::ControlFonts
