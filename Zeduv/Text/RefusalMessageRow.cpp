#include "Zeduv/Text/RefusalMessageRow.h"

#include "Zeduv/Interface/KitLabel.h"
#include "Zeduv/Interface/VLColor.h"
#include "Zeduv/Interface/VLFont.h"
#include "Zeduv/Text/BorderlessButton.h"

#include <QHBoxLayout>

namespace zeduv {

RefusalMessageRow::RefusalMessageRow(const QString& editItTitle, QWidget* parent)
    : QWidget(parent), messageDot(new KitLabel(QStringLiteral("●"))), messageLabel(new KitLabel) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(6, 0, 0, 0);
    row->setSpacing(8);
    messageDot->setFont(VLFont::system(10, QFont::Normal));
    messageDot->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    messageDot->setAccessibleName({});
    const int lineHeight = QFontMetrics(VLFont::system(11.5)).height();
    messageDot->setFixedHeight(lineHeight);
    messageLabel->setFont(VLFont::system(11.5, QFont::Normal));
    messageLabel->setWordWrap(true);
    messageLabel->setMaximumLines(2);
    messageLabel->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    row->addWidget(messageDot, 0, Qt::AlignTop);
    row->addWidget(messageLabel, 0, Qt::AlignTop);
    if (!editItTitle.isEmpty()) {
        editIt_ = new BorderlessButton(editItTitle);
        editIt_->setFont(VLFont::system(11.5, QFont::DemiBold));
        editIt_->setTint(VLColor::accentSoft());
        editIt_->setFixedHeight(lineHeight);
        editIt_->hide();
        row->addWidget(editIt_, 0, Qt::AlignTop);
    }
    row->addStretch(1);
    hide();
}

void RefusalMessageRow::apply(const RefusalLook& look) {
    if (!look.showsMessage) {
        hide();
        if (editIt_) editIt_->hide();
        return;
    }
    if (look.dotColor) messageDot->setColor(*look.dotColor);
    messageLabel->setColor(DynamicColor(look.messageColor, look.messageColor));
    messageLabel->setText(look.text);
    if (editIt_) editIt_->setVisible(look.showsEditIt);
    show();
}

}  // namespace zeduv
