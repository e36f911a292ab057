#include "Zeduv/History/TextScrollView.h"

#include "kit/HistoryCardText.h"

#include <QScrollBar>
#include <QWheelEvent>

#include <algorithm>

namespace zeduv {

TextScrollView::TextScrollView(QWidget* parent) : QScrollArea(parent) {
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setWidgetResizable(false);
    viewport()->setAutoFillBackground(false);
    setAutoFillBackground(false);
    setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    viewport()->setAttribute(Qt::WA_TranslucentBackground);
}

bool TextScrollView::updateFadeMask(double fadeHeight) {
    const auto locations = kit::HistoryCardText::fadeLocations(height(), fadeHeight);
    if (!locations) return false;
    const QRectF frame(QPointF(0, 0), QSizeF(size()));
    if (fadeMask_.applied && fadeMask_.frame == frame && fadeMask_.locations == *locations) return false;
    fadeMask_ = {true, frame, *locations};
    if (widget()) widget()->update();
    return true;
}

void TextScrollView::setCoveredTop(double points) {
    points = std::max(0.0, points);
    if (points == coveredTop_) return;
    coveredTop_ = points;
    if (widget()) widget()->update();
}

std::array<float, 4> TextScrollView::fadeStops() const {
    std::array<float, 4> stops = fadeMask_.locations;
    const double h = fadeMask_.frame.height();
    if (!fadeMask_.applied || !(h > 0)) return stops;
    // The text moves under the meta row as far as it is scrolled: that much of the covered
    // strip is clear, and the fade follows below it.
    const double clear = std::min<double>(verticalScrollBar()->value(), coveredTop_);
    if (clear <= 0) return stops;
    const float shift = static_cast<float>(std::min(clear / h, 0.45));
    stops[0] = shift;
    stops[1] = std::min(stops[1] + shift, stops[2]);
    return stops;
}

bool TextScrollView::textFits() const {
    // No frame and no scroll bars: the visible height is the area's own.
    return widget() && widget()->height() <= height() + 0.5;
}

TextScrollView* TextScrollView::enclosing(const QWidget* view) {
    for (QWidget* w = view ? view->parentWidget() : nullptr; w; w = w->parentWidget())
        if (auto* area = dynamic_cast<TextScrollView*>(w)) return area;
    return nullptr;
}

void TextScrollView::wheelEvent(QWheelEvent* event) {
    if (textFits()) {
        event->ignore();  // the card row scrolls
        return;
    }
    QScrollArea::wheelEvent(event);
}

void TextScrollView::scrollContentsBy(int dx, int dy) {
    QScrollArea::scrollContentsBy(dx, dy);
    if (widget()) widget()->update();  // the fade stays on the area's edges
}

}  // namespace zeduv
