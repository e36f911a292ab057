/*
 * Keeps windows on screen. A window whose centre lies on no screen is moved onto the screen
 * closest to that centre. An origin is clamped into a rectangle only when the size fits.
 */
#include "kit/ScreenGeometry.h"

#include <algorithm>

namespace kit::ScreenGeometry {

std::optional<ScreenPoint> nearestValidOrigin(const ScreenRect& f, const std::vector<ScreenRect>& screens) {
    if (screens.empty()) return std::nullopt;
    const ScreenPoint m = f.center();
    for (const auto& s : screens)
        if (s.contains(m)) return std::nullopt;
    const ScreenRect* best = nullptr;
    double bestDistance = 0;
    for (const auto& s : screens) {
        // Squared distance from the centre to the nearest point of the screen; the max guards
        // against a negative width.
        const double dx = m.x - std::clamp(m.x, s.minX(), std::max(s.minX(), s.maxX()));
        const double dy = m.y - std::clamp(m.y, s.minY(), std::max(s.minY(), s.maxY()));
        const double d = dx * dx + dy * dy;
        if (!best || d < bestDistance) {
            best = &s;
            bestDistance = d;
        }
    }
    // The max is applied last, so a window larger than the screen is aligned to its bottom-left
    // edge.
    return ScreenPoint{std::max(best->minX(), std::min(best->maxX() - f.width, f.x)),
                       std::max(best->minY(), std::min(best->maxY() - f.height, f.y))};
}

ScreenPoint clamped(ScreenPoint o, ScreenSize z, const ScreenRect& r) {
    if (z.width > r.width || z.height > r.height) return o;
    return {std::min(r.maxX() - z.width, std::max(o.x, r.minX())), std::min(r.maxY() - z.height, std::max(o.y, r.minY()))};
}

}  // namespace kit::ScreenGeometry
