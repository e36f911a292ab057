#include "Zeduv/Models/FallbackAccentBar.h"

#include "Zeduv/Interface/VLColor.h"

#include <QPainter>
#include <QPainterPath>

namespace zeduv {

void FallbackAccentBar::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The card clips its content to its rounded shape: keep the strip inside it.
    if (parentWidget() && clipRadius > 0) {
        QPainterPath shape;
        shape.addRoundedRect(QRectF(parentWidget()->rect()).translated(-QPointF(pos())), clipRadius, clipRadius);
        p.setClipPath(shape);
    }
    p.fillRect(rect(), VLColor::info().resolve(this));
}

}  // namespace zeduv
