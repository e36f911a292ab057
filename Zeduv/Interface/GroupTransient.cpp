#include "Zeduv/Interface/GroupTransient.h"

#include "Zeduv/Interface/QtDisplay.h"

#include <QWidget>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace zeduv::GroupTransient {

void keepInFrontOfTheApplication(QWidget& window) {
    Display* d = QtDisplay::x11();
    if (!d || !window.isWindow()) return;
    // Qt writes its own WM_TRANSIENT_FOR as it maps the window: this one follows it, and the
    // window manager reads the change.
    const Window root = DefaultRootWindow(d);
    XChangeProperty(d, static_cast<Window>(window.winId()), XA_WM_TRANSIENT_FOR, XA_WINDOW, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&root), 1);
    XFlush(d);
}

}  // namespace zeduv::GroupTransient
