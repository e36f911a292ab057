/*
 * Builds the paste alert's message box and shows it at most once until `warned` is cleared.
 * `showIfNeeded` sets `warned` and calls `present`. By default `present` is `showMessageBox`,
 * which runs the box from `makeMessageBox` modally, reads which button was clicked, and only then
 * calls `onOpenSettings`. Tests can replace `present` to skip the dialog.
 */
#include "Zeduv/Onboarding/PasteAccessibilityAlert.h"

#include "Zeduv/Dictation/KeyNames.h"
#include "Zeduv/Foundation/LText.h"
#include "Zeduv/Foundation/ResourceBundle.h"

#include <QPixmap>
#include <QMessageBox>
#include <QPushButton>

namespace zeduv::PasteAccessibilityAlert {

namespace {
void showMessageBox() {
    auto box = makeMessageBox();
    box->exec();
    // `clickedButton()` is null when no button was clicked. "Open Settings" is the only button
    // given this object name, so the name identifies it.
    const bool openChosen = box->clickedButton() && box->clickedButton()->objectName() == QStringLiteral("openSettings");
    // The box is destroyed before the callback runs, so the settings page opens with no modal
    // alert left on screen.
    box.reset();
    if (openChosen && onOpenSettings) onOpenSettings();
}
}  // namespace

std::unique_ptr<QMessageBox> makeMessageBox() {
    auto box = std::make_unique<QMessageBox>();
    box->setIcon(QMessageBox::Warning);
    // The application icon as a PNG (the bundle's ICNS file is for the self test only); an
    // unreadable file keeps the standard icon.
    if (const auto& bundle = ResourceBundle::zeduvResources())
        if (auto file = bundle->url("AppIcon", "png")) {
            QPixmap icon(QString::fromStdString(file->string()));
            if (!icon.isNull()) box->setIconPixmap(icon.scaled(64, 64, Qt::KeepAspectRatio, Qt::SmoothTransformation));
        }
    box->setText(Lq("paste.accessibility.alert.title"));
    box->setInformativeText(Lq("paste.accessibility.alert.body", {KeyNames::chord({KeyNames::Modifier::control}, "v")}));
    // The button is added only if `onOpenSettings` is set when the box is built. `showMessageBox`
    // checks it again before calling it.
    if (onOpenSettings) {
        QPushButton* open =
            box->addButton(Lq("paste.accessibility.alert.openSettings"), QMessageBox::AcceptRole);
        open->setObjectName(QStringLiteral("openSettings"));
    }
    QPushButton* ok = box->addButton(Lq("common.ok"), QMessageBox::RejectRole);
    // OK is the default button, so Enter dismisses the alert rather than opening settings.
    box->setDefaultButton(ok);
    return box;
}

bool warned = false;
std::function<void()> onOpenSettings;
std::function<void()> present = showMessageBox;

void showIfNeeded() {
    // `warned` is set before `present` runs, so a call made while the alert is open returns here
    // instead of showing it twice.
    if (warned) return;
    warned = true;
    if (present) present();
}

}  // namespace zeduv::PasteAccessibilityAlert
