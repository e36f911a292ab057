/*
 * Draws one sidebar row by hand. resizeEvent places two child labels, and paintEvent fills a
 * rounded rect. The selected and hover flags choose the fill; selected also sets the label ink and
 * weight. A left press followed by a left release inside the row calls press, which calls onClick.
 */
#include "Zeduv/Styles/StyleSidebarRow.h"

#include "Zeduv/Interface/KitLabel.h"
#include "Zeduv/Interface/VLColor.h"
#include "Zeduv/Interface/VLFont.h"
#include "Zeduv/Styles/StylesAccessibility.h"

#include <QMouseEvent>
#include <QPainter>

namespace zeduv {

namespace {
// Glyph column at x 9, 18 px wide; the label starts at 9 + 18 + 8 = 35.
constexpr int sidebarGlyphLeading = 9;
constexpr int glyphColumn = 18;
constexpr int labelGap = 8;
constexpr int verticalPad = 7;
constexpr double sidebarRowRadius = 10;
}  // namespace

StyleSidebarRow::StyleSidebarRow(const kit::AIStyle& style, QWidget* parent)
    : QWidget(parent), style_(style),
      glyph_(new KitLabel(QString::fromStdString(style.emoji && !style.emoji->empty() ? *style.emoji : "▦"), this)),
      label_(new KitLabel(QString::fromStdString(style.name), this)) {
    // Registers the accessibility factory before the widget can be queried as an accessible
    // button.
    installStylesAccessibility();
    glyph_->setFont(VLFont::system(13, QFont::Normal));
    glyph_->setAlignment(Qt::AlignCenter);
    label_->setElideMode(Qt::ElideRight);
    // Lets the row itself receive hover and press events over its labels.
    for (auto* l : {glyph_, label_}) l->setAttribute(Qt::WA_TransparentForMouseEvents);
    setAccessibleName(QString::fromStdString(style.name));
    setCursor(Qt::ArrowCursor);
    applyHighlight();
    // Height is the label's size hint plus 7 px above and below.
    setFixedHeight(label_->sizeHint().height() + 2 * verticalPad);
}

void StyleSidebarRow::setSelected(bool selected) {
    selected_ = selected;
    applyHighlight();
    update();
}

void StyleSidebarRow::applyHighlight() {
    const DynamicColor& ink = selected_ ? VLColor::onAccent() : VLColor::textSecondary();
    label_->setColor(ink);
    glyph_->setColor(ink);
    label_->setFont(VLFont::system(12, selected_ ? QFont::DemiBold : QFont::Medium));
}

QColor StyleSidebarRow::backgroundColor() const {
    if (selected_) return VLColor::accent().resolve(this);
    if (hovering_) return VLColor::surfaceRaised().resolve(this);
    return Qt::transparent;
}

void StyleSidebarRow::resizeEvent(QResizeEvent*) {
    glyph_->setGeometry(sidebarGlyphLeading, 0, glyphColumn, height());
    const int left = sidebarGlyphLeading + glyphColumn + labelGap;
    // With a width of 200 the label spans 200 − 35 − 9 = 156 px; max keeps a very narrow row at 0
    // instead of a negative width.
    label_->setGeometry(left, verticalPad, std::max(0, width() - left - 9), height() - 2 * verticalPad);
}

void StyleSidebarRow::paintEvent(QPaintEvent*) {
    const QColor background = backgroundColor();
    // A transparent fill means the row is neither selected nor hovered, so nothing is painted.
    if (background.alpha() == 0) return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(background);
    p.drawRoundedRect(QRectF(rect()), sidebarRowRadius, sidebarRowRadius);
}

void StyleSidebarRow::enterEvent(QEnterEvent* event) {
    hovering_ = true;
    update();
    QWidget::enterEvent(event);
}

void StyleSidebarRow::leaveEvent(QEvent* event) {
    hovering_ = false;
    update();
    QWidget::leaveEvent(event);
}

void StyleSidebarRow::mousePressEvent(QMouseEvent* event) {
    pressed_ = event->button() == Qt::LeftButton;
    event->accept();
}

void StyleSidebarRow::mouseReleaseEvent(QMouseEvent* event) {
    // A release outside the row, or with another button, ends the press without a click.
    const bool click = pressed_ && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
    pressed_ = false;
    event->accept();
    if (click) press();
}

void StyleSidebarRow::press() {
    // The owner may rebuild the list (and drop this row later) from inside the callback.
    if (auto click = onClick) click();
}

}  // namespace zeduv
