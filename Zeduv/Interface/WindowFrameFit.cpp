/*
 * Fits a top-level window's whole frame, borders included, into one screen's available area.
 * keepOnScreen gets the margins from WindowBorders, grows the client geometry into a frame, picks
 * an area with areaFor and fits the frame with inside. It touches the window only when the fitted
 * frame differs, first resizing it and then moving it.
 */
#include "Zeduv/Interface/WindowFrameFit.h"

#include "Zeduv/Interface/WindowBorders.h"

#include <QGuiApplication>
#include <QMargins>
#include <QScreen>
#include <QWidget>

#include <algorithm>
#include <limits>

namespace zeduv::WindowFrameFit {

namespace {

// Where a span of `length` starting at `start` lies within [low, low + room).
int fitSpan(int start, int length, int low, int room) { return std::clamp(start, low, low + room - length); }

// 64-bit arithmetic keeps the squares of large screen coordinates from overflowing int.
long long squaredDistance(const QPoint& a, const QPoint& b) {
    const long long dx = a.x() - b.x(), dy = a.y() - b.y();
    return dx * dx + dy * dy;
}

}  // namespace

QRect inside(const QRect& frame, const QRect& area) {
    if (area.isEmpty()) return frame;
    // A side shrinks only where it is larger than the area.
    const int width = std::min(frame.width(), area.width());
    const int height = std::min(frame.height(), area.height());
    // fitSpan clamps each start. A frame at x 1800, width 400, in an area at 0, width 1920 gives
    // clamp(1800, 0, 1520) = 1520.
    return {fitSpan(frame.x(), width, area.x(), area.width()), fitSpan(frame.y(), height, area.y(), area.height()), width,
            height};
}

QRect areaFor(const QRect& frame) {
    QScreen* best = nullptr;
    long long bestOverlap = 0;
    for (QScreen* screen : QGuiApplication::screens()) {
        const QRect overlap = screen->availableGeometry() & frame;
        const long long area = overlap.isEmpty() ? 0 : 1LL * overlap.width() * overlap.height();
        // The strict comparison keeps the first screen on ties, and a screen with no overlap is
        // never picked here.
        if (area > bestOverlap) best = screen, bestOverlap = area;
    }
    // The frame touches no screen's available area, so the screen whose centre is nearest wins.
    if (!best) {
        long long nearest = std::numeric_limits<long long>::max();
        for (QScreen* screen : QGuiApplication::screens()) {
            const long long d = squaredDistance(screen->availableGeometry().center(), frame.center());
            if (d < nearest) best = screen, nearest = d;
        }
    }
    // No screens gave a choice; with no primary screen either, the result is an empty rectangle.
    if (!best) best = QGuiApplication::primaryScreen();
    return best ? best->availableGeometry() : QRect();
}

void keepOnScreen(QWidget& window) {
    const QMargins borders = WindowBorders::of(window);
    const QRect frame = window.geometry().marginsAdded(borders);
    const QRect fitted = inside(frame, areaFor(frame));
    // A frame that already fits leaves the window untouched.
    if (fitted == frame) return;
    const QSize size = fitted.size().shrunkBy(borders);
    if (size != window.size()) {
        // The minimum is lowered only as far as the new size needs, since resize cannot go below
        // it.
        window.setMinimumSize(std::min(window.minimumWidth(), size.width()), std::min(window.minimumHeight(), size.height()));
        window.resize(size);
    }
    // Qt takes a window's position as its frame's top left once it knows the frame, and as
    // the client's own before: the client goes inside the borders either way.
    const QPoint frameOffsetKnownToQt = window.geometry().topLeft() - window.pos();
    window.move(fitted.topLeft() + QPoint(borders.left(), borders.top()) - frameOffsetKnownToQt);
}

}  // namespace zeduv::WindowFrameFit
