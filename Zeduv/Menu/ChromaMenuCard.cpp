#include "Zeduv/Menu/ChromaMenuCard.h"

#include <QGraphicsOpacityEffect>
#include <QPainter>
#include <QVBoxLayout>

namespace zeduv {

ChromaMenuCard::ChromaMenuCard(QWidget* parent) : QWidget(parent), stack_(new QVBoxLayout(this)) {
    stack_->setContentsMargins(8, 8, 8, 8);
    stack_->setSpacing(0);
    stack_->setSizeConstraint(QLayout::SetNoConstraint);
}

void ChromaMenuCard::setFillColor(const QColor& color) {
    fill_ = color;
    update();
}

void ChromaMenuCard::setBorderColor(const QColor& color) {
    border_ = color;
    update();
}

int ChromaMenuCard::fittingHeight() const {
    stack_->activate();
    return stack_->sizeHint().height();
}

// The effect lives only while the card is translucent: views animate, and an effect on a
// resting card would only cost an extra pass.
void ChromaMenuCard::setOpacity(double opacity) {
    opacity_ = opacity;
    if (opacity >= 1) {
        if (effect_) {
            setGraphicsEffect(nullptr);  // deletes the effect
            effect_ = nullptr;
        }
        update();
        return;
    }
    if (!effect_) {
        effect_ = new QGraphicsOpacityEffect(this);
        setGraphicsEffect(effect_);
    }
    effect_->setOpacity(opacity);
}

void ChromaMenuCard::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.setPen(QPen(border_, 1));
    p.setBrush(fill_);
    p.drawRoundedRect(r, cornerRadius - 0.5, cornerRadius - 0.5);
}

}  // namespace zeduv
