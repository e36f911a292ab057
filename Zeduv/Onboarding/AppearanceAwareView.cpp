#include "Zeduv/Onboarding/AppearanceAwareView.h"

#include "Zeduv/Interface/Appearance.h"

#include <QEvent>
#include <QPainter>

namespace zeduv {

AppearanceAwareView::AppearanceAwareView(QWidget* parent) : QWidget(parent), lastDark_(Appearance::of(this).isDark()) {
    QObject::connect(&AppearanceNotifier::shared(), &AppearanceNotifier::changed, this, [this] { checkAppearance(); });
}

void AppearanceAwareView::checkAppearance() {
    const bool dark = Appearance::of(this).isDark();
    if (dark == lastDark_) return;
    lastDark_ = dark;
    if (onAppearanceChange) onAppearanceChange();
    update();
}

void AppearanceAwareView::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::ParentChange || event->type() == QEvent::PaletteChange) checkAppearance();
}

void AppearanceAwareView::paintEvent(QPaintEvent*) {
    if (!paintBackground) return;
    QPainter p(this);
    paintBackground(p);
}

}  // namespace zeduv
