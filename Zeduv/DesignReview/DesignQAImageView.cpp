/*
 * Holds one image and paints it scaled to fit the widget, proportions kept and centred.
 * templateTinted makes a one-colour copy of an image's shape that such a view can show.
 */
#include "Zeduv/DesignReview/DesignQAImageView.h"

#include <QPainter>

namespace zeduv {

DesignQAImageView::DesignQAImageView(QImage image, QWidget* parent) : QWidget(parent), image_(std::move(image)) {}

QImage DesignQAImageView::templateTinted(const QImage& image, const QColor& color) {
    QImage tinted(image.size(), QImage::Format_ARGB32_Premultiplied);
    tinted.setDevicePixelRatio(image.devicePixelRatio());
    tinted.fill(Qt::transparent);
    QPainter p(&tinted);
    p.drawImage(QPointF(0, 0), image);
    // SourceAtop paints the colour only where the drawn image already has alpha. The shape and its
    // edge softness stay, and the image's own colours are replaced.
    p.setCompositionMode(QPainter::CompositionMode_SourceAtop);
    p.fillRect(QRectF(QPointF(0, 0), image.deviceIndependentSize()), color);
    p.end();
    return tinted;
}

void DesignQAImageView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const QSizeF source = image_.deviceIndependentSize();
    const QSizeF fitted = source.scaled(QSizeF(size()), Qt::KeepAspectRatio);
    // A 22×22 image in a 66×44 widget fits to 44×44 and is offset by 11 on x and 0 on y.
    const QRectF target(QPointF((width() - fitted.width()) / 2, (height() - fitted.height()) / 2), fitted);
    p.drawImage(target, image_);
}

}  // namespace zeduv
