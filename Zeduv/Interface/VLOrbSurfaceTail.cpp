#include "Zeduv/Interface/VLOrbSurfaceTail.h"

#include "kit/PopoverTailGeometry.h"

namespace zeduv::VLOrbSurface {

namespace {

// Tail points are y up with the base at y = 0 (up) or the tip at 0 (down): flip into y down
// around the card edge the tail hangs from.
QPainterPath toPath(const kit::TailPath& tail, double originX, double originY) {
    QPainterPath path;
    bool first = true;
    for (const kit::PopoverPoint& p : tail.points) {
        const QPointF q(originX + p.x, originY - p.y);
        if (first) path.moveTo(q);
        else path.lineTo(q);
        first = false;
    }
    if (tail.closed) path.closeSubpath();
    return path;
}

}  // namespace

std::pair<QPainterPath, QPainterPath> tailPaths(const QRectF& card, bool pointingDown) {
    return tailPaths(card, pointingDown, card.center().x());
}

std::pair<QPainterPath, QPainterPath> tailPaths(const QRectF& card, bool pointingDown, double tailX) {
    constexpr double w = tailWidth;
    constexpr double h = tailHeight;
    const auto direction = pointingDown ? kit::PopoverTailDirection::down : kit::PopoverTailDirection::up;
    const kit::TailPaths tail = kit::PopoverTailGeometry::paths({w, h}, direction, 1);
    // Down: the tail hangs under the card, its base 1 inside the card's bottom edge.
    // Up: it stands on the card's top edge, its base 1 inside.
    const double baseY = pointingDown ? card.bottom() + h - 1 : card.top() + 1;
    return {toPath(tail.fill, tailX, baseY), toPath(tail.stroke, tailX, baseY)};
}

}  // namespace zeduv::VLOrbSurface
