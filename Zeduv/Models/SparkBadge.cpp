/*
 * Paints a 54-point rounded square with a diagonal violet-to-pink gradient, with a centred star
 * glyph in a child label laid over it.
 */
#include "Zeduv/Models/SparkBadge.h"

#include "Zeduv/Interface/HexColor.h"
#include "Zeduv/Interface/KitLabel.h"
#include "Zeduv/Interface/VLFont.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

namespace zeduv {

// The star label covers the whole badge, and its ink is the same dark colour for both appearances.
SparkBadge::SparkBadge(QWidget* parent) : QWidget(parent), star_(new KitLabel(QString::fromUtf8("\u2726"), this)) {
    setFixedSize(side, side);
    star_->setFont(VLFont::system(24));
    const QColor ink = hexColor("#1b0d33");
    star_->setColor(DynamicColor(ink, ink));
    star_->setAlignment(Qt::AlignCenter);
    star_->setGeometry(rect());
}

void SparkBadge::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The gradient runs from the top-left to the bottom-right corner, under a 14-point corner
    // radius.
    QLinearGradient g(rect().topLeft(), rect().bottomRight());
    g.setColorAt(0, hexColor("#a76cff"));
    g.setColorAt(1, hexColor("#ff5ea8"));
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), 14, 14);
    p.fillPath(shape, g);
}

}  // namespace zeduv
