/*
 * Builds the alert texts for a reason and runs any card modally. runModalCard wraps the card in a
 * CloudKeyPanel with a margin, fixes the panel to its fitting size and centres it, then runs a
 * local event loop until the shared dismiss action quits it. presentPanel wires the card's primary
 * button to that action and its secondary button to open the key page first. A process-wide hook
 * lets tests reach the shown panel before the loop waits.
 */
#include "Zeduv/Models/CloudKeyAlert.h"

#include "Zeduv/Foundation/LText.h"
#include "Zeduv/Models/CloudKeyCard.h"
#include "Zeduv/Models/CloudKeyPage.h"
#include "Zeduv/Models/CloudKeyPanel.h"

#include <QApplication>
#include <QCursor>
#include <QEventLoop>
#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QVBoxLayout>

#include <memory>

namespace zeduv {

namespace {

// A function-local static, created on first use and shared by every call.
std::function<void(CloudKeyPanel&)>& shownHook() {
    static std::function<void(CloudKeyPanel&)> hook;
    return hook;
}

}  // namespace

CloudKeyAlert::Texts CloudKeyAlert::texts(Reason reason) {
    // Only the limit alert has no secondary button; any other reason gets the rejected texts with
    // the console button.
    if (reason == Reason::limit)
        return {Lq("cloudKey.alert.limit.title"), Lq("cloudKey.alert.limit.body"), std::nullopt, Lq("cloudKey.alert.ok")};
    return {Lq("cloudKey.alert.rejected.title"), Lq("cloudKey.alert.rejected.body"), Lq("cloudKey.alert.openConsole"),
            Lq("cloudKey.alert.ok")};
}

void CloudKeyAlert::presentPanel(Reason reason) {
    const Texts t = texts(reason);
    runModalCard([&](std::function<void()> dismiss) {
        auto* card = new CloudKeyCard;
        card->onPrimary = dismiss;
        if (t.secondary) {
            // Opens the key page, then closes the alert.
            card->onSecondary = [dismiss] {
                CloudKeyPage::open();
                dismiss();
            };
        }
        card->build(t.title, t.body, t.secondary, t.primary);
        return card;
    });
}

void runModalCard(const std::function<QWidget*(std::function<void()> dismiss)>& build) {
    CloudKeyPanel panel;
    QEventLoop loop;
    // The flag is shared by every copy of dismiss, so the card's buttons and the panel's keys all
    // see the same state.
    auto dismissed = std::make_shared<bool>(false);
    QPointer<CloudKeyPanel> weakPanel(&panel);
    std::function<void()> dismiss = [dismissed, &loop, weakPanel] {
        // Only the first call acts; a later one, such as Escape after a click, returns at once.
        if (*dismissed) return;
        *dismissed = true;
        loop.quit();
        if (weakPanel) weakPanel->hide();
    };

    QWidget* card = build(dismiss);
    auto* content = new QWidget(&panel);
    auto* layout = new QVBoxLayout(content);
    layout->setContentsMargins(CloudKeyPanel::margin, CloudKeyPanel::margin, CloudKeyPanel::margin, CloudKeyPanel::margin);
    card->setParent(content);
    layout->addWidget(card);
    auto* outer = new QVBoxLayout(&panel);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(content);
    panel.setCard(card);
    // Activating both layouts first makes sizeHint count the card and the margins: a 300 wide card
    // with 56 on each side gives a panel 412 wide.
    layout->activate();
    outer->activate();
    const QSize fitting = panel.sizeHint();
    panel.resize(fitting);
    panel.setFixedSize(fitting);

    // Uses the screen under the pointer, else the primary one; with neither, the panel keeps its
    // position.
    QScreen* screen = QGuiApplication::screenAt(QCursor::pos());
    if (!screen) screen = QGuiApplication::primaryScreen();
    if (screen) {
        const QRect area = screen->availableGeometry();
        // With an area 1920 wide at x 0 and a panel 412 wide, the left edge lands at 960 - 206 =
        // 754.
        panel.move(area.center() - QPoint(fitting.width() / 2, fitting.height() / 2));
    }

    panel.onDefault = dismiss;
    panel.onCancel = dismiss;
    // The caller waits in here: every other window of ours takes no input meanwhile.
    panel.setWindowModality(Qt::ApplicationModal);
    panel.show();
    // Raising is skipped on the offscreen platform.
    if (QGuiApplication::platformName() != QLatin1String("offscreen")) panel.raise();
    panel.activateWindow();
    panel.setFocus(Qt::ActiveWindowFocusReason);
    if (shownHook()) shownHook()(panel);
    // quit before exec has no effect, so a dismissal made by the hook would leave exec waiting
    // forever; the flag skips it.
    if (!*dismissed) loop.exec();

    // Clears the callbacks and deletes the content, card included, before the panel leaves scope,
    // then drops the panel's card pointer.
    panel.onDefault = nullptr;
    panel.onCancel = nullptr;
    panel.hide();
    delete content;
    panel.setCard(nullptr);
}

void setModalCardShownHook(std::function<void(CloudKeyPanel&)> hook) { shownHook() = std::move(hook); }

}  // namespace zeduv
