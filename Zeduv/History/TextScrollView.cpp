#include "Zeduv/History/TextScrollView.h"

#include "kit/HistoryCardText.h"

#include <QWheelEvent>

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
