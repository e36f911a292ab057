/*
 * Backs the tray menu. The delegate fills the callback and service fields, updateStatusText and
 * updateStatusIcon record the latest status, and buildContext turns all of it into a fresh panel
 * context whenever the panel opens. panelCallbacks gives the panel closures that reach back
 * through a QPointer, so a panel outliving the controller calls nothing. Each intent also does
 * nothing when its callback or the style service is unset.
 */
#include "Zeduv/Menu/AppMenu.h"

#include "Zeduv/Contracts/WindowRequests.h"
#include "Zeduv/Foundation/L.h"
#include "Zeduv/Rewriting/AIStylesBuiltIn.h"
#include "Zeduv/Rewriting/AIStylesService.h"
#include "platform/core/Notifications.h"

namespace zeduv {

using State = StatusBarIconManager::State;

AppMenu::AppMenu(StatusBarIconManager* iconManager, QObject* parent)
    : QObject(parent), currentStatusText(L("status.ready")), iconManager_(iconManager) {}

ChromaStatusMenuWindow::Callbacks AppMenu::panelCallbacks() {
    QPointer<AppMenu> self(this);
    ChromaStatusMenuWindow::Callbacks c;
    c.onOpenSettings = [self] {
        if (self && self->onOpenSettings) self->onOpenSettings();
    };
    c.onCheckForUpdates = [self] {
        if (self && self->onCheckForUpdates) self->onCheckForUpdates();
    };
    c.onQuit = [self] {
        if (self && self->onQuit) self->onQuit();
    };
    c.onPickStyle = [self](const std::string& id) {
        // The result is dropped; the next buildContext reads the active style back from the
        // service.
        if (self && self->aiStylesService) (void)self->aiStylesService->setActiveStyle(id);
    };
    c.onManageStyles = [self] {
        if (self) platform::core::NotificationCenter::shared().post(openStylesWindowNotification);
    };
    return c;
}

QColor AppMenu::dotColor(const State& state) {
    switch (state.kind) {
    case State::Kind::loading: return QColor(0xa7, 0x6c, 0xff);
    case State::Kind::idle: return QColor(0x7d, 0x76, 0xa8);
    case State::Kind::ready: return QColor(0x58, 0xd6, 0x8d);
    case State::Kind::recording: return QColor(0xff, 0x5f, 0x78);
    case State::Kind::error: return QColor(0xff, 0x8c, 0x5e);
    }
    return {};
}

std::string AppMenu::styleLabel(const kit::AIStyle& style) {
    if (style.emoji && !style.emoji->empty()) return *style.emoji + "  " + style.name;
    return "\u25e6  " + style.name;
}

ChromaStatusMenuWindow::Context AppMenu::buildContext() const {
    ChromaStatusMenuWindow::Context ctx;
    ctx.statusText = currentStatusText;
    ctx.statusDot = dotColor(currentIconState);
    // Enabled only when hasKey is set and returns true and a style service is present.
    ctx.styleEnabled = hasKey && hasKey() && aiStylesService;
    ctx.styleDisabledTooltip = L("menu.style.disabled.tooltip");
    if (aiStylesService) {
        const kit::AIStyle active = aiStylesService->activeStyle();
        ctx.styleLabel = styleLabel(active);
        ctx.builtInStyles = AIStylesBuiltIn::makeAll();
        ctx.customStyles = aiStylesService->customStyles();
        ctx.activeStyleID = active.id;
    } else {
        // Without a style service the panel gets the fixed placeholder label and no style lists.
        ctx.styleLabel = noStoreStyleLabel;
    }
    return ctx;
}

void AppMenu::updateStatusText(std::string text) { currentStatusText = std::move(text); }

void AppMenu::updateStatusIcon(bool recording, bool hasError, std::optional<double> loadingProgress) {
    // Recording wins over an error and an error over loading; any present loadingProgress, 0.0
    // included, means loading, and nullopt means ready.
    State state = recording ? State::recording()
                  : hasError ? State::error()
                  : loadingProgress ? State::loading(loadingProgress)
                                    : State::ready();
    currentIconState = state;
    if (iconManager_) {
        // The state is stored before stopAnimation and updateIcon so that the redraw uses it.
        iconManager_->currentState = state;
        iconManager_->stopAnimation();
        iconManager_->updateIcon();
    }
}

}  // namespace zeduv
