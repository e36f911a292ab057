/*
 * A mouse-transparent, dashed, rounded pill showing its text after a plus sign, sized once from
 * its label's width.
 */
#include "Zeduv/Languages/InvitationChip.h"

#include "Zeduv/Interface/HexColor.h"
#include "Zeduv/Interface/VLFont.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace zeduv {

InvitationChip::InvitationChip(const QString& text, QWidget* parent)
    : QWidget(parent), label_(QStringLiteral("+  ") + text) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFont(VLFont::system(11.5));
    resize(sizeHint());
}

QSize InvitationChip::sizeHint() const {
    // The 22 pixels are the 11-pixel text inset on each side in paintEvent; the height is fixed at
    // 26, and the corner radius of 13 is half of it, which rounds the ends fully.
    return {static_cast<int>(std::ceil(QFontMetricsF(font()).horizontalAdvance(label_))) + 22, 26};
}

void InvitationChip::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QColor outline = hexColor("#e9e4ff");
    // The outline is drawn at 16% opacity.
    outline.setAlphaF(0.16);
    QPen pen(outline, 1);
    pen.setDashPattern({4, 3});
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    // A half-pixel inset puts the 1-pixel dashed stroke on pixel centres.
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 13, 13);
    p.setFont(font());
    p.setPen(hexColor("#7d76a8"));
    p.drawText(QRectF(rect()).adjusted(11, 0, -11, 0), Qt::AlignLeft | Qt::AlignVCenter, label_);
}

}  // namespace zeduv
