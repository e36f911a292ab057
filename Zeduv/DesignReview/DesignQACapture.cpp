/*
 * Renders a review view offscreen. It shows the view's window unmapped, drains posted events and
 * runs the session clock to its end, and activates every layout down the tree. It then paints the
 * view and its children into a transparent premultiplied image at pixelsPerPoint, and capture
 * hands that image to the session's gallery.
 */
#include "Zeduv/DesignReview/DesignQACapture.h"

#include "Zeduv/DesignReview/DesignQASession.h"

#include <QLayout>
#include <QPainter>

#include <cmath>

namespace zeduv::DesignQACapture {

namespace {

void activateLayouts(QWidget& view) {
    if (QLayout* layout = view.layout()) layout->activate();
    // Parents activate before their direct children, so each layout sets its children's sizes
    // before their own layouts run.
    for (QWidget* child : view.findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) activateLayouts(*child);
}

}  // namespace

void showUnmapped(QWidget& view) {
    QWidget* window = view.window();
    if (!window->isVisible()) {
        // The attribute is set before show, so the window is never mapped; a window that is
        // already visible is left alone.
        window->setAttribute(Qt::WA_DontShowOnScreen);
        window->show();
    }
    if (!view.isVisible()) view.show();
}

void finish() {
    DesignQAClock::settle();
    DesignQASession::current().clock().finish();
}

QImage render(QWidget& view) {
    showUnmapped(view);
    finish();
    activateLayouts(view);
    // A second settle delivers whatever activating the layouts posted.
    DesignQAClock::settle();
    const QSize pixels(int(std::lround(view.width() * pixelsPerPoint)), int(std::lround(view.height() * pixelsPerPoint)));
    // A zero-sized view gives a null image, which the gallery's encoder refuses, so the write is
    // reported as a failure.
    if (pixels.isEmpty()) return {};
    QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
    // At ratio 2, a 100×50-point view fills 200×100 pixels while painting in point coordinates.
    image.setDevicePixelRatio(pixelsPerPoint);
    image.fill(Qt::transparent);
    view.render(&image, QPoint(), QRegion(), QWidget::DrawWindowBackground | QWidget::DrawChildren);
    return image;
}

bool capture(QWidget& view, const std::string& fileName) {
    const QImage image = render(view);
    return DesignQASession::current().gallery().write(image, fileName);
}

}  // namespace zeduv::DesignQACapture
