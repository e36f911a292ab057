#pragma once
// Keeping windows on the screens: the nearest valid origin for a restored window and the
// clamping of an origin into a rectangle. Points with the origin at the bottom left of the
// primary screen and y growing upward; a rectangle contains a point when min <= p < max.
#include <optional>
#include <vector>

namespace kit {

struct ScreenPoint {
    double x = 0;
    double y = 0;
    friend bool operator==(const ScreenPoint&, const ScreenPoint&) = default;
};

struct ScreenSize {
    double width = 0;
    double height = 0;
    friend bool operator==(const ScreenSize&, const ScreenSize&) = default;
};

struct ScreenRect {
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;

    double minX() const { return x; }
    double minY() const { return y; }
    double maxX() const { return x + width; }
    double maxY() const { return y + height; }
    double midX() const { return x + width / 2; }
    double midY() const { return y + height / 2; }
    ScreenPoint origin() const { return {x, y}; }
    ScreenPoint center() const { return {midX(), midY()}; }
    ScreenSize size() const { return {width, height}; }
    bool isEmpty() const { return !(width > 0) || !(height > 0); }
    bool contains(ScreenPoint p) const { return !isEmpty() && p.x >= minX() && p.x < maxX() && p.y >= minY() && p.y < maxY(); }
    friend bool operator==(const ScreenRect&, const ScreenRect&) = default;
};

namespace ScreenGeometry {

// None when some screen holds the window's centre (it may stay) or there is no screen;
// otherwise the origin nearest to the window's that puts it wholly inside the screen nearest
// to its centre (the earlier screen on a tie; the bottom-left edge wins for a larger window).
std::optional<ScreenPoint> nearestValidOrigin(const ScreenRect& windowFrame, const std::vector<ScreenRect>& screens);

// The origin moved into `within`; unchanged when the size does not fit.
ScreenPoint clamped(ScreenPoint origin, ScreenSize size, const ScreenRect& within);

}  // namespace ScreenGeometry

}  // namespace kit
