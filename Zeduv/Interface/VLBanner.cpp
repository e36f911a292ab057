/*
 * Paints a tinted banner with a mark at the left, a wrapped title and message, and for premium an
 * upgrade pill at the right. A title makes it a card, and no title makes it inline. Height follows
 * width: textChromeWidth is the horizontal room not given to text, textWidthFor subtracts it,
 * textHeightFor stacks the labels' heights, and heightForWidth adds the insets and takes the pill
 * and mark heights as lower bounds. layoutContents places the children with the same arithmetic
 * after each resize. paintEvent draws the wash, the border and the mark.
 */
#include "Zeduv/Interface/VLBanner.h"

#include "Zeduv/Interface/VLFont.h"
#include "Zeduv/Interface/ControlPaint.h"
#include "Zeduv/Interface/KitLabel.h"
#include "Zeduv/Interface/VLButton.h"
#include "Zeduv/Interface/VLColor.h"

#include <QFontMetricsF>
#include <QLinearGradient>
#include <QPainter>
#include <QPointer>

#include <algorithm>
#include <cmath>

namespace zeduv {

namespace {
// A UTF-16 literal, so markText can build the QString with fromUtf16.
constexpr auto star = u"✦";
// The narrowest text column that minimumSizeHint allows.
constexpr double minimumTextWidth = 80;
}

VLBanner::VLBanner(Kind kind, std::optional<QString> title, const QString& message, std::optional<QString> upgradeTitle,
                   std::optional<QString> glyph, QWidget* parent)
    : QWidget(parent), kind_(kind), shape_(title ? Layout::card : Layout::inlined) {
    // Premium ignores a given glyph; its mark is always the star.
    hasGlyph_ = glyph.has_value() && kind_ != Kind::premium;
    if (hasGlyph_) glyph_ = *glyph;

    messageLabel_ = new KitLabel(message, this);
    messageLabel_->setFont(VLFont::system(kit::bannerMessageFontSize, QFont::Normal));
    // messageColor reads shape_, which the initializer list has already set.
    messageLabel_->setColor(messageColor());
    messageLabel_->setWordWrap(true);

    if (title) {
        titleLabel_ = new KitLabel(*title, this);
        titleLabel_->setFont(VLFont::display(kit::bannerTitleFontSize, 700));
        titleLabel_->setColor(ControlPaint::pair("#f0e8ff", "#2a1f52"));
        titleLabel_->setWordWrap(true);
    }

    if (kind_ == Kind::premium && upgradeTitle) {
        // The pill exists only for premium with an upgrade title; textChromeWidth and
        // heightForWidth read its size.
        upgradePill_ = new VLButton(*upgradeTitle, VLButton::Style::upgrade, metrics().pillSize, this);
        // The banner may be gone by the time the pill's click arrives.
        QPointer<VLBanner> self(this);
        upgradePill_->onClick = [self] {
            if (!self || !self->onUpgrade) return;
            // A copy is called, so the call runs in full even if onUpgrade is reassigned during
            // it.
            auto callback = self->onUpgrade;
            callback();
        };
    }
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    QSizePolicy policy = sizePolicy();
    // With this flag, layouts call heightForWidth() for the wrapped text.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

DynamicColor VLBanner::tint() const {
    switch (kind_) {
    case Kind::info: return VLColor::info();
    case Kind::warning: return VLColor::warning();
    case Kind::success: return VLColor::success();
    case Kind::premium: return VLColor::premium();
    case Kind::pending: return VLColor::pin();
    }
    return VLColor::info();
}

DynamicColor VLBanner::messageColor() const {
    switch (kind_) {
    case Kind::info: return ControlPaint::pair("#cfe4ff", "#2f4f7a");
    case Kind::warning: return ControlPaint::pair("#ffdcc9", "#7a3a12");
    case Kind::success: return ControlPaint::pair("#d7ffe8", "#14613a");
    case Kind::premium:
        // For premium, the card shape and the inline shape use different message colours.
        return shape_ == Layout::card ? ControlPaint::pair("#cbbdf0", "#4c3f8f") : ControlPaint::pair("#e9dcff", "#4c3f8f");
    case Kind::pending: return ControlPaint::pair("#ffecb8", "#7a5600");
    }
    return VLColor::textSecondary();
}

std::optional<QString> VLBanner::markText() const {
    if (kind_ == Kind::premium) return QString::fromUtf16(star);
    if (hasGlyph_) return glyph_;
    return std::nullopt;
}

QFont VLBanner::markFont() const {
    // The star in regular weight, a glyph in semibold.
    return VLFont::system(metrics().markFontSize, kind_ == Kind::premium ? QFont::Normal : QFont::DemiBold);
}

QSizeF VLBanner::markSize() const {
    const auto text = markText();
    // Without mark text the mark is a square dot; text is measured with its width rounded up.
    if (!text) return {kit::bannerDotSize, kit::bannerDotSize};
    const QFontMetricsF m(markFont());
    return {std::ceil(m.horizontalAdvance(*text)), m.height()};
}

QRectF VLBanner::markRect() const {
    const QSizeF s = markSize();
    // Vertically centred, markInset from the left.
    return {metrics().markInset, (height() - s.height()) / 2, s.width(), s.height()};
}

double VLBanner::textChromeWidth() const {
    const auto m = metrics();
    double trailing = m.textGap;
    if (upgradePill_) trailing += upgradePill_->sizeHint().width() + m.pillInset;
    // For example, with an inset of 12, a mark of 14, a gap of 8, a text gap of 12, and an 80-wide
    // pill with an inset of 12, the chrome is 138.
    return m.markInset + markSize().width() + m.markGap + trailing;
}

// Never negative for a narrow banner.
double VLBanner::textWidthFor(double width) const { return std::max(0.0, width - textChromeWidth()); }

double VLBanner::textHeightFor(double textWidth) const {
    // Floored and at least 1, the same as layoutContents, so the measured and placed heights
    // agree.
    const int w = std::max(1, static_cast<int>(std::floor(textWidth)));
    double h = messageLabel_->heightForWidth(w);
    // The spacing is added only when there is a title.
    if (titleLabel_) h += titleLabel_->heightForWidth(w) + kit::bannerTextSpacing;
    return h;
}

int VLBanner::heightForWidth(int width) const {
    // A layout asks with its cell's width, also when the banner's own width is capped.
    width = std::min(width, maximumWidth());
    const auto m = metrics();
    // The text height plus the top and bottom insets; the pill's height plus insets and the mark's
    // height are lower bounds.
    double h = textHeightFor(textWidthFor(width)) + 2 * m.verticalInset;
    if (upgradePill_) h = std::max(h, upgradePill_->sizeHint().height() + 2 * m.verticalInset);
    h = std::max(h, markSize().height());
    return static_cast<int>(std::ceil(h));
}

QSize VLBanner::sizeHint() const {
    // The preferred width is 360, and the height follows from it.
    const int w = 360;
    return {w, heightForWidth(w)};
}

QSize VLBanner::minimumSizeHint() const {
    // Room for a narrow text column beside the mark and the pill.
    const int w = static_cast<int>(std::ceil(textChromeWidth() + minimumTextWidth));
    return {w, heightForWidth(w)};
}

void VLBanner::layoutContents() {
    const auto m = metrics();
    const double textWidth = textWidthFor(width());
    const double textX = m.markInset + markSize().width() + m.markGap;
    const double textHeight = textHeightFor(textWidth);
    // The text block is centred vertically: title, then spacing, then message.
    double y = (height() - textHeight) / 2;
    const int w = std::max(1, static_cast<int>(std::floor(textWidth)));
    if (titleLabel_) {
        const int th = titleLabel_->heightForWidth(w);
        titleLabel_->setGeometry(QRectF(textX, y, w, th).toRect());
        y += th + kit::bannerTextSpacing;
    }
    messageLabel_->setGeometry(QRectF(textX, y, w, messageLabel_->heightForWidth(w)).toRect());
    if (upgradePill_) {
        const QSize pill = upgradePill_->sizeHint();
        // Right-aligned pillInset from the edge and centred vertically.
        upgradePill_->setGeometry(QRectF(width() - m.pillInset - pill.width(), (height() - pill.height()) / 2.0,
                                         pill.width(), pill.height())
                                      .toRect());
    }
}

void VLBanner::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // The children are placed again after every resize.
    layoutContents();
}

void VLBanner::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const auto m = metrics();
    const QRectF bounds = rect();
    const QPainterPath box = ControlPaint::roundedRect(bounds, m.cornerRadius);
    const QColor t = tint().resolve(this);
    QColor border;
    // Premium gets a premium-to-destructive wash at 16% and 10% with a 40% premium border; other
    // kinds get the tint at 10% with a 30% border.
    if (kind_ == Kind::premium) {
        QLinearGradient wash(bounds.left(), bounds.center().y(), bounds.right(), bounds.center().y());
        wash.setColorAt(0, ControlPaint::withAlpha(VLColor::premium().resolve(this), 0.16));
        wash.setColorAt(1, ControlPaint::withAlpha(VLColor::destructive().resolve(this), 0.10));
        painter.fillPath(box, wash);
        border = ControlPaint::withAlpha(VLColor::premium().resolve(this), 0.4);
    } else {
        painter.fillPath(box, ControlPaint::withAlpha(t, 0.1));
        border = ControlPaint::withAlpha(t, 0.3);
    }
    painter.setPen(QPen(border, 1));
    painter.setBrush(Qt::NoBrush);
    // Inset by 0.5 so the 1 px pen lands on whole pixels; the radius shrinks by 0.5 to stay
    // concentric.
    painter.drawPath(ControlPaint::roundedRect(bounds.adjusted(0.5, 0.5, -0.5, -0.5), m.cornerRadius - 0.5));

    const QRectF mark = markRect();
    if (const auto text = markText()) {
        painter.setFont(markFont());
        // The star takes the premium colour; a glyph takes the kind's tint.
        painter.setPen(kind_ == Kind::premium ? VLColor::premium().resolve(this) : t);
        painter.drawText(mark, Qt::AlignCenter | Qt::TextSingleLine, *text);
    } else {
        painter.setPen(Qt::NoPen);
        painter.setBrush(t);
        // With no text, a filled dot with corners of 4.
        painter.drawRoundedRect(mark, 4, 4);
    }
}

}  // namespace zeduv
