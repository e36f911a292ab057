#include "Zeduv/Interface/FloatingPanel.h"

#include "Zeduv/Interface/CompositorWatch.h"
#include "Zeduv/Interface/QtDisplay.h"

#include <QPainterPath>
#include <QImage>
#include <QPainter>
#include <QWindow>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/shape.h>

#include <cmath>
#include <vector>

namespace zeduv {
namespace {

Atom atom(Display* d, const char* name) { return XInternAtom(d, name, False); }

// The outline at the screen's own pixels as X rectangles: drawn smooth, each pixel kept when
// the outline covers at least half of it, one rectangle per run of kept pixels in a row.
std::vector<XRectangle> devicePixels(const QPainterPath& outline, QSize logicalSize, qreal ratio) {
    QImage coverage((QSizeF(logicalSize) * ratio).toSize(), QImage::Format_Alpha8);
    coverage.fill(0);
    {
        QPainter p(&coverage);
        p.setRenderHint(QPainter::Antialiasing);
        p.scale(ratio, ratio);
        p.fillPath(outline, Qt::black);
    }
    std::vector<XRectangle> rects;
    for (int y = 0; y < coverage.height(); ++y) {
        const uchar* row = coverage.constScanLine(y);
        for (int x = 0; x < coverage.width();) {
            if (row[x] < 128) {
                ++x;
                continue;
            }
            const int from = x;
            while (x < coverage.width() && row[x] >= 128) ++x;
            rects.push_back(XRectangle{static_cast<short>(from), static_cast<short>(y), static_cast<unsigned short>(x - from), 1});
        }
    }
    return rects;
}

}  // namespace

const char* FloatingPanel::windowTypeName(Kind kind) {
    switch (kind) {
    case Kind::utility: return "_NET_WM_WINDOW_TYPE_UTILITY";
    case Kind::popupMenu: return "_NET_WM_WINDOW_TYPE_POPUP_MENU";
    case Kind::dropdownMenu: return "_NET_WM_WINDOW_TYPE_DROPDOWN_MENU";
    case Kind::tooltip: return "_NET_WM_WINDOW_TYPE_TOOLTIP";
    case Kind::notification: return "_NET_WM_WINDOW_TYPE_NOTIFICATION";
    }
    return "_NET_WM_WINDOW_TYPE_UTILITY";
}

FloatingPanel::FloatingPanel(Options options, QWidget* parent) : QWidget(parent, Qt::Window), options_(options) {
    Qt::WindowFlags flags = Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::NoDropShadowWindowHint;
    if (!options_.takesFocus) flags |= Qt::WindowDoesNotAcceptFocus;
    if (options_.clickThrough) flags |= Qt::WindowTransparentForInput;
    setWindowFlags(flags);
    // An alpha channel always: with a compositor it is used, without one the mask clips.
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_ShowWithoutActivating, !options_.takesFocus);
    translucent_ = CompositorWatch::shared().isActive();
    connect(&CompositorWatch::shared(), &CompositorWatch::changed, this, &FloatingPanel::compositorChanged);
}

void FloatingPanel::setCornerRadius(double radius) {
    options_.cornerRadius = std::max(0.0, radius);
    applyShape();
    update();
}

QRegion FloatingPanel::shapeRegion() const {
    // A panel with an outline of its own: that outline at logical pixels.
    if (const QPainterPath outline = shapeOutline(); !outline.isEmpty())
        return QRegion(outline.toFillPolygon().toPolygon());
    if (options_.cornerRadius <= 0) return QRegion(rect());
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), options_.cornerRadius, options_.cornerRadius);
    return QRegion(path.toFillPolygon().toPolygon());
}

void FloatingPanel::setInputRegion(const QRegion& region) {
    inputRegion_ = region;
    applyInputShape();
}

void FloatingPanel::compositorChanged(bool active) {
    translucent_ = active;
    applyShape();
    update();
}

void FloatingPanel::showEvent(QShowEvent* event) {
    CompositorWatch::shared().refresh();
    translucent_ = CompositorWatch::shared().isActive();
    applyShape();
    applyX11Properties();  // the widget is shown before its window is mapped
    QWidget::showEvent(event);
    applyInputShape();
}

void FloatingPanel::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    applyShape();
}

QPainterPath FloatingPanel::shapeOutline() const { return {}; }

void FloatingPanel::setCutAway(bool cutAway) {
    if (cutAway_ == cutAway) return;
    cutAway_ = cutAway;
    applyShape();
}

void FloatingPanel::applyShape() {
    // Without a compositor the corners outside the rounded shape would show black.
    if (!translucent_) {
        if (cutAway_ && applyDeviceShape(QPainterPath())) return;  // covers no pixel: nothing is left
        const QPainterPath outline = shapeOutline();
        if (!outline.isEmpty() && applyDeviceShape(outline)) return;
    }
    clearDeviceShape();
    const QRegion shape = translucent_ ? QRegion() : shapeRegion();
    if (shape.isEmpty() || shape == QRegion(rect())) clearMask();
    else setMask(shape);
}

bool FloatingPanel::applyDeviceShape(const QPainterPath& outline) {
    Display* d = QtDisplay::x11();
    if (!d || !windowHandle() || !testAttribute(Qt::WA_WState_Created)) return false;
    // Qt's mask is in logical pixels and would set the coarse shape again.
    clearMask();
    std::vector<XRectangle> rects = devicePixels(outline, size(), devicePixelRatioF());
    XShapeCombineRectangles(d, static_cast<Window>(winId()), ShapeBounding, 0, 0, rects.data(), static_cast<int>(rects.size()),
                            ShapeSet, YXBanded);
    XFlush(d);
    deviceShape_ = true;
    return true;
}

void FloatingPanel::clearDeviceShape() {
    if (!deviceShape_) return;
    deviceShape_ = false;
    Display* d = QtDisplay::x11();
    if (!d || !testAttribute(Qt::WA_WState_Created)) return;
    XShapeCombineMask(d, static_cast<Window>(winId()), ShapeBounding, 0, 0, None, ShapeSet);
    XFlush(d);
}

void FloatingPanel::applyX11Properties() {
    Display* d = QtDisplay::x11();
    if (!d || !windowHandle()) return;
    const Window w = static_cast<Window>(winId());
    const Atom type = atom(d, windowTypeName(options_.kind));
    XChangeProperty(d, w, atom(d, "_NET_WM_WINDOW_TYPE"), XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&type), 1);
    // On every desktop. Set before the window is mapped, where the window manager reads them
    // (Qt keeps state atoms it does not manage itself).
    const long all = 0xFFFFFFFF;
    XChangeProperty(d, w, atom(d, "_NET_WM_DESKTOP"), XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&all), 1);
    XFlush(d);
}

void FloatingPanel::applyInputShape() {
    Display* d = QtDisplay::x11();
    if (!d || !windowHandle() || !testAttribute(Qt::WA_WState_Created)) return;
    const Window w = static_cast<Window>(winId());
    if (options_.clickThrough) {
        // No input at all: restoring the full shape here would undo click-through.
        XShapeCombineRectangles(d, w, ShapeInput, 0, 0, nullptr, 0, ShapeSet, Unsorted);
    } else if (inputRegion_.isEmpty()) {
        XShapeCombineMask(d, w, ShapeInput, 0, 0, None, ShapeSet);
    } else {
        const qreal ratio = devicePixelRatioF();
        std::vector<XRectangle> rects;
        for (const QRect& r : inputRegion_) {
            rects.push_back(XRectangle{static_cast<short>(std::floor(r.x() * ratio)), static_cast<short>(std::floor(r.y() * ratio)),
                                       static_cast<unsigned short>(std::ceil(r.width() * ratio)),
                                       static_cast<unsigned short>(std::ceil(r.height() * ratio))});
        }
        XShapeCombineRectangles(d, w, ShapeInput, 0, 0, rects.data(), static_cast<int>(rects.size()), ShapeSet, Unsorted);
    }
    XFlush(d);
}

}  // namespace zeduv
