/*
 * Shows the paste-permission alert at most once until warned is cleared elsewhere, through a
 * replaceable present hook whose default is a modal Qt message box.
 */
#include "Zeduv/Dictation/PasteAccessibilityAlert.h"

#include "Zeduv/App/L.h"
#include "Zeduv/App/ResourceBundle.h"

#include <QIcon>
#include <QMessageBox>
#include <QPushButton>

namespace zeduv::PasteAccessibilityAlert {

namespace {
void showMessageBox() {
    QMessageBox box;
    // The app icon is set only when both the bundle and its icon are found; otherwise the box
    // keeps Qt's default look.
    if (const auto& bundle = ResourceBundle::zeduvResources())
        if (auto icon = bundle->url("AppIcon", "icns")) box.setIconPixmap(QIcon(QString::fromStdString(icon->string())).pixmap(64, 64));
    box.setText(QString::fromStdString(L("paste.accessibility.alert.title")));
    box.setInformativeText(QString::fromStdString(L("paste.accessibility.alert.body")));
    QPushButton* open = box.addButton(QString::fromStdString(L("paste.accessibility.alert.openSettings")), QMessageBox::AcceptRole);
    box.addButton(QString::fromStdString(L("common.ok")), QMessageBox::RejectRole);
    // exec blocks until a button is chosen; only the accept button runs onOpenSettings, and only
    // when it is installed.
    box.exec();
    if (box.clickedButton() == open && onOpenSettings) onOpenSettings();
}
}  // namespace

bool warned = false;
std::function<void()> onOpenSettings;
std::function<void()> present = showMessageBox;

void showIfNeeded() {
    if (warned) return;
    // The flag is set before presenting, so a call made while the modal box runs returns early,
    // and it stays set even when present is empty.
    warned = true;
    if (present) present();
}

}  // namespace zeduv::PasteAccessibilityAlert
