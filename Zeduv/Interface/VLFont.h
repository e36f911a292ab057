#pragma once
// The display font (Bricolage Grotesque, four weights in the resource bundle), the text font
// (Inter, DejaVu Sans as its fall-back) and tabular digits. Sizes are logical pixels
// (one design point), halves kept.
#include <QFont>

namespace zeduv::VLFont {

// Registers the bundled faces (display weights 500-800 and the tabular faces) once per
// process; later calls return at once. Needs a QGuiApplication.
void registerFonts();
// Set by registerFonts: the weight-800 face exists after registration.
bool displayFontAvailable();

// The display face of `weight` (500, 600, 700, 800) at `size` pixels; the system font of the
// size with the matching weight when that face is missing (medium for any other weight).
QFont display(double size, int weight);
// The text font: Inter, DejaVu Sans where a glyph is missing.
QFont system(double size, QFont::Weight weight = QFont::Normal);
// The same face and size with equal-width digits (its "… Tabular" family), or `font` itself
// when that family is not installed.
QFont tabular(const QFont& font);

// The size in logical pixels a kit font was made with.
double pixelSize(const QFont& font);

// Tests: forget the registration and remove the faces this process added.
void resetForTesting();

}  // namespace zeduv::VLFont
