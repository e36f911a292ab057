#pragma once
// The window manager's borders (title bar and edges) around a top-level window, in the
// window's own (logical) pixels. Once the window is framed they are what Qt reports; before
// its first showing they are what the window manager says it will give it (asked on X11
// through _NET_REQUEST_FRAME_EXTENTS), so that a window can be placed with its frame on the
// screen before it appears.
#include <QMargins>

class QWidget;

namespace zeduv::WindowBorders {

// The borders around `window` as far as they can be known now; none where neither Qt nor
// the window manager can tell.
QMargins of(QWidget& window);

}  // namespace zeduv::WindowBorders
