#include "Zeduv/Interface/WindowBorders.h"

#include "Zeduv/Interface/QtDisplay.h"

#include <QRect>
#include <QWidget>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <chrono>
#include <cmath>
#include <optional>
#include <thread>

namespace zeduv::WindowBorders {

namespace {

// Whether the window manager lists `feature` in _NET_SUPPORTED.
bool supports(Display* d, Atom feature) {
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    const Atom supported = XInternAtom(d, "_NET_SUPPORTED", False);
    if (XGetWindowProperty(d, DefaultRootWindow(d), supported, 0, 4096, False, XA_ATOM, &type, &format, &count, &after,
                           &data) != Success)
        return false;
    bool found = false;
    if (data && type == XA_ATOM && format == 32) {
        const auto* atoms = reinterpret_cast<const Atom*>(data);
        for (unsigned long i = 0; i < count && !found; ++i) found = atoms[i] == feature;
    }
    if (data) XFree(data);
    return found;
}

// _NET_FRAME_EXTENTS of `window` (left, right, top, bottom in device pixels), when set.
std::optional<QMargins> frameExtents(Display* d, Window window, Atom extents) {
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(d, window, extents, 0, 4, False, XA_CARDINAL, &type, &format, &count, &after, &data) != Success)
        return std::nullopt;
    std::optional<QMargins> margins;
    if (data && type == XA_CARDINAL && format == 32 && count == 4) {
        const auto* v = reinterpret_cast<const long*>(data);  // Xlib hands 32-bit items as longs
        margins = QMargins(static_cast<int>(v[0]), static_cast<int>(v[2]), static_cast<int>(v[1]), static_cast<int>(v[3]));
    }
    if (data) XFree(data);
    return margins;
}

// Asks the window manager for the borders it will give `window` and waits a little for its
// answer (it sets _NET_FRAME_EXTENTS on the window at once).
std::optional<QMargins> requestedExtents(QWidget& window) {
    Display* d = QtDisplay::x11();
    if (!d) return std::nullopt;
    const Atom request = XInternAtom(d, "_NET_REQUEST_FRAME_EXTENTS", False);
    const Atom extents = XInternAtom(d, "_NET_FRAME_EXTENTS", False);
    if (!supports(d, request)) return std::nullopt;
    const auto id = static_cast<Window>(window.winId());  // the native window, made now if need be
    XDeleteProperty(d, id, extents);  // an answer left from an earlier framing may be stale
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = id;
    event.xclient.message_type = request;
    event.xclient.format = 32;
    XSendEvent(d, DefaultRootWindow(d), False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(500);
    for (;;) {
        XSync(d, False);
        if (auto margins = frameExtents(d, id, extents)) return margins;
        if (std::chrono::steady_clock::now() >= deadline) return std::nullopt;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

// Device pixels to the window's pixels, rounded up: a border is never counted smaller.
QMargins logical(const QMargins& device, qreal ratio) {
    if (ratio <= 0) return device;
    auto side = [ratio](int v) { return static_cast<int>(std::ceil(v / ratio - 1e-6)); };
    return {side(device.left()), side(device.top()), side(device.right()), side(device.bottom())};
}

}  // namespace

QMargins of(QWidget& window) {
    if (window.isVisible()) {
        const QRect frame = window.frameGeometry(), client = window.geometry();
        const QMargins known(client.left() - frame.left(), client.top() - frame.top(), frame.right() - client.right(),
                             frame.bottom() - client.bottom());
        if (!known.isNull()) return known;
    }
    if (auto device = requestedExtents(window)) return logical(*device, window.devicePixelRatioF());
    return {};
}

}  // namespace zeduv::WindowBorders
