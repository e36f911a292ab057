/*
 * Builds the Permissions settings pane and keeps its two cards in step with PermissionChecker.
 * buildContent creates the banner, the cards and the hint, installs a visibility watcher on the
 * pane's view and reads the statuses once. The watcher's show and hide events start and stop a
 * chain of single-shot timers that re-reads the statuses every pollIntervalMs. Every callback
 * (card buttons, timer, microphone completion) reaches the controller through a weak pointer to
 * self_. The destructor resets self_ first, so a late callback finds nothing to call.
 */
#include "Zeduv/Onboarding/PermissionsSettingsViewController.h"

#include "Zeduv/Foundation/LText.h"
#include "Zeduv/Interface/ChromaSurfaceView.h"
#include "Zeduv/Interface/KitLabel.h"
#include "Zeduv/Interface/KitTimers.h"
#include "Zeduv/Interface/VLBanner.h"
#include "Zeduv/Interface/VLColor.h"
#include "Zeduv/Interface/VLFont.h"
#include "Zeduv/Onboarding/PermissionCardParts.h"
#include "Zeduv/Onboarding/PermissionCardView.h"
#include "Zeduv/Onboarding/PermissionChecker.h"

#include <QEvent>
#include <QVBoxLayout>

namespace zeduv {

namespace {

// Tells the pane when its view is shown and hidden.
class VisibilityWatcher : public QObject {
public:
    VisibilityWatcher(QObject* parent, std::function<void()> shown, std::function<void()> hidden)
        : QObject(parent), shown_(std::move(shown)), hidden_(std::move(hidden)) {}

protected:
    // Only observes. Returning the base class's result lets Show and Hide events still reach the
    // view.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Show && shown_) shown_();
        if (event->type() == QEvent::Hide && hidden_) hidden_();
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void()> shown_;
    std::function<void()> hidden_;
};
}  // namespace

// self_ holds just a pointer to this. Callbacks keep weak_ptrs to it, and their lock() fails once
// self_ is reset, which is how they detect a destroyed pane.
PermissionsSettingsViewController::PermissionsSettingsViewController()
    : self_(std::make_shared<PermissionsSettingsViewController*>(this)) {}

PermissionsSettingsViewController::~PermissionsSettingsViewController() {
    // Reset before the timer is stopped, so any callback reached during teardown sees an expired
    // weak pointer.
    self_.reset();
    stopPolling();
}

QString PermissionsSettingsViewController::paneTitle() const { return Lq("settings.permissions"); }
QString PermissionsSettingsViewController::paneSubtitle() const { return Lq("permissions.subtitle"); }

KitLabel* PermissionsSettingsViewController::hint(const QString& text) {
    auto* label = new KitLabel(text);
    label->setFont(VLFont::system(10.5));
    label->setColor(VLColor::textTertiary());
    makeWrapping(label);
    return label;
}

void PermissionsSettingsViewController::buildContent() {
    std::weak_ptr<PermissionsSettingsViewController*> weak = self_;
    pollBanner_ = new VLBanner(VLBanner::Kind::pending, std::nullopt, Lq("permissions.polling"));
    micCard_ = new PermissionCardView("mic.fill", Lq("permissions.microphone"), Lq("permissions.microphone.detail"),
                                      Lq("permissions.requestPermission"), [weak] {
                                          if (auto self = weak.lock()) (*self)->requestMicrophonePermission();
                                      });
    accessCard_ = new PermissionCardView("accessibility", Lq("permissions.accessibility"),
                                         Lq("permissions.accessibility.detail"), Lq("permissions.openSettings"), [weak] {
                                             // The lock only checks that the pane still exists;
                                             // opening the settings needs nothing from the
                                             // controller.
                                             if (weak.lock()) PermissionChecker::openAccessibilitySettings();
                                         });
    pollHint_ = hint(Lq("permissions.recheck"));
    // This order is the order of the rows in the pane, top to bottom.
    for (QWidget* v : std::initializer_list<QWidget*>{pollBanner_, micCard_, accessCard_, pollHint_}) {
        addRow(v);
        letTheWindowDecideTheWidth(v);
    }
    addBottomSpacer(16);
    // Watcher first, then an immediate read. The cards therefore show a state before the first
    // poll, and polling itself only begins when the view is shown.
    watchVisibility();
    refreshStatus();
}

void PermissionsSettingsViewController::watchVisibility() {
    // Prevents a second watcher if buildContent runs again; a second one would double every start
    // and stop.
    if (visibilityWatcher_) return;
    std::weak_ptr<PermissionsSettingsViewController*> weak = self_;
    // The watcher is parented to the view, so it lives exactly as long as the view.
    QWidget* root = view();
    visibilityWatcher_ = new VisibilityWatcher(
        root,
        [weak] {
            if (auto self = weak.lock()) (*self)->viewDidAppear();
        },
        [weak] {
            if (auto self = weak.lock()) (*self)->viewDidDisappear();
        });
    root->installEventFilter(visibilityWatcher_);
}

void PermissionsSettingsViewController::viewDidAppear() { startPolling(); }

void PermissionsSettingsViewController::viewDidDisappear() { stopPolling(); }

void PermissionsSettingsViewController::refreshStatus() {
    // Nothing to update before buildContent has made the cards. The same holds once Qt has deleted
    // them, because the QPointers then read null.
    if (!micCard_ || !accessCard_) return;
    const PermissionStatus microphone = PermissionChecker::microphoneStatus();
    const PermissionStatus accessibility = PermissionChecker::accessibilityStatus();
    micCard_->setStatus(microphone);
    accessCard_->setStatus(accessibility);
    const bool granted = PermissionChecker::bothGranted(microphone, accessibility);
    // Banner and hint hide once both are granted. Polling keeps running, so a later revocation
    // brings them back within one interval.
    if (pollBanner_) pollBanner_->setVisible(!granted);
    if (pollHint_) pollHint_->setVisible(!granted);
}

bool PermissionsSettingsViewController::isPolling() const { return pollTimer_ && pollTimer_->isActive(); }

void PermissionsSettingsViewController::startPolling() {
    // Stopping first means a repeated show never leaves two timer chains running.
    stopPolling();
    schedulePoll();
}

void PermissionsSettingsViewController::schedulePoll() {
    // Repeating until the pane goes away, also once everything is granted.
    pollTimer_ = KitTimers::current().singleShot(std::chrono::milliseconds(pollIntervalMs), view(),
                                                 [weak = std::weak_ptr<PermissionsSettingsViewController*>(self_)] {
                                                     auto self = weak.lock();
                                                     // The next shot is armed before the refresh, so
                                                     // pollTimer_ already holds the pending timer. With
                                                     // 2000 ms, reads happen at about 2 s, 4 s and 6 s
                                                     // after the pane is shown.
                                                     if (!self) return;
                                                     (*self)->schedulePoll();
                                                     (*self)->refreshStatus();
                                                 });
}

void PermissionsSettingsViewController::stopPolling() {
    if (pollTimer_) pollTimer_->cancel();
    // Dropping the handle makes isPolling false even if the timer object is still around.
    pollTimer_.reset();
}

void PermissionsSettingsViewController::requestMicrophonePermission() {
    // The granted flag is ignored; refreshStatus reads both statuses again instead.
    PermissionChecker::requestMicrophoneAccess([weak = std::weak_ptr<PermissionsSettingsViewController*>(self_)](bool) {
        if (auto self = weak.lock()) (*self)->refreshStatus();
    });
}

SettingsPaneBinding permissionsPaneBinding() {
    SettingsPaneBinding binding;
    // Each call creates a new pane of its own.
    binding.make = [] { return std::make_unique<PermissionsSettingsViewController>(); };
    // The settings window hands this pane nothing.
    binding.inject = [](ChromaPaneViewController&, const SettingsServices&) {};
    return binding;
}

}  // namespace zeduv
