/*
 * Computes the ScrollAxis and swipe-sharing results, clamping every new offset to 0…maxOffset so
 * raw gesture deltas can be passed straight in.
 */
#include "kit/NestedScroll.h"

#include <algorithm>
#include <cmath>

namespace kit {

double ScrollAxis::maxOffset() const { return std::max(0.0, contentLength - viewportLength); }

double ScrollAxis::room(bool towardStart) const {
    const double distanceToStart = offset;
    const double r = towardStart ? distanceToStart : maxOffset() - distanceToStart;
    return std::max(0.0, r);
}

double ScrollAxis::scrolled(double amount, bool towardStart) const {
    const double next = towardStart ? offset - amount : offset + amount;
    return std::clamp(next, 0.0, maxOffset());
}

double ScrollAxis::scrolledSideways(double delta) const {
    const double limit = maxOffset();
    // Content that overflows by half a point or less never scrolls sideways.
    if (!(limit > 0.5)) return offset;
    return std::clamp(offset - delta, 0.0, limit);
}

SwipeSplit splitSwipe(double dx, double dy, double innerRoom) {
    SwipeSplit split;
    split.towardStart = dy > 0;
    split.inner = std::min(std::max(innerRoom, 0.0), std::abs(dy));
    // Example: dy = 30 with innerRoom 10 gives inner 10 and outer 20; adding dx = 40 makes the
    // swipe mostly sideways, so outer becomes 0.
    split.outer = std::abs(dx) < std::abs(dy) ? std::abs(dy) - split.inner : 0;
    return split;
}

}  // namespace kit
