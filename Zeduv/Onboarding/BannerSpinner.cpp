/*
 * Stacks a spinner ring, as a child filling the widget, under a dot this widget paints itself. The
 * ring is exposed for its owner to drive; only the dot's visibility and colour are kept here, and
 * each setter triggers a repaint.
 */
#include "Zeduv/Onboarding/BannerSpinner.h"

#include "Zeduv/Interface/VLSpinnerRing.h"

#include <QPainter>

namespace zeduv {

BannerSpinner::BannerSpinner(QWidget* parent) : QWidget(parent), ring_(new VLSpinnerRing(this)) {}

void BannerSpinner::setDotVisible(bool visible) {
    dotVisible_ = visible;
    update();
}

void BannerSpinner::setDotColor(const QColor& color) {
    dotColor_ = color;
    update();
}

// For a 20×20 spinner, the insets are 4 each way, giving a 12×12 dot at (4, 4).
QRectF BannerSpinner::dotRect() const {
    const double dx = width() * 0.2, dy = height() * 0.2;
    return QRectF(rect()).adjusted(dx, dy, -dx, -dy);
}

// The ring follows every resize so it always covers the whole widget.
void BannerSpinner::resizeEvent(QResizeEvent*) { ring_->setGeometry(rect()); }

void BannerSpinner::paintEvent(QPaintEvent*) {
    if (!dotVisible_) return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(dotColor_);
    const QRectF r = dotRect();
    // A radius of half the width makes the dot a circle when the widget is square.
    p.drawRoundedRect(r, r.width() / 2, r.width() / 2);
}

}  // namespace zeduv
