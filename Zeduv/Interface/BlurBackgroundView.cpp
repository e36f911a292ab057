/*
 * Paints a rounded translucent violet-black tint and, when shown, asks the compositor to blur
 * behind its top-level window. blurBehindAvailable requires an X11 display, an active compositor
 * and the blur atom among the root window's properties. requestBlurBehind then sets that atom on
 * the window with an empty region and records the outcome in blurring_. paintEvent combines
 * blurring_ with the compositor's state to pick the tint's alpha, and the request is repeated at
 * every show event.
 */
#include "Zeduv/Interface/BlurBackgroundView.h"

#include "Zeduv/Interface/CompositorWatch.h"
#include "Zeduv/Interface/QtDisplay.h"
#include "Zeduv/Interface/HexColor.h"

#include <QPainter>
#include <QPainterPath>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace zeduv {
namespace {
constexpr const char* blurAtom = "_KDE_NET_WM_BLUR_BEHIND_REGION";
}  // namespace

BlurBackgroundView::BlurBackgroundView(QWidget* parent) : QWidget(parent) {
    // Both attributes leave the area outside the rounded path see-through, so only the path is
    // painted.
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_NoSystemBackground);
}

void BlurBackgroundView::setCornerRadius(double radius) {
    // A negative radius clamps to 0, a plain rectangle.
    cornerRadius_ = std::max(0.0, radius);
    update();
}

double BlurBackgroundView::tintAlpha(bool blurBehind, bool composited) {
    // Without a compositor the tint is fully opaque. With one, alpha is 0.94 when the blur is on,
    // else the denser 0.975.
    if (!composited) return 1.0;
    return blurBehind ? 0.94 : 0.975;
}

bool BlurBackgroundView::blurBehindAvailable() {
    Display* d = QtDisplay::x11();
    if (!d || !CompositorWatch::shared().isActive()) return false;
    // KWin's blur effect announces itself with a property of that name on the root window.
    const Atom atom = XInternAtom(d, blurAtom, True);
    // None means the atom was never created on this display, so the root window cannot carry the
    // property.
    if (atom == None) return false;
    int count = 0;
    Atom* props = XListProperties(d, DefaultRootWindow(d), &count);
    bool found = false;
    for (int i = 0; i < count && !found; ++i) found = props[i] == atom;
    // The property list is released with XFree; it may be null when count is 0.
    if (props) XFree(props);
    return found;
}

void BlurBackgroundView::requestBlurBehind() {
    // Reset first, so every early return leaves the tint at its no-blur alpha.
    blurring_ = false;
    Display* d = QtDisplay::x11();
    QWidget* top = window();
    if (!d || !top || !top->windowHandle() || !blurBehindAvailable()) return;
    // An empty region blurs behind the whole window; the window's shape rounds it.
    const Atom atom = XInternAtom(d, blurAtom, False);
    XChangeProperty(d, static_cast<Window>(top->winId()), atom, XA_CARDINAL, 32, PropModeReplace, nullptr, 0);
    // Flushed so the server receives the property now rather than with the next batch of requests.
    XFlush(d);
    blurring_ = true;
}

void BlurBackgroundView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    requestBlurBehind();
}

void BlurBackgroundView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QColor tint = hexColor("#171432");
    tint.setAlphaF(tintAlpha(blurring_, CompositorWatch::shared().isActive()));
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), cornerRadius_, cornerRadius_);
    p.fillPath(path, tint);
}

}  // namespace zeduv
