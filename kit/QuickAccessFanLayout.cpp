/*
 * Lays out two quick-access controls in points. The first is a capsule holding a disk, a divider
 * and a row of round buttons; it is built disk-left and mirrored when the disk sits on the right.
 * The second is a fan of labelled buttons on an arc around a centre. The hover helpers join the
 * icon and the fan across the gap between them, and clampOffset gives the shift that keeps the fan
 * on screen.
 */
#include "kit/QuickAccessFanLayout.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace kit::QuickAccessFanLayout {
namespace {
constexpr double diskMargin = 5;
constexpr double gap = 7;
constexpr double buttonsStart = 58;  // 5 + 38 + 7 + 1 + 7
constexpr double buttonGap = 4;
constexpr double endMargin = 10;
constexpr double diskRadius = capsuleDiskDiameter / 2;

// Reflects a rect across the capsule's width, so its distance from the left edge becomes its
// distance from the right.
ScreenRect mirrored(const ScreenRect& r, double width) { return {width - (r.x + r.width), r.y, r.width, r.height}; }
}  // namespace

double capsuleWidth(int buttonCount) {
    // A negative count is read as zero; three buttons need 3 diameters + 8 + 58 + 10.
    const double n = std::max(buttonCount, 0);
    return capsuleButtonDiameter * n + buttonGap * std::max(n - 1, 0.0) + buttonsStart + endMargin;
}

double diskCenterX(CapsuleOrientation orientation, int buttonCount) {
    const double inset = diskMargin + diskRadius;
    return orientation == CapsuleOrientation::diskRight ? capsuleWidth(buttonCount) - inset : inset;
}

CapsuleFrames capsuleElementFrames(CapsuleOrientation orientation, int buttonCount) {
    CapsuleFrames f;
    for (int i = 0; i < buttonCount; ++i)
        f.buttons.push_back({buttonsStart + (capsuleButtonDiameter + buttonGap) * i, 9, capsuleButtonDiameter,
                             capsuleButtonDiameter});
    f.disk = {diskMargin, diskMargin, capsuleDiskDiameter, capsuleDiskDiameter};
    f.divider = {diskMargin + capsuleDiskDiameter + gap, 13, 1, 22};
    // Everything is laid out disk-left first and then mirrored as a whole, so both orientations
    // share one set of offsets.
    if (orientation == CapsuleOrientation::diskRight) {
        const double w = capsuleWidth(buttonCount);
        f.disk = mirrored(f.disk, w);
        f.divider = mirrored(f.divider, w);
        for (auto& b : f.buttons) b = mirrored(b, w);
    }
    return f;
}

CapsuleOrientation capsuleOrientation(std::optional<CapsuleOrientation> current, ScreenPoint orbCenter,
                                      const ScreenRect& screenFrame, int buttonCount, double margin) {
    const double end = orbCenter.x - (diskMargin + diskRadius) + capsuleWidth(buttonCount);
    // Hysteresis: a mirrored capsule stays mirrored until its disk-left end clears the screen edge
    // by margin, so an orb near the edge does not flip back and forth.
    if (current == CapsuleOrientation::diskRight)
        return end + margin > screenFrame.maxX() ? CapsuleOrientation::diskRight : CapsuleOrientation::diskLeft;
    return end > screenFrame.maxX() ? CapsuleOrientation::diskRight : CapsuleOrientation::diskLeft;
}

ScreenRect hoverBridgeRect(const ScreenRect& icon, const ScreenRect& fan) {
    const double left = std::max(icon.minX(), fan.minX());
    const double right = std::min(icon.maxX(), fan.maxX());
    if (left >= right) return {};
    const ScreenRect* lower = nullptr;
    const ScreenRect* upper = nullptr;
    // Either rect may be the upper one; rects that overlap vertically get no bridge.
    if (fan.minY() >= icon.maxY()) {
        lower = &icon;
        upper = &fan;
    } else if (icon.minY() >= fan.maxY()) {
        lower = &fan;
        upper = &icon;
    } else {
        return {};
    }
    // The bridge spans the shared x range and exactly the vertical gap; rects that touch give
    // none.
    if (lower->maxY() < upper->minY()) return {left, lower->maxY(), right - left, upper->minY() - lower->maxY()};
    return {};
}

bool isPointInHoverZone(ScreenPoint p, const ScreenRect& icon, const ScreenRect& fan) {
    return icon.contains(p) || fan.contains(p) || hoverBridgeRect(icon, fan).contains(p);
}

double buttonWidth(double textWidth) { return std::max(80.0, textWidth + 22 + 24); }

// Example: a widest button of 120 gives 60 + 34 = 94; for widths up to 92 the radius stays at 80.
double arcRadius(double maxButtonWidth) { return std::max(80.0, maxButtonWidth / 2 + 22 + 12); }

FanDirection fanDirection(ScreenPoint c, const ScreenRect& s, double r) {
    // The fan opens down when an upward arc, at c.y + r plus 60, would pass the frame's maxY.
    return s.maxY() - r - 60 < c.y ? FanDirection::down : FanDirection::up;
}

std::vector<ScreenRect> buttonFrames(ScreenPoint c, const std::vector<double>& widths, double r, FanDirection direction) {
    std::vector<ScreenRect> frames;
    const double half = buttonHeight / 2;
    // A single button sits straight above or below the centre at distance r; the arc step below
    // would divide by zero for it.
    if (widths.size() == 1) {
        const double y = direction == FanDirection::up ? c.y + r - half : c.y - r - half;
        frames.push_back({c.x - widths[0] / 2, y, widths[0], buttonHeight});
        return frames;
    }
    if (widths.empty()) return frames;
    const double pi = std::numbers::pi;
    // The arc spans 120°: up runs from 150° to 30°, left to right, and down from −30° to −150°,
    // right to left. With three buttons the step is 60°.
    const double start = direction == FanDirection::up ? 5 * pi / 6 : -pi / 6;
    const double step = (2 * pi / 3) / static_cast<double>(widths.size() - 1);
    for (std::size_t i = 0; i < widths.size(); ++i) {
        const double theta = start - static_cast<double>(i) * step;
        frames.push_back({c.x + r * std::cos(theta) - widths[i] / 2, c.y + r * std::sin(theta) - half, widths[i], buttonHeight});
    }
    return frames;
}

// Shifts the padded bounding box of the frames inside b on each axis; when the box is larger than
// b, the low edge wins.
ScreenPoint clampOffset(const std::vector<ScreenRect>& frames, const ScreenRect& b, double p) {
    if (frames.empty()) return {};
    double minX = frames[0].minX(), minY = frames[0].minY(), maxX = frames[0].maxX(), maxY = frames[0].maxY();
    for (const auto& f : frames) {
        minX = std::min(minX, f.minX());
        minY = std::min(minY, f.minY());
        maxX = std::max(maxX, f.maxX());
        maxY = std::max(maxY, f.maxY());
    }
    minX -= p;
    minY -= p;
    maxX += p;
    maxY += p;
    auto shift = [](double lo, double hi, double bLo, double bHi) {
        if (lo < bLo) return bLo - lo;
        if (hi > bHi) return bHi - hi;
        return 0.0;
    };
    return {shift(minX, maxX, b.minX(), b.maxX()), shift(minY, maxY, b.minY(), b.maxY())};
}

}  // namespace kit::QuickAccessFanLayout
