/*
 * Lays out the alert card in a vertical stack with margins of 20 and spacing of 12: the badge, a
 * centred wrapping title and body, and a row of equal buttons. The card's height is then fixed at
 * what the stack needs at 300 wide. The buttons read onPrimary and onSecondary when clicked, not
 * when built. paintEvent fills a rounded shape of radius 14 and outlines it in the hairline
 * colour.
 */
#include "Zeduv/Models/CloudKeyCard.h"

#include "Zeduv/Interface/HexColor.h"
#include "Zeduv/Interface/KitLabel.h"
#include "Zeduv/Interface/VLButton.h"
#include "Zeduv/Interface/VLColor.h"
#include "Zeduv/Interface/VLFont.h"
#include "Zeduv/Models/SparkBadge.h"
#include "Zeduv/Models/WrappingLabel.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QVBoxLayout>

namespace zeduv {

namespace {
// Built once and reused by every paint.
const DynamicColor& keyCardFill() {
    static const DynamicColor fill = vlDynamic(hexColor("#2a2545"), hexColor("#f7f5ff"));
    return fill;
}
}  // namespace

CloudKeyCard::CloudKeyCard(QWidget* parent) : QWidget(parent) {}

void CloudKeyCard::build(const QString& title, const QString& body, std::optional<QString> secondaryTitle,
                         const QString& primaryTitle) {
    setFixedWidth(width);
    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(20, 20, 20, 20);
    stack->setSpacing(12);

    badge_ = new SparkBadge(this);
    stack->addWidget(badge_, 0, Qt::AlignHCenter);

    title_ = new KitLabel(title, this);
    title_->setFont(VLFont::system(13.5, QFont::Bold));
    title_->setColor(VLColor::textPrimary());
    wrapping(title_);
    // The line height is 1.35 times the font size: 13.5 * 1.35 = 18.225.
    title_->setLineHeight(13.5 * 1.35);
    title_->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    stack->addWidget(title_);

    body_ = new KitLabel(body, this);
    body_->setFont(VLFont::system(11.5));
    body_->setColor(vlDynamic(hexColor("#c3bce0"), hexColor("#5f5890")));
    wrapping(body_);
    body_->setLineHeight(11.5 * 1.55);
    body_->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    stack->addWidget(body_);

    auto* row = new QWidget(this);
    auto* buttons = new QHBoxLayout(row);
    buttons->setContentsMargins(0, 0, 0, 0);
    buttons->setSpacing(8);
    // The click handlers check this pointer, so they do nothing once the card is gone.
    QPointer<CloudKeyCard> self(this);
    auto add = [&](const QString& text, VLButton::Style style, bool isPrimary) {
        auto* button = new VLButton(text, style, VLButton::Size::medium, row);
        button->setCornerRadiusOverride(7);
        // With the width ignored and a stretch of 1 each, two buttons split 300 - 40 - 8 = 252
        // into 126 apiece, whatever their text.
        button->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);  // equal shares of the row
        button->setMinimumWidth(0);
        button->onClick = [self, isPrimary] {
            if (!self) return;
            // Picks the callback at click time, so one set after build still takes effect.
            auto action = isPrimary ? self->onPrimary : self->onSecondary;
            if (action) action();
        };
        buttons->addWidget(button, 1);
        return button;
    };
    // Added first, the secondary button sits left of the primary one.
    if (secondaryTitle) secondary_ = add(*secondaryTitle, VLButton::Style::secondary, false);
    primary_ = add(primaryTitle, VLButton::Style::primary, true);
    stack->addWidget(row);
    // The texts wrap at the card's fixed width: its height follows from them.
    setFixedHeight(stack->totalHeightForWidth(width));
}

void CloudKeyCard::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    // The half-pixel inset keeps the 1-wide outline inside the widget's bounds.
    shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 14, 14);
    p.fillPath(shape, keyCardFill().resolve(this));
    p.setPen(QPen(VLColor::hairline().resolve(this), 1));
    p.drawPath(shape);
}

}  // namespace zeduv
