#pragma once
// The tail of an orb surface (capsule tooltip, status pill): a 10-point square's corner
// turned by 45°, overlapping the card by 1, in the card's y-down coordinates.
#include <QPainterPath>
#include <QRectF>

#include <utility>

namespace zeduv::VLOrbSurface {

// 10√2 × 5√2: the square's corner.
constexpr double tailWidth = 14.142135623730951;
constexpr double tailHeight = 7.0710678118654755;

// (fill, stroke); the stroke covers the two slanted sides only. The tail stands at the card's
// horizontal middle, or at `tailX` (its tip's x) where the card was moved aside.
std::pair<QPainterPath, QPainterPath> tailPaths(const QRectF& cardBounds, bool pointingDown);
std::pair<QPainterPath, QPainterPath> tailPaths(const QRectF& cardBounds, bool pointingDown, double tailX);

}  // namespace zeduv::VLOrbSurface
