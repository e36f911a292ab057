/*
 * Tracks one left-button press. Its release runs onClick only when it ends inside the cover.
 */
#include "Zeduv/Styles/ClickCatcher.h"

#include <QMouseEvent>

namespace zeduv {

ClickCatcher::ClickCatcher(QWidget* parent) : QWidget(parent) {
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_NoSystemBackground);
}

void ClickCatcher::mousePressEvent(QMouseEvent* event) {
    pressed_ = event->button() == Qt::LeftButton;
    event->accept();
}

void ClickCatcher::mouseReleaseEvent(QMouseEvent* event) {
    // A release counts only after a left press on this widget. The release must also be a left
    // button and land within the widget's rect.
    const bool inside = pressed_ && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
    pressed_ = false;
    event->accept();
    if (inside)
        if (auto click = onClick) click();
}

}  // namespace zeduv
