/*
 * Draws one selectable model row of onboarding: a rounded fill picked from selection and hover,
 * with the radio dot, name, badge and size placed by hand rather than by a layout. The constructor
 * sets fonts and colours, then setDownloaded chooses the badge text and visibility and lays the
 * row out. setSelected and the enter and leave events change the flags and call applyState, which
 * passes hover to the dot and repaints. A click counts only when a left press is later released
 * inside the row, and then onClick runs.
 */
#include "Zeduv/Models/ModelOnboardRow.h"

#include "Zeduv/Foundation/L.h"
#include "Zeduv/Foundation/LText.h"
#include "Zeduv/Interface/HexColor.h"
#include "Zeduv/Interface/KitLabel.h"
#include "Zeduv/Interface/VLBadge.h"
#include "Zeduv/Interface/VLColor.h"
#include "Zeduv/Interface/VLFont.h"
#include "Zeduv/Interface/VLRadioDot.h"
#include "platform/core/Text.h"

#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace zeduv {

namespace {
// Builds the DynamicColor from one hex colour given for both of its variants.
DynamicColor hexTone(const char* hex) { return DynamicColor(hexColor(hex), hexColor(hex)); }
}  // namespace

ModelOnboardRow::ModelOnboardRow(const kit::ModelInfo& model, bool downloaded, bool recommended, QWidget* parent)
    : QWidget(parent),
      radio_(new VLRadioDot(this)),
      nameLabel_(new KitLabel(QString::fromStdString(model.displayName), this)),
      sizeLabel_(new KitLabel(QString::fromStdString(model.size), this)),
      badge_(new VLBadge(QString(), VLBadge::Style::recommended(), VLBadge::Size::tag, this)),
      recommended_(recommended) {
    setFixedHeight(44);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    radio_->setFixedSize(15, 15);
    nameLabel_->setFont(VLFont::display(12.5, 700));
    nameLabel_->setColor(hexTone("#e9e4ff"));
    sizeLabel_->setFont(VLFont::system(10.5));
    sizeLabel_->setColor(VLColor::textTertiary());
    sizeLabel_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // Must run after the fonts are set, since the layout it triggers measures the labels with
    // them.
    setDownloaded(downloaded);
    applyState();
}

void ModelOnboardRow::setDownloaded(bool downloaded) {
    if (downloaded) {
        badge_->setText(Lq("onboarding.model.downloaded"));
        badge_->show();
    } else {
        // Not downloaded: the badge says recommended in upper case and shows only on the
        // recommended row.
        badge_->setText(QString::fromStdString(platform::core::Text::uppercased(L("model.recommended"))));
        badge_->setVisible(recommended_);
    }
    // The badge's width and visibility set how much room the name gets, so the row is laid out
    // again.
    layoutContents();
}

void ModelOnboardRow::setSelected(bool selected) {
    selected_ = selected;
    radio_->selected = selected;
    radio_->update();
    nameLabel_->setColor(selected ? hexTone("#ffffff") : hexTone("#e9e4ff"));
    applyState();
}

QColor ModelOnboardRow::background() const {
    // Selected rows use the raised surface, or the selected-hover fill while hovered; other rows
    // use the hover fill or a fixed colour.
    if (selected_) return (hovering_ ? VLColor::listRowSelectedHover() : VLColor::surfaceRaised()).resolve(this);
    return hovering_ ? VLColor::listRowHover().resolve(this) : hexColor("#26214c");
}

void ModelOnboardRow::applyState() {
    radio_->hovering = hovering_;
    radio_->update();
    update();
}

void ModelOnboardRow::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), 13, 13);
    p.fillPath(shape, background());
}

void ModelOnboardRow::resizeEvent(QResizeEvent*) { layoutContents(); }

// At width 400: sizeX = 400 - 14 - 56 = 330, badgeRight = 320; a 60 px badge sits at 260, leaving
// the name 260 - 8 - 41 = 211 px.
void ModelOnboardRow::layoutContents() {
    const int h = height();
    radio_->move(14, (h - 15) / 2);
    const int sizeWidth = 56;
    const int sizeX = width() - 14 - sizeWidth;
    const int sizeH = QFontMetrics(sizeLabel_->font()).height();
    sizeLabel_->setGeometry(sizeX, (h - sizeH) / 2, sizeWidth, sizeH);

    // Left margin 14, the 15 px dot, a 12 px gap: the name starts at 41.
    const int nameX = 14 + 15 + 12;
    const int nameH = QFontMetrics(nameLabel_->font()).height();
    const QSize bs = badge_->sizeHint();
    const int badgeRight = sizeX - 10;
    const int badgeX = badgeRight - bs.width();
    // isVisibleTo holds before the row is shown; a hidden badge gives its space to the name, and a
    // narrow row clamps the room to 0.
    const int nameRoom = std::max(0, (badge_->isVisibleTo(this) ? badgeX - 8 : badgeRight) - nameX);
    nameLabel_->setGeometry(nameX, (h - nameH) / 2, std::min(nameRoom, nameLabel_->sizeHint().width()), nameH);
    badge_->setGeometry(badgeX, (h - bs.height()) / 2, bs.width(), bs.height());
}

void ModelOnboardRow::enterEvent(QEnterEvent*) {
    hovering_ = true;
    applyState();
}

void ModelOnboardRow::leaveEvent(QEvent*) {
    hovering_ = false;
    applyState();
}

void ModelOnboardRow::mousePressEvent(QMouseEvent* event) {
    // Only a left press arms a click; accepting keeps the press from reaching the parent.
    pressed_ = event->button() == Qt::LeftButton;
    event->accept();
}

void ModelOnboardRow::mouseReleaseEvent(QMouseEvent* event) {
    // A release outside the row or after a non-left press is no click; pressed_ is cleared either
    // way.
    const bool click = pressed_ && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
    pressed_ = false;
    if (click && onClick) onClick();
}

}  // namespace zeduv
