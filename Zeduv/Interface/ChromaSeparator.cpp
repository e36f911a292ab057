/*
 * Paints a one-pixel strip in the separator colour from the leading inset to the right edge, so
 * the inset part stays unpainted.
 */
#include "Zeduv/Interface/ChromaSeparator.h"

#include "Zeduv/Interface/VLColor.h"

#include <QPainter>

namespace zeduv {

ChromaSeparator::ChromaSeparator(double leadingInset, QWidget* parent) : QWidget(parent), inset_(leadingInset) {
    setFixedHeight(1);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void ChromaSeparator::paintEvent(QPaintEvent*) {
    QPainter p(this);
    // A width of 200 with an inset of 16 fills x from 16 to 200.
    p.fillRect(QRectF(inset_, 0, width() - inset_, height()), VLColor::separator().resolve(this));
}

}  // namespace zeduv
