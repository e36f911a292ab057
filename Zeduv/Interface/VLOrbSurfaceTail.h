#pragma once
// The tail of an orb surface (capsule tooltip, status pill): a 10-point square's corner
// turned by 45°, overlapping the card by 1, in the card's y-down coordinates.
#include <QPainterPath>
#include <QRectF>

#include <utility>

namespace zeduv::VLOrbSurface {

// (fill, stroke); the stroke covers the two slanted sides only.
std::pair<QPainterPath, QPainterPath> tailPaths(const QRectF& cardBounds, bool pointingDown);

}  // namespace zeduv::VLOrbSurface
