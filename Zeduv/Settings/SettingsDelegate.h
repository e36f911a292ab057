#pragma once
// How the application delegate sets the settings window up: the panes of the other rooms,
// the controller over the delegate's services (with the panes' alerts shown the delegate's
// way), the status menu's settings and feedback entries, and the device-change refill.
#include "Zeduv/Interface/PaneAlert.h"
#include "Zeduv/Settings/SettingsWindowController.h"

#include <memory>

namespace zeduv {

class AppMenu;

namespace SettingsDelegate {

// The bindings of the panes that other rooms own (permissions, model, language, vocabulary).
SettingsWindowController::Bindings paneBindings();

// The controller over the services; the menu's "settings" opens the current section and
// "send feedback" the Help section. `runAlert` shows the panes' confirmations. Null in a
// process without a widget application.
std::unique_ptr<SettingsWindowController> makeController(SettingsServices services, AppMenu* menu, PaneAlertRunner runAlert);

// The Transcription pane's style card: the styles room's StyleRowView (makeController does it).
void connectStyleCard();

// The input devices changed: the Recording pane refills its microphone list.
void devicesChanged(SettingsWindowController* controller);

}  // namespace SettingsDelegate
}  // namespace zeduv
