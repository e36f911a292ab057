#pragma once
// The soft glow under the filled buttons (primary, upgrade, comet): its blur and strength at
// rest and under the pointer, and how far it reaches beyond the button. The button's parent
// paints it, so a parent that holds such a button leaves it that much room on every side, or
// the glow is cut off at the parent's edge.
#include <QPointF>

namespace zeduv::ButtonGlow {

struct Look {
    double radius;
    double opacity;
};

inline constexpr Look resting{7, 0.35};
inline constexpr Look hovered{9, 0.5};
inline constexpr QPointF offset{0, 3};

// The farthest the glow reaches beyond the button's bounds (hovered), in logical pixels.
int reach();

}  // namespace zeduv::ButtonGlow
