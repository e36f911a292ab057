/*
 * Builds fonts from Inter, with DejaVu Sans as the fallback, and turns logical-pixel sizes into
 * points at 0.75, so 16 px gives 12 pt.
 */
#include "Zeduv/Interface/ControlFonts.h"

#include <QStringList>

namespace zeduv::ControlFonts {

QFont system(double size, QFont::Weight weight) {
    QFont font(QStringLiteral("Inter"));
    font.setFamilies(QStringList() << QStringLiteral("Inter") << QStringLiteral("DejaVu Sans"));
    font.setPointSizeF(size * 0.75);
    font.setWeight(weight);
    return font;
}

QFont display(double size, int weight) {
    // A weight of 700 and up gives Bold, 600 to 699 gives DemiBold, and anything lower gives
    // Medium.
    return system(size, weight >= 700 ? QFont::Bold : weight >= 600 ? QFont::DemiBold : QFont::Medium);
}

QFont tabular(const QFont& font) { return font; }

}  // namespace zeduv::ControlFonts
