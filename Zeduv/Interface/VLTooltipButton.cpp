/*
 * Connects the button to the shared VLTooltipController. Entering schedules a show with the
 * button's title, detail, edge and the 0.4 s delay, and leaving, pressing or hiding dismisses it.
 * Qt's own ToolTip events are swallowed, so the standard tooltip never appears.
 */
#include "Zeduv/Interface/VLTooltipButton.h"

#include "Zeduv/Interface/VLTooltipController.h"

#include <QEvent>

namespace zeduv {

bool VLTooltipButton::event(QEvent* event) {
    if (event->type() == QEvent::ToolTip) return true;  // ours, not Qt's
    return QPushButton::event(event);
}

void VLTooltipButton::enterEvent(QEnterEvent* event) {
    QPushButton::enterEvent(event);
    VLTooltipController::shared().scheduleShow(this, tooltipTitle, tooltipDetail, tooltipEdge, hoverDelay);
}

void VLTooltipButton::leaveEvent(QEvent* event) {
    QPushButton::leaveEvent(event);
    VLTooltipController::shared().dismiss(this);
}

void VLTooltipButton::mousePressEvent(QMouseEvent* event) {
    // The dismiss happens before the base class handles the press, so the tooltip is already gone
    // when click handling starts.
    VLTooltipController::shared().dismiss(this);
    QPushButton::mousePressEvent(event);
}

void VLTooltipButton::hideEvent(QHideEvent* event) {
    // Leaving the window (or the window closing) ends the tooltip.
    VLTooltipController::shared().dismiss(this);
    QPushButton::hideEvent(event);
}

}  // namespace zeduv
