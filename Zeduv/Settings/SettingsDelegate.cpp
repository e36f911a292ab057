#include "Zeduv/Settings/SettingsDelegate.h"

#include "Zeduv/Menu/AppMenu.h"
#include "Zeduv/Settings/RecordingSettingsViewController.h"

#include <QApplication>

namespace zeduv::SettingsDelegate {

SettingsWindowController::Bindings paneBindings() { return {}; }

std::unique_ptr<SettingsWindowController> makeController(SettingsServices services, AppMenu* menu, PaneAlertRunner runAlert) {
    // Windows need a widget application (a process without one, such as a headless test of
    // the services, has no settings window).
    if (!qobject_cast<QApplication*>(QCoreApplication::instance())) return nullptr;
    auto controller = std::make_unique<SettingsWindowController>(paneBindings());
    controller->services = std::move(services);
    setPaneAlertRunner(std::move(runAlert));
    if (menu) {
        SettingsWindowController* window = controller.get();
        // The menu lives as long as the delegate, which holds the window until it ends.
        menu->onOpenSettings = [window] { window->showSettings(); };
        menu->onSendFeedback = [window] { window->showSettings(SettingsSection::help); };
    }
    return controller;
}

void devicesChanged(SettingsWindowController* controller) {
    if (!controller) return;
    if (auto* recording = dynamic_cast<RecordingSettingsViewController*>(controller->pane(SettingsSection::recording)))
        recording->rebuildPopup();
}

}  // namespace zeduv::SettingsDelegate
