#include "Zeduv/Text/ExampleChipButton.h"

#include "Zeduv/Foundation/LText.h"
#include "Zeduv/Interface/ControlPaint.h"
#include "Zeduv/Interface/KitLabel.h"
#include "Zeduv/Interface/VLColor.h"
#include "Zeduv/Interface/VLFont.h"

#include <QHBoxLayout>
#include <QPainter>

namespace zeduv {

ExampleChipButton::ExampleChipButton(const QString& heard, const QString& write, QWidget* parent)
    : QAbstractButton(parent), identifier_(heard + separator + write) {
    setFixedHeight(26);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setCursor(Qt::PointingHandCursor);
    setObjectName(identifier_);
    setAccessibleName(Lq("replacements.example.a11y", {heard.toStdString(), write.toStdString()}));
    auto* stack = new QHBoxLayout(this);
    stack->setContentsMargins(12, 0, 12, 0);
    stack->setSpacing(7);
    struct Part {
        QString text;
        QFont font;
        const DynamicColor& color;
    };
    const Part parts[] = {
        {heard, VLFont::system(11.5, QFont::Normal), VLColor::textSecondary()},
        {QStringLiteral("→"), VLFont::system(11, QFont::Normal), VLColor::cardCountText()},
        {write, VLFont::system(11.5, QFont::DemiBold), VLColor::textPrimary()},
        {QStringLiteral("+"), VLFont::system(14, QFont::Normal), VLColor::accentSoft()},
    };
    for (const Part& part : parts) {
        auto* label = new KitLabel(part.text);
        label->setFont(part.font);
        label->setColor(part.color);
        label->setElideMode(Qt::ElideNone);
        label->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        label->setAttribute(Qt::WA_TransparentForMouseEvents);
        stack->addWidget(label, 0, Qt::AlignVCenter);
    }
}

QSize ExampleChipButton::sizeHint() const { return {layout()->sizeHint().width(), 26}; }

void ExampleChipButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QColor fill = VLColor::surfaceRaised().resolve(this);
    if (isDown()) fill = ControlPaint::blended(fill, 0.15, VLColor::accent().resolve(this));
    p.fillPath(ControlPaint::roundedRect(rect(), 12), fill);
}

}  // namespace zeduv
