#pragma once
// The tray entry: a QSystemTrayIcon (XEmbed or StatusNotifierItem, as the desktop offers)
// with the tooltip "Zeduv", showing the images of its StatusBarIconManager. A left click and
// a right click are reported separately. Without a tray on the desktop nothing shows and one
// log line says so; the keys, the orb and its settings button stay the way in.
#include "Zeduv/Menu/StatusBarIconManager.h"

#include <QObject>
#include <QRect>

#include <functional>
#include <memory>

class QSystemTrayIcon;

namespace zeduv {

class StatusTray : public QObject {
    Q_OBJECT
public:
    explicit StatusTray(QObject* parent = nullptr);
    ~StatusTray() override;

    // Draws the tray's image; lives as long as the tray.
    StatusBarIconManager& iconManager() { return *iconManager_; }
    bool isShown() const { return icon_ != nullptr; }
    // The icon's place on screen, when the tray tells it (empty otherwise).
    QRect geometry() const;
    // What the status menu hangs from: the icon's place, else the place of an icon under the
    // pointer (trays that do not tell where the icon is).
    QRect anchor() const;
    // The anchor for `icon` (empty: not told). Without one, a column as wide as a tray icon
    // under `pointer` that spans the panel strip the pointer is on (the part of `screen` outside
    // `available`), so the menu meets the strip's edge wherever in it the click was, and a
    // second click on the same icon lands on the anchor; off any strip, a square around it.
    static QRect anchorFor(const QRect& icon, const QPoint& pointer, const QRect& screen, const QRect& available);
    static constexpr int iconSpan = 32;

    std::function<void()> onLeftClick;
    std::function<void()> onRightClick;

private:
    std::unique_ptr<StatusBarIconManager> iconManager_;
    QSystemTrayIcon* icon_ = nullptr;
};

}  // namespace zeduv
