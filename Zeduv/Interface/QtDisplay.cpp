/*
 * Returns Qt's Xlib display when the platform plugin is xcb; under any other platform, or without
 * the X11 interface, it returns nullptr.
 */
#include "Zeduv/Interface/QtDisplay.h"

#include <QGuiApplication>

#include <X11/Xlib.h>

namespace zeduv::QtDisplay {

_XDisplay* x11() {
    if (QGuiApplication::platformName() != QLatin1String("xcb")) return nullptr;
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    return x11 ? x11->display() : nullptr;
}

}  // namespace zeduv::QtDisplay
