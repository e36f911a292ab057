/*
 * Keeps the last seen dark/light state of the widget and calls `onAppearanceChange` only when a
 * check finds it flipped. Checks are triggered by the shared appearance notifier, and by parent
 * and palette changes. Separately, every show, hide, move, resize or reparent calls
 * `onPlacementChange`.
 */
#include "Zeduv/Onboarding/AppearanceAwareView.h"

#include "Zeduv/Interface/Appearance.h"

#include <QEvent>

namespace zeduv {

// Starting from the current appearance means the first notification fires the callback only on a
// real change. With `this` as the connection context, Qt drops the connection when the view is
// destroyed.
AppearanceAwareView::AppearanceAwareView(QWidget* parent) : QWidget(parent), lastDark_(Appearance::of(this).isDark()) {
    QObject::connect(&AppearanceNotifier::shared(), &AppearanceNotifier::changed, this, [this] { checkAppearance(); });
}

void AppearanceAwareView::checkAppearance() {
    const bool dark = Appearance::of(this).isDark();
    // Repeated notifications with no change in darkness are swallowed here.
    if (dark == lastDark_) return;
    lastDark_ = dark;
    if (onAppearanceChange) onAppearanceChange();
    update();
}

void AppearanceAwareView::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // A new parent or palette can change the effective appearance without any global notification.
    if (event->type() == QEvent::ParentChange || event->type() == QEvent::PaletteChange) checkAppearance();
}

bool AppearanceAwareView::event(QEvent* event) {
    // The base class handles the event first, so the callback sees the new geometry or visibility;
    // its result is returned unchanged.
    const bool handled = QWidget::event(event);
    switch (event->type()) {
        case QEvent::Show:
        case QEvent::Hide:
        case QEvent::Move:
        case QEvent::Resize:
        case QEvent::ParentChange:
            if (onPlacementChange) onPlacementChange();
            break;
        default:
            break;
    }
    return handled;
}

}  // namespace zeduv
