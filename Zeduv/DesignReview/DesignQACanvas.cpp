/*
 * Keeps a fixed-size widget that paints itself from a colour callback and places children from
 * bottom-left, y-up frames by flipping y against the canvas's own height.
 */
#include "Zeduv/DesignReview/DesignQACanvas.h"

#include <QPainter>

#include <cmath>

namespace zeduv {

DesignQACanvas::DesignQACanvas(double width, double height, std::function<QColor(const QWidget*)> fill, QWidget* parent)
    : QWidget(parent), fill_(std::move(fill)) {
    // Sizes round to whole pixels, and the canvas never resizes itself afterwards, so every flip
    // in place uses the same height.
    setFixedSize(int(std::lround(width)), int(std::lround(height)));
}

DesignQACanvas::DesignQACanvas(double width, double height, QColor fill, QWidget* parent)
    : DesignQACanvas(width, height, [fill](const QWidget*) { return fill; }, parent) {}

QRect DesignQACanvas::toQt(double x, double y, double width, double height, double parentHeight) {
    // The frame's top in Qt is parentHeight minus the frame's y and height: a 20-high frame at y
    // 10 in a 100-high parent gets top 100 - 10 - 20 = 70.
    return QRect(int(std::lround(x)), int(std::lround(parentHeight - y - height)), int(std::lround(width)),
                 int(std::lround(height)));
}

void DesignQACanvas::place(QWidget* view, double x, double y, double width, double height) {
    if (view->parentWidget() != this) view->setParent(this);
    view->setGeometry(toQt(x, y, width, height, this->height()));
    view->show();
}

void DesignQACanvas::place(QWidget* view, double x, double y) {
    place(view, x, y, view->width(), view->height());
}

void DesignQACanvas::paintEvent(QPaintEvent*) {
    // An empty callback leaves the background unpainted.
    if (!fill_) return;
    QPainter p(this);
    p.fillRect(rect(), fill_(this));
}

}  // namespace zeduv
