/*
 * Paints either a flat rounded fill or a gradient card whose corner radius follows the mode. It
 * can hold one cover widget, which it sizes to the whole card and keeps on top whenever it is set
 * or resized.
 */
#include "Zeduv/Styles/StyleCardBackground.h"

#include "Zeduv/Interface/VLColor.h"

#include <QLinearGradient>
#include <QPainter>

namespace zeduv {

void StyleCardBackground::setMode(Mode mode) {
    mode_ = mode;
    update();
}

void StyleCardBackground::setCover(QWidget* cover) {
    cover_ = cover;
    if (!cover_) return;
    // The cover is reparented into the card. Clearing it with null leaves the old cover where it
    // is.
    cover_->setParent(this);
    cover_->setGeometry(rect());
    cover_->raise();
    cover_->show();
}

void StyleCardBackground::resizeEvent(QResizeEvent*) {
    if (cover_) {
        cover_->setGeometry(rect());
        // The cover is raised again on every resize, so children added later do not end up above
        // it.
        cover_->raise();
    }
}

void StyleCardBackground::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double r = cornerRadius();
    if (mode_ == Mode::flat) {
        p.setPen(Qt::NoPen);
        p.setBrush(VLColor::surface3().resolve(this));
        p.drawRoundedRect(QRectF(rect()), r, r);
        return;
    }
    auto faded = [this](const DynamicColor& color, double alpha) {
        QColor c = color.resolve(this);
        c.setAlphaF(static_cast<float>(alpha));
        return c;
    };
    // The 0.75 inset is half of the 1.5 pen, so the whole border stroke stays inside the widget.
    const QRectF bounds = QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75);
    // The gradient runs diagonally, from accent at the top-left to the fainter destructive tint at
    // the bottom-right.
    QLinearGradient gradient(rect().topLeft(), rect().bottomRight());
    gradient.setColorAt(0, faded(VLColor::accent(), 0.22));
    gradient.setColorAt(1, faded(VLColor::destructive(), 0.12));
    p.setBrush(gradient);
    p.setPen(QPen(faded(VLColor::accent(), 0.5), 1.5));
    p.drawRoundedRect(bounds, r, r);
}

}  // namespace zeduv
