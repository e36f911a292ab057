/*
 * Lays out a star label and a word-wrapped text label inside a rounded tinted box. The banner
 * reports height-for-width, so layouts grow it as the text wraps. resizeEvent places both labels
 * from the same width sum that heightForWidth uses.
 */
#include "Zeduv/Styles/CloudInfoBannerView.h"

#include "Zeduv/Interface/DynamicColor.h"
#include "Zeduv/Interface/HexColor.h"
#include "Zeduv/Interface/KitLabel.h"
#include "Zeduv/Interface/VLColor.h"
#include "Zeduv/Interface/VLFont.h"

#include <QPainter>

namespace zeduv {

namespace {
constexpr int bannerEdge = 12;
constexpr int starGap = 10;
constexpr int bannerPad = 7;
constexpr int noteMinimumHeight = 30;
}  // namespace

CloudInfoBannerView::CloudInfoBannerView(const QString& text, QWidget* parent)
    : QWidget(parent), star_(new KitLabel(QStringLiteral("✦"), this)), text_(new KitLabel(text, this)) {
    star_->setFont(VLFont::system(11, QFont::Normal));
    star_->setColor(VLColor::premium());
    text_->setFont(VLFont::system(11, QFont::Normal));
    static const DynamicColor ink = vlDynamic(hexColor("#e9dcff"), hexColor("#4c3f8f"));
    text_->setColor(ink);
    text_->setWordWrap(true);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

int CloudInfoBannerView::textWidthFor(int width) const {
    // The text gets what remains after both 12 edges, the star and the 10 gap. At width 360 that
    // is 326 minus the star's width. The minimum of 1 keeps very narrow widths from going to zero
    // or negative.
    return std::max(1, width - bannerEdge - star_->sizeHint().width() - starGap - bannerEdge);
}

int CloudInfoBannerView::heightForWidth(int width) const {
    // The wrapped text height gets 7 added above and below. One 14-high line gives 28, which is
    // raised to the 30 minimum.
    return std::max(noteMinimumHeight, text_->heightForWidth(textWidthFor(width)) + 2 * bannerPad);
}

QSize CloudInfoBannerView::sizeHint() const { return {360, heightForWidth(360)}; }
QSize CloudInfoBannerView::minimumSizeHint() const { return {120, noteMinimumHeight}; }

void CloudInfoBannerView::resizeEvent(QResizeEvent*) {
    const QSize starSize = star_->sizeHint();
    star_->setGeometry(bannerEdge, (height() - starSize.height()) / 2, starSize.width(), starSize.height());
    const int textWidth = textWidthFor(width());
    // The text is capped at the padded inner height. When a layout gives less than the preferred
    // height, the label stays inside the box instead of spilling over the padding.
    const int textHeight = std::min(text_->heightForWidth(textWidth), std::max(0, height() - 2 * bannerPad));
    text_->setGeometry(bannerEdge + starSize.width() + starGap, (height() - textHeight) / 2, textWidth, textHeight);
}

void CloudInfoBannerView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QColor fill = VLColor::premium().resolve(this);
    QColor border = fill;
    // The fill and the border start from the same premium colour and differ only in alpha.
    fill.setAlphaF(0.10f);
    border.setAlphaF(0.28f);
    p.setPen(QPen(border, 1));
    p.setBrush(fill);
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 11, 11);
}

}  // namespace zeduv
