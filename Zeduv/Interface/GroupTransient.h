#pragma once
// A window kept in front of all of the application's windows, and only of those: on X11 it
// becomes transient for the application's window group (WM_TRANSIENT_FOR naming the root
// window, the convention window managers read as "for the whole group"), so a window the
// application opens or raises later never covers it, while other applications' windows still
// may. Qt makes a dialog without a parent transient for its client leader, which no window
// manager keeps anything above.
class QWidget;

namespace zeduv::GroupTransient {

// Applies to a shown top-level window; nothing on platforms other than X11.
void keepInFrontOfTheApplication(QWidget& window);

}  // namespace zeduv::GroupTransient
