/*
 * Lays segments out across the widget's width and draws a capsule track, a pill behind the
 * selected segment, and the titles. Every layout passes through layoutPill. It stores the target
 * in pill_ and either starts a "pill" animation from the rect drawn now, or drops any animation so
 * the pill jumps. pillRect reads the current frame, so painting follows the slide. Construction,
 * resizes and setSelectedIndex lay out without animation. Only a click animates and notifies the
 * owner, first through onChange and then through selectionChanged.
 */
#include "Zeduv/Interface/VLSegmented.h"

#include "Zeduv/Interface/VLFont.h"
#include "Zeduv/Interface/ControlPaint.h"
#include "Zeduv/Interface/MotionPreference.h"
#include "Zeduv/Interface/TimingCurve.h"
#include "Zeduv/Interface/VLColor.h"
#include "kit/ControlMetrics.h"

#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>

#include <cmath>

namespace zeduv {

namespace {

const DynamicColor& trackColor() {
    // Each colour is built once on first use and shared by every control.
    static const DynamicColor c = ControlPaint::pair("#241f4a", "#e6e0f8");
    return c;
}
const DynamicColor& segmentFill() {
    static const DynamicColor c = ControlPaint::pair("#e9e4ff", "#ffffff");
    return c;
}
// Ink on the active fill, which is light in both appearances.
const DynamicColor& selectedTitle() {
    static const DynamicColor c = ControlPaint::pair("#1b0d33", "#241f4a");
    return c;
}

constexpr int segmentedHeight = 28;

}  // namespace

VLSegmented::VLSegmented(const QStringList& items, int selectedIndex, QWidget* parent)
    : QWidget(parent), titles_(items), selectedIndex_(selectedIndex) {
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    // Places the pill at once; resizeEvent lays it out again whenever the width changes.
    layoutPill(false);
}

QFont VLSegmented::titleFont() const { return VLFont::system(kit::segmentFontSize, QFont::DemiBold); }

double VLSegmented::preferredWidth(int index) const {
    if (index < 0 || index >= titles_.size()) return 0;
    // The width is rounded up so the text always fits; a title 37.2 wide with padding p takes 38 +
    // 2p.
    return std::ceil(QFontMetricsF(titleFont()).horizontalAdvance(titles_[index])) + 2 * kit::segmentLabelPadding;
}

QSize VLSegmented::sizeHint() const {
    double width = 2 * kit::segmentedTrackPadding;
    // The hint is the sum of the preferred widths plus the track padding on both sides, with the
    // height fixed at 28.
    for (int i = 0; i < titles_.size(); ++i) width += preferredWidth(i);
    return {static_cast<int>(std::ceil(width)), segmentedHeight};
}

QRectF VLSegmented::segmentRect(int index) const {
    if (index < 0 || index >= titles_.size()) return {};
    // Room beyond the preferred widths is shared equally.
    const double pad = kit::segmentedTrackPadding;
    double preferred = 0;
    for (int i = 0; i < titles_.size(); ++i) preferred += preferredWidth(i);
    // The index check above ensures at least one title, so the division never uses zero. For
    // example, 3 segments whose preferred widths total 200, with 296 available inside the padding,
    // gain 32 each. A narrower widget gives 0, and the segments keep their preferred widths past
    // the right edge.
    const double extra = std::max(0.0, width() - 2 * pad - preferred) / titles_.size();
    double x = pad;
    for (int i = 0; i < index; ++i) x += preferredWidth(i) + extra;
    return {x, pad, preferredWidth(index) + extra, height() - 2 * pad};
}

std::optional<QRectF> VLSegmented::pillRect() const {
    if (!pill_) return std::nullopt;
    // presentation receives pill_ as the resting value of the "pill" key.
    return animations_.presentation(pillKey, *pill_).toRectF();
}

void VLSegmented::setSelectedIndex(int index) {
    selectedIndex_ = index;
    layoutPill(false);
}

void VLSegmented::layoutPill(bool animated) {
    // When kit::segmentPillIndex gives no index, the animation and pill_ are cleared, so no pill
    // is drawn and no title shows as selected.
    const auto at = kit::segmentPillIndex(selectedIndex_, static_cast<int>(titles_.size()));
    if (!at) {
        animations_.remove(pillKey);
        pill_.reset();
        update();
        return;
    }
    const QRectF target = segmentRect(*at);
    // This is read before pill_ changes, so a slide starts from the pill as drawn now, even in the
    // middle of an earlier slide.
    const std::optional<QRectF> from = pillRect();
    pill_ = target;
    // When there was no pill before, there is nothing to slide from, and the pill appears in
    // place.
    if (animated && from && !MotionPreference::reduceMotion()) {
        // Each frame only repaints; paintEvent reads the frame back through pillRect.
        animations_.animate(pillKey, *from, target, 180, TimingCurve::easeOut(), [this](const QVariant&) { update(); });
    } else {
        // Removing the old animation keeps an earlier slide from overriding the jump.
        animations_.remove(pillKey);
    }
    update();
}

void VLSegmented::segmentClicked(int index) {
    // A click on the selected segment does nothing, so the callback and the signal fire only on a
    // change.
    if (index == selectedIndex_) return;
    selectedIndex_ = index;
    layoutPill(true);
    // The owner may rebuild its pane (and delete this control) in the callback.
    QPointer<VLSegmented> self(this);
    // The copy keeps the callable alive even if the callback deletes this control together with
    // onChange.
    if (auto callback = onChange) callback(index);
    if (self) Q_EMIT selectionChanged(index);
}

void VLSegmented::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF bounds = rect();
    painter.fillPath(ControlPaint::roundedRect(bounds, bounds.height() / 2), trackColor().resolve(this));
    if (const auto pill = pillRect())
        painter.fillPath(ControlPaint::roundedRect(*pill, pill->height() / 2), segmentFill().resolve(this));
    painter.setFont(titleFont());
    for (int i = 0; i < titles_.size(); ++i) {
        // A title shows as selected only while a pill exists, so an index without a pill leaves
        // every title in the secondary colour.
        const bool selected = pill_ && i == selectedIndex_;
        painter.setPen(selected ? selectedTitle().resolve(this) : VLColor::textSecondary().resolve(this));
        painter.drawText(segmentRect(i), Qt::AlignCenter | Qt::TextSingleLine, titles_[i]);
    }
}

void VLSegmented::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    layoutPill(false);
}

void VLSegmented::mousePressEvent(QMouseEvent* event) {
    // The event is accepted before the checks, so presses never reach the parent, even when the
    // control is disabled or the press misses every segment.
    event->accept();
    if (event->button() != Qt::LeftButton || !isEnabled()) return;
    for (int i = 0; i < titles_.size(); ++i) {
        if (segmentRect(i).contains(event->position())) return segmentClicked(i);
    }
}

}  // namespace zeduv
