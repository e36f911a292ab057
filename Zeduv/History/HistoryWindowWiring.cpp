/*
 * Builds the history window's show/hide toggle and hands the same closure to the tray's
 * right-click hook and to the hotkey manager. The controller is created on the first toggle and
 * kept in a shared holder owned by the closure copies. Every time the window is shown, the folder
 * bar and cards are reloaded first. Nothing is wired when the app has no transcription history.
 */
#include "Zeduv/History/HistoryWindowWiring.h"

#include "Zeduv/App/App.h"
#include "Zeduv/Dictation/HotkeyManager.h"
#include "Zeduv/History/HistoryWindowController.h"
#include "Zeduv/Menu/StatusTray.h"

#include <memory>

namespace zeduv {

void wireHistoryWindow(App& app) {
    auto history = app.transcriptionHistory();
    if (!history) return;
    // The shared holder lets both callback copies see one controller; a plain unique_ptr capture
    // would make the closure uncopyable.
    auto holder = std::make_shared<std::unique_ptr<HistoryWindowController>>();
    auto toggle = [history, holder] {
        auto& controller = *holder;
        // A visible window is closed and nothing else happens; otherwise the window is created if
        // needed, reloaded and shown.
        if (controller && controller->isVisible()) {
            controller->closeWindow();
            return;
        }
        if (!controller) controller = std::make_unique<HistoryWindowController>(*history);
        controller->reloadFolderBar();
        controller->reloadCardsCollection();
        controller->showWindow();
    };
    if (StatusTray* tray = app.statusTray()) tray->onRightClick = toggle;
    if (const auto& hotkeys = app.hotkeyManager()) hotkeys->onHistoryToggle = toggle;  // Super+Shift+H
}

}  // namespace zeduv
