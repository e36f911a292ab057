/*
 * Builds the 16 × 16 remove badge. The badge draws its own rounded fill and border, and a centred
 * ✕ label sits on top of it. A left-button release runs onClick through press(), which can also be
 * called directly.
 */
#include "Zeduv/Styles/ClearBadgeView.h"

#include "Zeduv/Foundation/LText.h"
#include "Zeduv/Interface/KitLabel.h"
#include "Zeduv/Interface/VLColor.h"
#include "Zeduv/Interface/VLFont.h"
#include "Zeduv/Styles/StylesAccessibility.h"

#include <QMouseEvent>
#include <QPainter>

namespace zeduv {

ClearBadgeView::ClearBadgeView(QWidget* parent) : QWidget(parent), glyph_(new KitLabel(QStringLiteral("✕"), this)) {
    installStylesAccessibility();
    setFixedSize(16, 16);
    glyph_->setFont(VLFont::system(8, QFont::Bold));
    glyph_->setAlignment(Qt::AlignCenter);
    glyph_->setColor(VLColor::textPrimary());
    glyph_->setGeometry(rect());
    // The label lets mouse events pass through, so presses and releases reach the badge itself.
    glyph_->setAttribute(Qt::WA_TransparentForMouseEvents);
    setAccessibleName(Lq("styles.emoji.remove"));
    setCursor(Qt::ArrowCursor);
}

void ClearBadgeView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(VLColor::hairline().resolve(this), 1));
    p.setBrush(VLColor::surfaceRaised().resolve(this));
    // The half-pixel inset puts the 1-px border on whole pixels. A radius of 7.5 on the 15 × 15
    // inner rect makes a circle.
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 7.5, 7.5);
}

// Accepting the press makes the matching release come to this badge rather than to the tile
// underneath.
void ClearBadgeView::mousePressEvent(QMouseEvent* event) { event->accept(); }

void ClearBadgeView::mouseReleaseEvent(QMouseEvent* event) {
    event->accept();
    if (event->button() == Qt::LeftButton) press();
}

void ClearBadgeView::press() {
    // onClick is copied before the call, so the callback may reassign or clear onClick while it
    // runs.
    if (auto click = onClick) click();
}

}  // namespace zeduv
