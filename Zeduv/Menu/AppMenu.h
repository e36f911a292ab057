#pragma once
// The controller behind the tray icon: keeps the latest status text and icon state, builds
// the status menu panel's context at each opening, and routes the panel's intents (settings,
// update check and quit to the delegate's callbacks, a chosen style to the style store,
// Manage Styles to the "Zeduv.openStylesWindow" notification). Main thread only.
#include "Zeduv/Menu/ChromaStatusMenuWindow.h"
#include "Zeduv/Menu/StatusBarIconManager.h"

#include <QColor>
#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace zeduv {

class AIStylesService;

class AppMenu : public QObject {
    Q_OBJECT
public:
    // `iconManager` (not owned, may be null) draws the tray icon.
    explicit AppMenu(StatusBarIconManager* iconManager, QObject* parent = nullptr);

    // Set by the delegate.
    std::function<void()> onOpenSettings;
    std::function<void()> onSendFeedback;
    std::function<void()> onCheckForUpdates;
    std::function<void()> onQuit;
    std::function<bool()> hasKey;  // a cloud key is stored
    std::shared_ptr<AIStylesService> aiStylesService;

    // The status line and the state behind its dot, for the next opening.
    std::string currentStatusText;
    StatusBarIconManager::State currentIconState = StatusBarIconManager::State::ready();

    StatusBarIconManager* statusIconManager() const { return iconManager_; }

    // The intents the panel reports; they hold this controller weakly.
    ChromaStatusMenuWindow::Callbacks panelCallbacks();
    ChromaStatusMenuWindow::Context buildContext() const;

    // An open panel keeps its text; the next opening shows this one.
    void updateStatusText(std::string text);
    // recording > error > loading(progress) > ready; stops the spinner and redraws.
    void updateStatusIcon(bool recording, bool hasError, std::optional<double> loadingProgress);
    // The panel is built from a fresh context at every opening: nothing to rebuild.
    void rebuildMenu() {}

    static QColor dotColor(const StatusBarIconManager::State& state);
    // "<emoji>  <name>", "◦  <name>" without an emoji.
    static std::string styleLabel(const kit::AIStyle& style);
    static constexpr const char* noStoreStyleLabel = "\u2022  \u2014";

private:
    QPointer<StatusBarIconManager> iconManager_;
};

}  // namespace zeduv
