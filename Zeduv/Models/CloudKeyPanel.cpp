/*
 * Sets up a frameless, top-most, translucent window that is not deleted on close, and reads once,
 * at construction, whether a compositor runs. With one, paintEvent draws the card's shadow into
 * the transparent margin. Without one, applyShape masks the window to the card's rounded rect on
 * every resize. Return, Enter and Escape call the matching callback; other keys go to the base
 * class.
 */
#include "Zeduv/Models/CloudKeyPanel.h"

#include "Zeduv/Interface/CompositorWatch.h"
#include "Zeduv/Interface/HexColor.h"
#include "Zeduv/Interface/ShadowPainter.h"

#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QWindow>

namespace zeduv {

CloudKeyPanel::CloudKeyPanel(QWidget* parent) : KeyPanel(parent) {
    setWindowFlags(Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    setAttribute(Qt::WA_TranslucentBackground);
    // runModalCard holds the panel on its stack, so deleting it on close would free memory it
    // still owns.
    setAttribute(Qt::WA_DeleteOnClose, false);
    translucent_ = CompositorWatch::shared().isActive();
}

void CloudKeyPanel::setCard(QWidget* card) { card_ = card; }

void CloudKeyPanel::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
            if (onDefault) {
                // Calls a copy, so the callback stays alive even if it reassigns onDefault while
                // running.
                auto action = onDefault;
                action();
            }
            // The key is accepted even without a callback, so it goes no further.
            event->accept();
            return;
        case Qt::Key_Escape:
            if (onCancel) {
                auto action = onCancel;
                action();
            }
            event->accept();
            return;
        default: KeyPanel::keyPressEvent(event);
    }
}

void CloudKeyPanel::paintEvent(QPaintEvent*) {
    // Draws nothing without a compositor; there the mask gives the shape instead.
    if (!card_ || !translucent_) return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    ShadowStyle shadow;
    QColor color = hexColor("#050314");
    color.setAlphaF(0.6);
    shadow.color = color;
    shadow.radius = 14;
    shadow.blur = 30;
    shadow.offset = QPointF(0, 24);
    // The shadow falls 24 below the card, inside the 56 margin.
    ShadowPainter::paint(p, QRectF(card_->geometry()), shadow);
}

void CloudKeyPanel::mousePressEvent(QMouseEvent* event) {
    // Dragging the background moves the panel.
    if (windowHandle()) windowHandle()->startSystemMove();
    KeyPanel::mousePressEvent(event);
}

void CloudKeyPanel::resizeEvent(QResizeEvent* event) {
    KeyPanel::resizeEvent(event);
    applyShape();
}

void CloudKeyPanel::applyShape() {
    // With a compositor, or with no card, the window keeps no mask.
    if (translucent_ || !card_) {
        clearMask();
        return;
    }
    QPainterPath shape;
    shape.addRoundedRect(QRectF(card_->geometry()), 14, 14);
    setMask(QRegion(shape.toFillPolygon().toPolygon()));
}

}  // namespace zeduv
