/*
 * Picks one of two fixed colour triples by appearance and writes them as evenly spaced stops into
 * a gradient the caller owns.
 */
#include "Zeduv/Interface/VLGradient.h"

#include "Zeduv/Interface/HexColor.h"

#include <QCoreApplication>

namespace zeduv::VLGradient {

std::array<QColor, 3> cometColors(std::optional<Appearance> appearance) {
    // Without an explicit appearance, the application's appearance is read only when an
    // application object exists; otherwise dark is used.
    const Appearance a = appearance ? *appearance : (QCoreApplication::instance() ? Appearance::application() : Appearance::dark());
    if (a.isDark()) return {hexColor("#ffd257"), hexColor("#ff5ea8"), hexColor("#a76cff")};
    return {hexColor("#eda617"), hexColor("#f03d8b"), hexColor("#8a4fe8")};
}

void applyComet(QGradient& gradient, std::optional<Appearance> appearance) {
    const auto colors = cometColors(appearance);
    gradient.setStops({{0.0, colors[0]}, {0.5, colors[1]}, {1.0, colors[2]}});
}

}  // namespace zeduv::VLGradient
