/*
 * Routes wheel input between this scroll area and the nearest enclosing one. Without an enclosing
 * area, the stock QScrollArea handling applies. Events with pixel deltas go through preciseScroll,
 * where kit::splitSwipe divides the vertical amount between the inner and outer vertical bars.
 * Angle-only events go through notchScroll, which lets Qt scroll first and forwards the notch when
 * nothing moved. The helpers translate between bar values and kit::ScrollAxis offsets that start
 * at 0.
 */
#include "Zeduv/Interface/VLScrollView.h"
#include "Zeduv/Interface/VLScroller.h"

#include "kit/NestedScroll.h"

#include <QApplication>
#include <QScrollBar>
#include <QWheelEvent>

#include <cmath>

namespace zeduv {

namespace {

// For example, a bar from 10 to 110 at value 40 is passed as 100, 0 and 30.
kit::ScrollAxis axisOf(const QScrollBar* bar) {
    // Offsets run from 0 to the bar's maximum.
    return {static_cast<double>(bar->maximum() - bar->minimum()), 0, static_cast<double>(bar->value() - bar->minimum())};
}

void scrollTo(QScrollBar* bar, double offset) {
    // Rounds to the nearest whole value and adds the minimum back, undoing axisOf.
    const int value = bar->minimum() + static_cast<int>(std::lround(offset));
    if (value != bar->value()) bar->setValue(value);
}

// Vertical scroll of `bar` by `amount` toward the start or the end, clamped.
void scrollVertically(QScrollBar* bar, double amount, bool towardStart) {
    const kit::ScrollAxis axis = axisOf(bar);
    const double next = axis.scrolled(amount, towardStart);
    // Moves within kit::scrollEpsilon are dropped, so rounding noise leaves the bar alone.
    if (std::abs(next - axis.offset) > kit::scrollEpsilon) scrollTo(bar, next);
}

}  // namespace

// Both of this area's bars become kit scrollers as soon as it is built.
VLScrollView::VLScrollView(QWidget* parent) : QScrollArea(parent) { VLScroller::install(this); }

QAbstractScrollArea* VLScrollView::enclosingScrollArea() const {
    // The search starts at the parent, so the view never finds itself. The first ancestor that is
    // any QAbstractScrollArea wins.
    for (QWidget* w = parentWidget(); w; w = w->parentWidget()) {
        if (auto* area = qobject_cast<QAbstractScrollArea*>(w)) return area;
    }
    return nullptr;
}

void VLScrollView::wheelEvent(QWheelEvent* event) {
    QAbstractScrollArea* outer = enclosingScrollArea();
    if (!outer) return QScrollArea::wheelEvent(event);
    if (!event->pixelDelta().isNull()) return preciseScroll(event, outer);
    notchScroll(event, outer);
}

void VLScrollView::preciseScroll(QWheelEvent* event, QAbstractScrollArea* outer) {
    const double dx = event->pixelDelta().x();
    const double dy = event->pixelDelta().y();
    // A positive dy counts as moving toward the start. The inner bar's room in that direction
    // decides how much of the swipe stays here.
    const bool towardStart = dy > 0;
    const auto split = kit::splitSwipe(dx, dy, axisOf(verticalScrollBar()).room(towardStart));
    if (std::abs(dx) > kit::scrollEpsilon) {
        const kit::ScrollAxis axis = axisOf(horizontalScrollBar());
        // Content that barely overflows does not move sideways.
        if (axis.maxOffset() > 0.5) scrollTo(horizontalScrollBar(), axis.scrolledSideways(dx));
    }
    if (split.inner > kit::scrollEpsilon) scrollVertically(verticalScrollBar(), split.inner, towardStart);
    if (split.outer > kit::scrollEpsilon) scrollVertically(outer->verticalScrollBar(), split.outer, towardStart);
    // The event is accepted even when nothing moved, so parents do not also handle it.
    event->accept();
}

void VLScrollView::notchScroll(QWheelEvent* event, QAbstractScrollArea* outer) {
    const int before = verticalScrollBar()->value();
    QScrollArea::wheelEvent(event);
    const int after = verticalScrollBar()->value();
    const QPoint angle = event->angleDelta();
    // The event counts as unused here only when the bar moved less than 0.5 and the notch is
    // mostly vertical. Horizontal notches are never handed on.
    if (std::abs(after - before) < 0.5 && std::abs(angle.x()) < std::abs(angle.y())) {
        // Not used here: the enclosing scroll area takes the same notch.
        QWheelEvent forwarded(outer->viewport()->mapFromGlobal(event->globalPosition()), event->globalPosition(),
                              event->pixelDelta(), angle, event->buttons(), event->modifiers(), event->phase(),
                              event->inverted(), Qt::MouseEventNotSynthesized, event->pointingDevice());
        // A fresh event goes to the outer viewport with the position mapped into that viewport's
        // coordinates.
        QApplication::sendEvent(outer->viewport(), &forwarded);
    }
    event->accept();
}

}  // namespace zeduv
