#pragma once
// Qt's own connection to the X server, for the few window properties Qt has no call for
// (shapes, frame extents, transient-for, the compositor's selection). Include Xlib's header
// beside this one to use it as a Display*.
struct _XDisplay;

namespace zeduv::QtDisplay {

// Qt's X display under the xcb platform; nullptr under any other (offscreen, Wayland).
_XDisplay* x11();

}  // namespace zeduv::QtDisplay
