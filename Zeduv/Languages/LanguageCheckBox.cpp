/*
 * Paints the 16-by-16 check box of the language rows. When checked it draws a filled rounded
 * square with a round-capped tick. Otherwise it draws a 1.5-wide outline, in the fill colour while
 * highlighted and in the border colour at rest. Colours are DynamicColor values resolved against
 * the widget at paint time, and the public opacity field scales the whole drawing.
 */
#include "Zeduv/Languages/LanguageCheckBox.h"

#include "Zeduv/Languages/LanguageRowMetrics.h"

#include <QPainter>
#include <QPainterPath>

namespace zeduv {

LanguageCheckBox::LanguageCheckBox(QWidget* parent)
    : LanguageCheckBox(Colors{LanguageRowMetrics::accent(), LanguageRowMetrics::checkInk(), LanguageRowMetrics::boxBorder()},
                       parent) {}

LanguageCheckBox::LanguageCheckBox(Colors colors, QWidget* parent) : QWidget(parent), colors_(std::move(colors)) {
    setFixedSize(16, 16);
    // Mouse events pass through to whatever lies beneath, which sets checked and highlighted and
    // repaints.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void LanguageCheckBox::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setOpacity(opacity);
    const double w = width();
    const QRectF box(0, 0, w, height());
    if (checked) {
        QPainterPath shape;
        shape.addRoundedRect(box, 5, 5);
        p.fillPath(shape, colors_.fill.resolve(this));
        // The tick's points are given with y growing upwards.
        QPainterPath tick;
        // With w = 16 the tick runs from (4.16, 8) down to (6.88, 10.72) and up to (11.84, 5.12).
        tick.moveTo(0.26 * w, w - 0.50 * w);
        tick.lineTo(0.43 * w, w - 0.33 * w);
        tick.lineTo(0.74 * w, w - 0.68 * w);
        QPen pen(colors_.ink.resolve(this), 2);
        pen.setCapStyle(Qt::RoundCap);
        pen.setJoinStyle(Qt::RoundJoin);
        p.setPen(pen);
        p.setBrush(Qt::NoBrush);
        p.drawPath(tick);
        return;
    }
    // A layer border lies inside the bounds.
    p.setPen(QPen((highlighted ? colors_.fill : colors_.border).resolve(this), 1.5));
    p.setBrush(Qt::NoBrush);
    // The rectangle shrinks by half of the 1.5 pen width so the whole stroke stays inside the
    // widget, and the radius shrinks by the same 0.75, from 5 to 4.25, so the outline matches the
    // filled square's corners.
    p.drawRoundedRect(box.adjusted(0.75, 0.75, -0.75, -0.75), 4.25, 4.25);
}

}  // namespace zeduv
