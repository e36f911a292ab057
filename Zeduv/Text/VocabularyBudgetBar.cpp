/*
 * Draws a 6-pixel rounded track with a fill, accent in the comfortable zone and warning in any
 * other.
 */
#include "Zeduv/Text/VocabularyBudgetBar.h"

#include "Zeduv/Interface/ControlPaint.h"
#include "Zeduv/Interface/VLColor.h"

#include <QPainter>

#include <algorithm>

namespace zeduv {

VocabularyBudgetBar::VocabularyBudgetBar(double fraction, kit::VocabularyBudget::Zone zone, QWidget* parent)
    : QWidget(parent), fraction_(std::clamp(fraction, 0.0, 1.0)), zone_(zone) {
    setFixedHeight(6);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

// The fraction, clamped to 0–1, is raised to minimumFraction. At width 400, 0 gives 2 pixels and
// 0.5 gives 200.
double VocabularyBudgetBar::fillWidth() const { return width() * std::max(fraction_, minimumFraction); }

QColor VocabularyBudgetBar::fillColor() const {
    return (zone_ == kit::VocabularyBudget::Zone::comfortable ? VLColor::accent() : VLColor::warning()).resolve(this);
}

void VocabularyBudgetBar::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillPath(ControlPaint::roundedRect(rect(), 3), VLColor::surfaceRaised().resolve(this));
    p.fillPath(ControlPaint::roundedRect(QRectF(0, 0, fillWidth(), height()), 3), fillColor());
}

}  // namespace zeduv
