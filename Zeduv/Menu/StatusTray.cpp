#include "Zeduv/Menu/StatusTray.h"

#include "Zeduv/Dictation/KeyNames.h"

#include "platform/core/Logging.h"

#include <QCursor>
#include <QSystemTrayIcon>

namespace zeduv {

StatusTray::StatusTray(QObject* parent) : QObject(parent) {
    const bool available = QSystemTrayIcon::isSystemTrayAvailable();
    if (available) {
        icon_ = new QSystemTrayIcon(this);
        icon_->setToolTip(QStringLiteral("Zeduv"));
        connect(icon_, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
            if (reason == QSystemTrayIcon::Trigger && onLeftClick) onLeftClick();
            if (reason == QSystemTrayIcon::Context && onRightClick) onRightClick();
        });
    }
    iconManager_ = std::make_unique<StatusBarIconManager>([this](const QIcon& image) {
        if (icon_) icon_->setIcon(image);
    });
    iconManager_->currentState = StatusBarIconManager::State::idle();
    iconManager_->updateIcon();
    if (icon_)
        icon_->show();
    else
        platform::core::Log::event(platform::core::Emoji::warning,
                                   "No system tray on this desktop: use " + KeyNames::historyHotKey() + " or the orb");
}

StatusTray::~StatusTray() = default;

QRect StatusTray::geometry() const { return icon_ ? icon_->geometry() : QRect(); }

QRect StatusTray::anchor() const {
    const QRect icon = geometry();
    return icon.isEmpty() ? QRect(QCursor::pos(), QSize(1, 1)) : icon;
}

}  // namespace zeduv
