/*
 * Creates the tray icon when the desktop has a tray, routes its trigger and context activations to
 * onLeftClick and onRightClick, and feeds it the icon manager's images through a sink. anchor
 * picks the screen under the pointer and defers to anchorFor, which returns the icon's reported
 * place or builds a column from the pointer and the panel strip it is on.
 */
#include "Zeduv/Menu/StatusTray.h"

#include "Zeduv/Dictation/KeyNames.h"

#include "platform/core/Logging.h"

#include <QCursor>
#include <QGuiApplication>
#include <QScreen>
#include <QSystemTrayIcon>

#include <algorithm>

namespace zeduv {

StatusTray::StatusTray(QObject* parent) : QObject(parent) {
    // Checked once, at construction; without a tray, icon_ stays null and isShown reports false.
    const bool available = QSystemTrayIcon::isSystemTrayAvailable();
    if (available) {
        icon_ = new QSystemTrayIcon(this);
        icon_->setToolTip(QStringLiteral("Zeduv"));
        connect(icon_, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
            // Other activation reasons (double and middle clicks) reach no callback.
            if (reason == QSystemTrayIcon::Trigger && onLeftClick) onLeftClick();
            if (reason == QSystemTrayIcon::Context && onRightClick) onRightClick();
        });
    }
    // The sink checks icon_ because the manager exists and draws even when no tray icon was
    // created.
    iconManager_ = std::make_unique<StatusBarIconManager>([this](const QIcon& image) {
        if (icon_) icon_->setIcon(image);
    });
    iconManager_->currentState = StatusBarIconManager::State::idle();
    // Draws the idle image before show, so the icon does not appear blank.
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
    const QPoint pointer = QCursor::pos();
    QScreen* screen = QGuiApplication::screenAt(pointer);
    // A pointer between screens has no screen; the primary screen stands in, and with none the
    // rects stay empty and anchorFor returns the plain square.
    if (!screen) screen = QGuiApplication::primaryScreen();
    const QRect whole = screen ? screen->geometry() : QRect();
    const QRect available = screen ? screen->availableGeometry() : QRect();
    return anchorFor(geometry(), pointer, whole, available);
}

QRect StatusTray::anchorFor(const QRect& icon, const QPoint& pointer, const QRect& screen, const QRect& available) {
    if (!icon.isEmpty()) return icon;
    const int half = iconSpan / 2;
    // A square of iconSpan centred on the pointer: at (500, 1060) it is 484 to 515 across and 1044
    // to 1075 down.
    QRect r(pointer.x() - half, pointer.y() - half, iconSpan, iconSpan);
    if (available.isEmpty() || screen.isEmpty()) return r;
    // Bottom, top, left, right in that order; a pointer in a corner outside two edges takes the
    // first that matches.
    if (pointer.y() > available.bottom()) {
        r.setTop(available.bottom() + 1);
        // Screen bottom 1079, available bottom 1047, pointer y 1060: the column spans 1048 to
        // 1079, the whole strip, keeping x from 484 to 515.
        r.setBottom(std::max(screen.bottom(), pointer.y()));
    } else if (pointer.y() < available.top()) {
        r.setTop(std::min(screen.top(), pointer.y()));
        r.setBottom(available.top() - 1);
    } else if (pointer.x() < available.left()) {
        r.setLeft(std::min(screen.left(), pointer.x()));
        r.setRight(available.left() - 1);
    } else if (pointer.x() > available.right()) {
        r.setLeft(available.right() + 1);
        r.setRight(std::max(screen.right(), pointer.x()));
    }
    return r;
}

}  // namespace zeduv
