#pragma once
// How an inner scroll view shares a trackpad gesture with the scroll view around it: the
// room it has left, the split of a vertical swipe between the two, and the clamped new
// offsets. Offsets grow from the start of the content (top or left). Pure; any thread.

namespace kit {

// One axis of a scroll view: content and viewport lengths and the current offset.
struct ScrollAxis {
    double contentLength = 0;
    double viewportLength = 0;
    double offset = 0;

    double maxOffset() const;
    // Distance left toward the start (offset 0) or toward the end (maxOffset), never negative.
    double room(bool towardStart) const;
    // The offset after scrolling by `amount` toward the start or the end, clamped.
    double scrolled(double amount, bool towardStart) const;
    // The offset after a sideways delta (positive toward the start), clamped; the offset
    // itself when the content barely overflows (no more than half a point).
    double scrolledSideways(double delta) const;
};

// A precise (trackpad) swipe of dx, dy with dy > 0 toward the start.
struct SwipeSplit {
    bool towardStart = false;
    double inner = 0;  // vertical amount this view takes
    double outer = 0;  // vertical amount left for the enclosing view
};
// `innerRoom` is this view's vertical room in the swipe's direction. A mostly sideways swipe
// (|dx| ≥ |dy|) leaves nothing for the enclosing view.
SwipeSplit splitSwipe(double dx, double dy, double innerRoom);

// Amounts below this are not worth a scroll.
inline constexpr double scrollEpsilon = 0.01;

}  // namespace kit
