#pragma once
// The modal alerts of the settings panes: a title, a message and buttons (the first is the
// default). The runner answers the index of the button chosen; by default it is a warning
// message box, the application sets its own, and tests replace it.
#include "Zeduv/Foundation/Alert.h"

#include <functional>

namespace zeduv {

using PaneAlert = Alert;

using PaneAlertRunner = std::function<int(const PaneAlert&)>;

// The runner every pane uses; never empty (setting an empty one restores the message box).
int runPaneAlert(const PaneAlert& alert);
void setPaneAlertRunner(PaneAlertRunner runner);

}  // namespace zeduv
