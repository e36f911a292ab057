/*
 * A button that paints only its text, centred, in its own colour, dimmed while pressed. It never
 * takes focus and sizes itself once from its text at construction. Clicks reach the owner through
 * onClick, called from the clicked signal.
 */
#include "Zeduv/Languages/BorderlessTextButton.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPointer>

#include <cmath>

namespace zeduv {

// A plain colour becomes a dynamic colour with the same value for both appearances.
BorderlessTextButton::BorderlessTextButton(const QString& title, const QFont& font, const QColor& color, QWidget* parent)
    : BorderlessTextButton(title, font, vlDynamic(color, color), parent) {}

BorderlessTextButton::BorderlessTextButton(const QString& title, const QFont& font, const DynamicColor& color,
                                           QWidget* parent)
    : QAbstractButton(parent), color_(color) {
    setText(title);
    setFont(font);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::NoFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // Sized only here; setting another text or font later does not resize the button.
    resize(sizeHint());
    // clicked fires on release over the button; an empty onClick makes the click do nothing.
    QObject::connect(this, &QAbstractButton::clicked, this, [this] {
        // Copied first: the owner may rebuild, and so drop this button, from its callback.
        if (auto callback = onClick) callback();
    });
}

QSize BorderlessTextButton::sizeHint() const {
    const QFontMetricsF m(font());
    // Two spare pixels of width; e.g. an advance of 37.3 gives 38 + 2 = 40.
    return {static_cast<int>(std::ceil(m.horizontalAdvance(text()))) + 2, static_cast<int>(std::ceil(m.height()))};
}

void BorderlessTextButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.setFont(font());
    // Resolved against this widget on every paint, so the colour follows the current appearance.
    QColor c = color_.resolve(this);
    // Pressed, an opaque colour drops to 0.6 alpha.
    if (isDown()) c.setAlphaF(c.alphaF() * 0.6);
    p.setPen(c);
    p.drawText(rect(), Qt::AlignCenter, text());
}

}  // namespace zeduv
