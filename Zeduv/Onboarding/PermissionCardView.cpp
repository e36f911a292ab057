/*
 * Builds one permission card as a horizontal row. The row holds the symbol tile, a text column
 * (title, wrapping detail, status dot and text) and a fixed-size action button. Until `setStatus`
 * is first called, `currentStatus_` is empty: the dot and text are hairline-coloured, the text is
 * blank, and the border uses the hairline. `setStatus` maps the status through `stateColor` to the
 * dot, text, tile tint and border, and shows the button unless the status is granted. `paintEvent`
 * draws the `ChromaFillView` fill and then a 1.5 px border on top.
 */
#include "Zeduv/Onboarding/PermissionCardView.h"

#include "Zeduv/Foundation/LText.h"
#include "Zeduv/Interface/KitLabel.h"
#include "Zeduv/Interface/VLButton.h"
#include "Zeduv/Interface/VLColor.h"
#include "Zeduv/Interface/VLFont.h"
#include "Zeduv/Onboarding/PermissionCardParts.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

namespace zeduv {

PermissionCardView::PermissionCardView(const std::string& symbolName, const QString& title, const QString& detail,
                                       const QString& actionTitle, std::function<void()> onAction, QWidget* parent)
    : ChromaFillView(parent), onAction_(std::move(onAction)) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(16, 16, 16, 16);
    row->setSpacing(0);
    iconTile_ = new SymbolTile(symbolName, title, this);
    // Aligned to the top so the tile stays beside the title when the detail wraps onto several
    // lines.
    row->addWidget(iconTile_, 0, Qt::AlignTop);
    row->addSpacing(14);

    auto* column = new QVBoxLayout;
    column->setSpacing(0);
    auto* titleLabel = new KitLabel(title, this);
    titleLabel->setFont(VLFont::display(14, 700));
    titleLabel->setColor(VLColor::textPrimary());
    auto* detailLabel = new KitLabel(detail, this);
    detailLabel->setFont(VLFont::system(11.5));
    detailLabel->setColor(VLColor::textSecondary());
    // The detail wraps, so long text makes the card taller instead of wider.
    makeWrapping(detailLabel);
    column->addWidget(titleLabel);
    column->addSpacing(2);
    column->addWidget(detailLabel);
    column->addSpacing(3);
    auto* status = new QHBoxLayout;
    status->setSpacing(5);
    // The dot is a single filled-circle character, coloured the same as the status text.
    statusDot_ = new KitLabel(QString(QChar(0x25CF)), this);
    statusDot_->setFont(VLFont::system(9, QFont::Bold));
    statusDot_->setColor(VLColor::hairline());
    statusLabel_ = new KitLabel({}, this);
    statusLabel_->setFont(VLFont::system(11, QFont::DemiBold));
    statusLabel_->setColor(VLColor::hairline());
    status->addWidget(statusDot_, 0, Qt::AlignVCenter);
    // The text takes the stretch, so the dot keeps its own width next to it.
    status->addWidget(statusLabel_, 1, Qt::AlignVCenter);
    column->addLayout(status);
    row->addLayout(column, 1);
    row->addSpacing(12);

    actionButton_ = new VLButton(actionTitle, VLButton::Style::secondary, VLButton::Size::regular, this);
    // A fixed size keeps the button at its size hint; the text column, with stretch 1, takes the
    // remaining width.
    actionButton_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    actionButton_->onClick = [this] {
        // An empty action makes the button do nothing.
        if (onAction_) onAction_();
    };
    row->addWidget(actionButton_, 0, Qt::AlignVCenter);
}

const DynamicColor& PermissionCardView::fill() const { return VLColor::surface3(); }

const DynamicColor& PermissionCardView::stateColor(PermissionStatus status) {
    switch (status) {
        case PermissionStatus::notDetermined: return VLColor::pin();
        case PermissionStatus::granted: return VLColor::success();
        // `denied`, and any value outside the listed cases, falls through to the destructive
        // colour.
        case PermissionStatus::denied: break;
    }
    return VLColor::destructive();
}

void PermissionCardView::setStatus(PermissionStatus status) {
    currentStatus_ = status;
    const DynamicColor& colour = stateColor(status);
    statusDot_->setColor(colour);
    statusLabel_->setColor(colour);
    const char* key = status == PermissionStatus::granted         ? "onboarding.permissions.status.granted"
                      : status == PermissionStatus::notDetermined ? "onboarding.permissions.status.notDetermined"
                                                                  : "onboarding.permissions.status.denied";
    statusLabel_->setText(Lq(key));
    // The tint is resolved for the current appearance here; `paintEvent` resolves it again if the
    // appearance changes later.
    iconTile_->setTint(colour.resolve(this));
    // The button is shown for both `notDetermined` and `denied`; only `granted` hides it.
    actionButton_->setVisible(status != PermissionStatus::granted);
    update();
}

QColor PermissionCardView::borderColor() const {
    // Before any status is set, the border is the hairline at half its alpha.
    const DynamicColor& base = currentStatus_ ? stateColor(*currentStatus_) : VLColor::hairline();
    return withAlpha(base.resolve(this), 0.5);
}

void PermissionCardView::paintEvent(QPaintEvent* event) {
    ChromaFillView::paintEvent(event);
    // The icon tile takes the state colour in the current appearance.
    if (currentStatus_) iconTile_->setTint(stateColor(*currentStatus_).resolve(this));
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(borderColor(), 1.5));
    // The inset is half the 1.5 px pen, keeping the stroke inside the widget. The radius shrinks
    // by the same amount, 16 − 0.75 = 15.25, to follow the fill's corner.
    const QRectF r = QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75);
    p.drawRoundedRect(r, corner() - 0.75, corner() - 0.75);
}

}  // namespace zeduv
