/*
 * Draws a pill with a bold label and two small triangles at its right end. configure picks the
 * label, the triangle colours, the tooltip texts and the accessible name for the variant shown,
 * then resizes the chip to fit. Hover changes the fill and schedules the shared tooltip
 * controller; press, leave, hide and reparenting dismiss that tooltip. A left-button release
 * inside the chip, or an accessibility press, runs onClick.
 */
#include "Zeduv/History/HistoryVariantChip.h"

#include "Zeduv/Foundation/LText.h"
#include "Zeduv/Interface/VLColor.h"
#include "Zeduv/Interface/VLFont.h"
#include "Zeduv/Interface/VLTooltipController.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace zeduv {

TriangleView::TriangleView(bool pointingUp, QWidget* parent) : QWidget(parent), pointingUp_(pointingUp) {
    // Clicks on a triangle pass through to the chip underneath.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void TriangleView::setColor(const DynamicColor& color) {
    color_ = color;
    update();
}

void TriangleView::paintEvent(QPaintEvent*) {
    // Until setColor is called, the triangle draws nothing.
    if (!color_) return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = rect();
    QPainterPath path;
    // Qt's y grows downwards: pointing up has its apex at the top.
    if (pointingUp_) {
        path.moveTo(r.center().x(), r.top());
        path.lineTo(r.left(), r.bottom());
        path.lineTo(r.right(), r.bottom());
    } else {
        path.moveTo(r.center().x(), r.bottom());
        path.lineTo(r.left(), r.top());
        path.lineTo(r.right(), r.top());
    }
    path.closeSubpath();
    p.fillPath(path, color_->resolve(this));
}

HistoryVariantChip::HistoryVariantChip(QWidget* parent)
    : QWidget(parent), upArrow_(new TriangleView(true, this)), downArrow_(new TriangleView(false, this)) {
    setAttribute(Qt::WA_Hover);
    setFocusPolicy(Qt::NoFocus);
    resize(sizeHint());
}

QFont HistoryVariantChip::labelFont() const { return VLFont::display(8.5, 700); }

QSize HistoryVariantChip::sizeHint() const {
    const QFontMetricsF fm(labelFont());
    // Width is the label's advance plus 7 left padding, a 4-pixel gap, the 7-pixel arrow and 5
    // right padding. A label 40.3 wide gives 41 + 23 = 64.
    const double w = std::ceil(fm.horizontalAdvance(labelText_)) + 7 + 4 + 7 + 5;
    // Adds 3 pixels above and below the text, the same insets paintEvent uses.
    const double h = std::ceil(fm.height()) + 6;
    return {static_cast<int>(w), static_cast<int>(h)};
}

void HistoryVariantChip::configure(bool showingOriginal) {
    labelText_ = Lq(showingOriginal ? "history.variant.original" : "history.variant.formatted");
    // The triangle of the variant shown gets the accent colour, and the other triangle stays idle.
    upArrow_->setColor(showingOriginal ? VLColor::accentSoft() : VLColor::cardChipArrowIdle());
    downArrow_->setColor(showingOriginal ? VLColor::cardChipArrowIdle() : VLColor::accentSoft());
    tooltipTitle_ = Lq(showingOriginal ? "history.chip.original.tip.title" : "history.chip.formatted.tip.title");
    tooltipDetail_ = Lq(showingOriginal ? "history.chip.original.tip.detail" : "history.chip.formatted.tip.detail");
    setAccessibleName(Lq(showingOriginal ? "history.chip.original.a11y" : "history.chip.formatted.a11y"));
    // The label's width changes with the variant, so the size hint and the size are updated
    // together.
    updateGeometry();
    resize(sizeHint());
    update();
}

bool HistoryVariantChip::accessibilityPerformPress() {
    if (!onClick) return false;
    // A copy is run, so the callback survives if running it reassigns onClick.
    auto run = onClick;
    run();
    return true;
}

const DynamicColor& HistoryVariantChip::backgroundColor() const {
    return hovered_ ? VLColor::cardControlActive() : VLColor::cardControl();
}

void HistoryVariantChip::resizeEvent(QResizeEvent*) {
    const double midY = height() / 2.0;
    const int arrowX = width() - 5 - 7;
    // The arrows sit 5 pixels from the right edge, with 2 pixels between them. At a height of 17,
    // midY is 8.5: the up arrow lands at y 4 and the down arrow at y 10.
    upArrow_->setGeometry(arrowX, static_cast<int>(std::round(midY - 1 - 4)), 7, 4);
    downArrow_->setGeometry(arrowX, static_cast<int>(std::round(midY + 1)), 7, 4);
}

void HistoryVariantChip::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath pill;
    pill.addRoundedRect(QRectF(rect()), 7, 7);
    p.fillPath(pill, backgroundColor().resolve(this));
    p.setFont(labelFont());
    p.setPen(VLColor::cardChipText().resolve(this));
    // The text box ends at width − 16, which leaves the 4-pixel gap before the arrows that start
    // at width − 12.
    p.drawText(QRectF(7, 3, width() - 23, height() - 6), Qt::AlignLeft | Qt::AlignVCenter, labelText_);
}

void HistoryVariantChip::setHovered(bool hovered) {
    // Repaints only when the hover state really changes.
    if (hovered_ == hovered) return;
    hovered_ = hovered;
    update();
}

void HistoryVariantChip::enterEvent(QEnterEvent*) {
    setHovered(true);
    // A missing detail is passed as an empty string.
    VLTooltipController::shared().scheduleShow(this, tooltipTitle_, tooltipDetail_.value_or(QString()),
                                               VLTooltipEdge::above, hoverDelay);
}

void HistoryVariantChip::leaveEvent(QEvent*) {
    setHovered(false);
    VLTooltipController::shared().dismiss(this);
}

void HistoryVariantChip::mousePressEvent(QMouseEvent* event) {
    VLTooltipController::shared().dismiss(this);
    // The press is accepted here, so it is not passed on to the widgets behind the chip.
    event->accept();
}

void HistoryVariantChip::mouseReleaseEvent(QMouseEvent* event) {
    event->accept();
    if (event->button() != Qt::LeftButton) return;
    // Releasing outside the chip runs nothing, so dragging off the chip cancels the click.
    if (rect().contains(event->position().toPoint()) && onClick) {
        auto run = onClick;
        run();
    }
}

void HistoryVariantChip::hideEvent(QHideEvent*) { VLTooltipController::shared().dismiss(this); }

bool HistoryVariantChip::event(QEvent* event) {
    // Qt's own ToolTip event is swallowed, so only the kit tooltip appears. A pending tooltip is
    // dismissed before the chip changes parent.
    if (event->type() == QEvent::ToolTip) return true;
    if (event->type() == QEvent::ParentAboutToChange) VLTooltipController::shared().dismiss(this);
    return QWidget::event(event);
}

}  // namespace zeduv
