#pragma once
// The second onboarding step: the two permissions dictation needs, each on a card with its
// live state, a button that asks for the microphone and one that opens the Accessibility
// settings. A banner says whether the step still waits; while it waits it re-reads both
// permissions every 2 seconds. The user may go on once both are granted.
#include "Zeduv/Contracts/OnboardingStepViewController.h"
#include "Zeduv/Onboarding/PermissionStatus.h"

#include <QColor>
#include <QPointer>

#include <memory>

namespace zeduv {

class BannerSpinner;
class KitLabel;
class KitTimer;
class SymbolTile;
class TintedBox;
class VLButton;

class PermissionsStepVC : public OnboardingStepViewController {
public:
    static constexpr int pollIntervalMs = 2000;

    PermissionsStepVC();
    ~PermissionsStepVC() override;

    QWidget* view() override;
    bool canContinue() const override;
    std::optional<QString> waitingTitle() const override;
    void stepDidAppear() override;
    void stepWillDisappear() override;

    // The step's fixed colours (the onboarding window is always dark).
    static QColor successColor();
    static QColor pendingColor();
    static QColor deniedColor();

    // ---- What a user sees, for tests ----
    bool isPolling() const;
    TintedBox* bannerView() const { return bannerView_; }
    KitLabel* bannerLabel() const { return bannerLabel_; }
    BannerSpinner* bannerSpinner() const { return bannerSpinner_; }
    TintedBox* micCard() const { return micCard_; }
    TintedBox* accessCard() const { return accessCard_; }
    KitLabel* micStatusLabel() const { return micStatusLabel_; }
    KitLabel* accessStatusLabel() const { return accessStatusLabel_; }
    VLButton* micButton() const { return micButton_; }
    VLButton* accessButton() const { return accessButton_; }

private:
    void buildView();
    TintedBox* makeBanner();
    VLButton* makeMicButton();
    TintedBox* makeCard(const std::string& symbol, const QString& title, const QString& detail, KitLabel*& dot,
                        KitLabel*& label, SymbolTile*& tile, VLButton* button);
    void updatePermissionStates();
    void applyStatus(PermissionStatus status, TintedBox* card, KitLabel* dot, KitLabel* label, SymbolTile* tile);
    void startPolling();
    void schedulePoll();
    void stopPolling();
    void requestMicPermission();

    QPointer<QWidget> view_;
    std::shared_ptr<KitTimer> pollTimer_;
    TintedBox* bannerView_ = nullptr;
    KitLabel* bannerLabel_ = nullptr;
    BannerSpinner* bannerSpinner_ = nullptr;
    TintedBox* micCard_ = nullptr;
    KitLabel* micStatusDot_ = nullptr;
    KitLabel* micStatusLabel_ = nullptr;
    SymbolTile* micTile_ = nullptr;
    VLButton* micButton_ = nullptr;
    TintedBox* accessCard_ = nullptr;
    KitLabel* accessStatusDot_ = nullptr;
    KitLabel* accessStatusLabel_ = nullptr;
    SymbolTile* accessTile_ = nullptr;
    VLButton* accessButton_ = nullptr;
    // Callbacks of buttons and timers reach the step through this, weakly.
    std::shared_ptr<PermissionsStepVC*> self_;
};

}  // namespace zeduv
