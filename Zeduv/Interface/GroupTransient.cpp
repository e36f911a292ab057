#include "Zeduv/Interface/GroupTransient.h"

#include <QGuiApplication>
#include <QWidget>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace zeduv::GroupTransient {

void keepInFrontOfTheApplication(QWidget& window) {
    if (QGuiApplication::platformName() != QLatin1String("xcb") || !window.isWindow()) return;
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    Display* d = x11 ? x11->display() : nullptr;
    if (!d) return;
    // Qt writes its own WM_TRANSIENT_FOR as it maps the window: this one follows it, and the
    // window manager reads the change.
    const Window root = DefaultRootWindow(d);
    XChangeProperty(d, static_cast<Window>(window.winId()), XA_WM_TRANSIENT_FOR, XA_WINDOW, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&root), 1);
    XFlush(d);
}

}  // namespace zeduv::GroupTransient
