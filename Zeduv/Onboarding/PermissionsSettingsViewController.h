#pragma once
// The Permissions pane of the settings window: a card for microphone access and one for
// Accessibility, each with its state and, while missing, a button that asks for it. A banner
// and a hint say that the pane re-checks by itself: every 2 seconds while it is on screen.
#include "Zeduv/Contracts/SettingsPaneBinding.h"
#include "Zeduv/Interface/ChromaPaneViewController.h"

#include <QPointer>

#include <memory>

namespace zeduv {

class KitLabel;
class KitTimer;
class PermissionCardView;
class VLBanner;

class PermissionsSettingsViewController : public ChromaPaneViewController {
public:
    static constexpr int pollIntervalMs = 2000;

    PermissionsSettingsViewController();
    ~PermissionsSettingsViewController() override;

    QString paneTitle() const override;
    QString paneSubtitle() const override;
    void buildContent() override;

    // The pane came on screen / went away (the view's show and hide call them too).
    void viewDidAppear();
    void viewDidDisappear();

    PermissionCardView* micCard() const { return micCard_; }
    PermissionCardView* accessCard() const { return accessCard_; }
    VLBanner* pollBanner() const { return pollBanner_; }
    KitLabel* pollHint() const { return pollHint_; }
    bool isPolling() const;

private:
    void refreshStatus();
    void startPolling();
    void schedulePoll();
    void stopPolling();
    void requestMicrophonePermission();
    KitLabel* hint(const QString& text);
    void watchVisibility();

    QPointer<PermissionCardView> micCard_;
    QPointer<PermissionCardView> accessCard_;
    QPointer<VLBanner> pollBanner_;
    QPointer<KitLabel> pollHint_;
    std::shared_ptr<KitTimer> pollTimer_;
    QObject* visibilityWatcher_ = nullptr;
    std::shared_ptr<PermissionsSettingsViewController*> self_;
};

// The settings window's binding for the permissions section.
SettingsPaneBinding permissionsPaneBinding();

}  // namespace zeduv
