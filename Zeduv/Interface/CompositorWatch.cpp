/*
 * Keeps one cached compositor flag, read at construction and re-read by refresh, which emits
 * changed only when the value flips. The two-second timer runs only on xcb; elsewhere queryDisplay
 * always answers true.
 */
#include "Zeduv/Interface/CompositorWatch.h"

#include "Zeduv/Interface/QtDisplay.h"

#include <QGuiApplication>

#include <X11/Xlib.h>

#include <string>

namespace zeduv {

CompositorWatch::CompositorWatch() {
    active_ = queryDisplay();
    timer_.setInterval(2000);
    connect(&timer_, &QTimer::timeout, this, &CompositorWatch::refresh);
    if (QGuiApplication::platformName() == QLatin1String("xcb")) timer_.start();
}

CompositorWatch& CompositorWatch::shared() {
    static CompositorWatch* w = new CompositorWatch();  // lives until the process ends
    return *w;
}

bool CompositorWatch::queryDisplay() {
    if (QGuiApplication::platformName() != QLatin1String("xcb")) return true;
    Display* d = QtDisplay::x11();
    // Having no X display connection counts as not composited.
    if (!d) return false;
    // The selection name carries the default screen's number, and any owner of it means a
    // compositor runs.
    const std::string name = "_NET_WM_CM_S" + std::to_string(DefaultScreen(d));
    return XGetSelectionOwner(d, XInternAtom(d, name.c_str(), False)) != None;
}

void CompositorWatch::refresh() {
    const bool now = queryDisplay();
    if (now == active_) return;
    active_ = now;
    Q_EMIT changed(now);
}

}  // namespace zeduv
