/*
 * Draws wrapped text with optional format ranges and reports the height that wrapping needs.
 * heightForWidth and paintEvent each build a fresh QTextLayout through layOut, so the measured
 * height and the drawn lines wrap the same way. Painting goes to an offscreen layer first. Inside
 * a TextScrollView whose fade is applied, that layer is masked by a vertical gradient before it is
 * drawn on the widget.
 */
#include "Zeduv/History/CardTextLabel.h"

#include "Zeduv/History/TextScrollView.h"
#include "Zeduv/Interface/PlainText.h"
#include "Zeduv/Interface/VLFont.h"

#include <QLinearGradient>
#include <QPainter>
#include <QScrollBar>
#include <QTextOption>

#include <cmath>

namespace zeduv {

CardTextLabel::CardTextLabel(QWidget* parent) : QWidget(parent) {
    setFont(VLFont::system(14));
    // Mouse events pass to whatever lies below.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void CardTextLabel::setPlainText(const QString& text, const QColor& color) {
    text_ = text;
    formats_.clear();
    color_ = color;
    updateGeometry();
    update();
}

void CardTextLabel::setStyledText(const FormattedText& styled, const QColor& color) {
    text_ = styled.text;
    formats_ = styled.formats;
    color_ = color;
    updateGeometry();
    update();
}

qreal CardTextLabel::layOut(QTextLayout& layout, qreal width) const {
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.setFont(font());
    layout.setFormats(formats_);
    const qreal leading = QFontMetricsF(font()).leading();
    qreal y = 0;
    layout.beginLayout();
    for (;;) {
        QTextLine line = layout.createLine();
        if (!line.isValid()) break;
        // A zero or negative width is taken as 1, so each line still gets a positive width.
        line.setLineWidth(std::max<qreal>(width, 1));
        y += leading;
        line.setPosition(QPointF(0, y));
        y += line.height();
    }
    layout.endLayout();
    return y;
}

int CardTextLabel::heightForWidth(int width) const {
    QTextLayout layout(PlainText::forLayout(text_));
    return static_cast<int>(std::ceil(layOut(layout, width)));
}

QSize CardTextLabel::sizeHint() const { return {242, heightForWidth(242)}; }

void CardTextLabel::paintEvent(QPaintEvent*) {
    QTextLayout layout(PlainText::forLayout(text_));
    layOut(layout, width());

    // The text is drawn into a layer of its own, then faded at the scroll area's edges.
    const qreal dpr = devicePixelRatioF();
    // Sized in device pixels so the text stays sharp on high-density screens.
    QImage layer(size() * dpr, QImage::Format_ARGB32_Premultiplied);
    layer.setDevicePixelRatio(dpr);
    layer.fill(Qt::transparent);
    {
        QPainter p(&layer);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::TextAntialiasing);
        p.setPen(color_);
        layout.draw(&p, QPointF(0, 0));
        if (auto* area = TextScrollView::enclosing(this)) {
            const auto& mask = area->fadeMask();
            if (mask.applied) {
                // The area's top edge in label coordinates, so the gradient follows the area as
                // the label scrolls.
                const QPoint top = mapFrom(area, QPoint(0, 0));
                const auto stops = area->fadeStops();
                QLinearGradient fade(QPointF(0, top.y()), QPointF(0, top.y() + mask.frame.height()));
                fade.setColorAt(0, Qt::transparent);
                // A fade stop at 0 would repeat the stop set just above, so it is added only when
                // positive.
                if (stops[0] > 0) fade.setColorAt(stops[0], Qt::transparent);
                fade.setColorAt(stops[1], Qt::white);
                fade.setColorAt(stops[2], Qt::white);
                fade.setColorAt(stops[3], Qt::transparent);
                // DestinationIn keeps each text pixel only as far as the gradient is opaque there,
                // so text under the transparent stops fades out.
                p.setCompositionMode(QPainter::CompositionMode_DestinationIn);
                p.fillRect(QRectF(0, 0, width(), height()), fade);
            }
        }
    }
    QPainter painter(this);
    painter.drawImage(QPointF(0, 0), layer);
}

}  // namespace zeduv
