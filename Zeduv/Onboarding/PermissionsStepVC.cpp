/*
 * Builds and runs the permissions step of onboarding. view() builds the widget tree on first use:
 * a title, a banner with a spinner, and two cards made by makeCard. makeCard's reference
 * parameters fill in the dot, status label and tile pointers that updatePermissionStates later
 * recolours. updatePermissionStates reads both statuses, restyles the banner and cards, hides the
 * buttons of granted permissions, stops polling once both are granted and notifies the host
 * through onCanContinueChanged. stepDidAppear starts a poll that repeats every pollIntervalMs, and
 * stepWillDisappear stops it. Callbacks reach the step only through a weak pointer to self_.
 */
#include "Zeduv/Onboarding/PermissionsStepVC.h"

#include "Zeduv/Foundation/LText.h"
#include "Zeduv/Interface/HexColor.h"
#include "Zeduv/Interface/KitLabel.h"
#include "Zeduv/Interface/KitTimers.h"
#include "Zeduv/Interface/VLButton.h"
#include "Zeduv/Interface/VLColor.h"
#include "Zeduv/Interface/VLFont.h"
#include "Zeduv/Interface/VLSpinnerRing.h"
#include "Zeduv/Onboarding/BannerSpinner.h"
#include "Zeduv/Onboarding/PermissionCardParts.h"
#include "Zeduv/Onboarding/PermissionChecker.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace zeduv {

namespace {

// The card fill, and below it the card's starting border at 10% alpha. applyStatus later replaces
// that border with the status colour.
QColor surface3() { return hexColor("#26214c"); }
QColor hairline() { return withAlpha(hexColor("#e9e4ff"), 0.10); }

// The label is parented to the given widget, so its ownership follows that widget.
KitLabel* stepLabel(const QString& text, const QFont& font, const DynamicColor& color, QWidget* parent) {
    auto* l = new KitLabel(text, parent);
    l->setFont(font);
    l->setColor(color);
    return l;
}
}  // namespace

PermissionsStepVC::PermissionsStepVC() : self_(std::make_shared<PermissionsStepVC*>(this)) {}

PermissionsStepVC::~PermissionsStepVC() {
    // Reset first, so pending timer, button or microphone callbacks see an expired pointer instead
    // of a step that is being destroyed.
    self_.reset();
    stopPolling();
    delete view_.data();  // a view still in a window was given back by the host already
}

QColor PermissionsStepVC::successColor() { return hexColor("#58d68d"); }
QColor PermissionsStepVC::pendingColor() { return hexColor("#ffd257"); }
QColor PermissionsStepVC::deniedColor() { return hexColor("#ff5f78"); }

QWidget* PermissionsStepVC::view() {
    // Built lazily. If Qt has deleted the view, the QPointer reads null and the next call builds a
    // fresh tree.
    if (!view_) buildView();
    return view_;
}

// Reads the live statuses on each call, not anything shown on the cards.
bool PermissionsStepVC::canContinue() const { return PermissionChecker::bothGranted(); }

std::optional<QString> PermissionsStepVC::waitingTitle() const { return Lq("onboarding.waitingPermissions"); }

void PermissionsStepVC::buildView() {
    view_ = new QWidget;
    auto* root = new QVBoxLayout(view_);
    root->setContentsMargins(60, 20, 60, 16);
    root->setSpacing(0);

    auto* title = stepLabel(Lq("onboarding.permissions.title"), VLFont::display(26, 800), VLColor::textPrimary(), view_);
    title->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
    auto* subtitle = stepLabel(Lq("onboarding.permissions.subtitle"), VLFont::system(12.5), VLColor::textSecondary(), view_);
    subtitle->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
    makeWrapping(subtitle);
    root->addWidget(title);
    root->addSpacing(4);
    root->addWidget(subtitle);
    root->addSpacing(18);
    root->addWidget(makeBanner());
    root->addSpacing(14);

    // The button is made before its card because makeCard takes it and reparents it into the card.
    micButton_ = makeMicButton();
    // makeCard assigns micStatusDot_, micStatusLabel_ and micTile_ through its reference
    // parameters. updatePermissionStates relies on all three being set.
    micCard_ = makeCard("mic.fill", Lq("onboarding.permissions.mic.title"), Lq("onboarding.permissions.mic.description"),
                        micStatusDot_, micStatusLabel_, micTile_, micButton_);
    root->addWidget(micCard_);
    root->addSpacing(12);

    accessButton_ = new VLButton(Lq("onboarding.permissions.access.button"), VLButton::Style::secondary,
                                 VLButton::Size::regular);
    // Only checks that the step still exists; opening the settings needs nothing from it.
    accessButton_->onClick = [weak = std::weak_ptr<PermissionsStepVC*>(self_)] {
        if (weak.lock()) PermissionChecker::openAccessibilitySettings();
    };
    accessCard_ = makeCard("accessibility", Lq("onboarding.permissions.access.title"),
                           Lq("onboarding.permissions.access.description"), accessStatusDot_, accessStatusLabel_,
                           accessTile_, accessButton_);
    root->addWidget(accessCard_);
    root->addStretch(1);

    // The first read, so the cards show a state before any poll fires.
    updatePermissionStates();
}

TintedBox* PermissionsStepVC::makeBanner() {
    bannerView_ = new TintedBox(view_);
    bannerView_->setCornerRadius(12);
    bannerView_->setFixedHeight(36);
    auto* row = new QHBoxLayout(bannerView_);
    row->setContentsMargins(13, 0, 12, 0);
    row->setSpacing(10);
    // The spinner ring and its dot share this one 12×12 slot. updatePermissionStates decides which
    // of the two shows.
    bannerSpinner_ = new BannerSpinner(bannerView_);
    bannerSpinner_->setFixedSize(12, 12);
    // Starts with no text; updatePermissionStates fills in the checking or all-granted line.
    bannerLabel_ = stepLabel({}, VLFont::system(11.5), fixedColor(Qt::white), bannerView_);
    row->addWidget(bannerSpinner_, 0, Qt::AlignVCenter);
    row->addWidget(bannerLabel_, 1, Qt::AlignVCenter);
    return bannerView_;
}

VLButton* PermissionsStepVC::makeMicButton() {
    auto* button = new VLButton(Lq("onboarding.permissions.mic.button"), VLButton::Style::secondary, VLButton::Size::regular);
    button->onClick = [weak = std::weak_ptr<PermissionsStepVC*>(self_)] {
        if (auto self = weak.lock()) (*self)->requestMicPermission();
    };
    return button;
}

// Lays out one card row: the tile, then a text column (title, wrapping detail, dot and status
// label), then the button at the right. The dot, stateLabel and tile references are assigned here,
// and the button is reparented into the card.
TintedBox* PermissionsStepVC::makeCard(const std::string& symbol, const QString& title, const QString& detail,
                                       KitLabel*& dot, KitLabel*& stateLabel, SymbolTile*& tile, VLButton* button) {
    auto* card = new TintedBox(view_);
    card->setCornerRadius(16);
    card->setFill(fixedColor(surface3()));
    card->setBorder(fixedColor(hairline()), 1.5);

    auto* row = new QHBoxLayout(card);
    row->setContentsMargins(16, 16, 16, 16);
    row->setSpacing(0);
    tile = new SymbolTile(symbol, title, card);
    row->addWidget(tile, 0, Qt::AlignVCenter);
    row->addSpacing(14);

    auto* column = new QVBoxLayout;
    column->setSpacing(0);
    auto* titleLabel = stepLabel(title, VLFont::display(14, 700), VLColor::textPrimary(), card);
    auto* detailLabel = stepLabel(detail, VLFont::system(11.5), VLColor::textSecondary(), card);
    makeWrapping(detailLabel);
    column->addWidget(titleLabel);
    column->addSpacing(2);
    column->addWidget(detailLabel);
    column->addSpacing(3);
    auto* status = new QHBoxLayout;
    status->setSpacing(5);
    // A filled-circle character serves as the status dot. It stays tertiary-coloured until
    // applyStatus tints it.
    dot = stepLabel(QString(QChar(0x25CF)), VLFont::system(9, QFont::Bold), VLColor::textTertiary(), card);
    stateLabel = stepLabel({}, VLFont::system(11, QFont::DemiBold), VLColor::textTertiary(), card);
    status->addWidget(dot, 0, Qt::AlignVCenter);
    status->addWidget(stateLabel, 1, Qt::AlignVCenter);
    column->addLayout(status);
    row->addLayout(column, 1);
    row->addSpacing(12);

    button->setParent(card);
    row->addWidget(button, 0, Qt::AlignVCenter);
    return card;
}

// Picks one colour and one text key per status. The colour goes to the dot, the label, the tile
// and the card border, the border at half alpha. Example: denied puts deniedColor on the dot, the
// label and the tile, and the same colour at alpha 0.5 on the border.
void PermissionsStepVC::applyStatus(PermissionStatus status, TintedBox* card, KitLabel* dot, KitLabel* stateLabel,
                                    SymbolTile* tile) {
    QColor colour;
    // Assigned in every branch, since the switch covers all three enumerators.
    const char* text = nullptr;
    switch (status) {
        case PermissionStatus::notDetermined:
            colour = pendingColor();
            text = "onboarding.permissions.status.notDetermined";
            break;
        case PermissionStatus::granted:
            colour = successColor();
            text = "onboarding.permissions.status.granted";
            break;
        case PermissionStatus::denied:
            colour = deniedColor();
            text = "onboarding.permissions.status.denied";
            break;
    }
    dot->setColor(fixedColor(colour));
    stateLabel->setColor(fixedColor(colour));
    stateLabel->setText(Lq(text));
    card->setBorder(fixedColor(withAlpha(colour, 0.5)), 1.5);
    // The tile is optional; a null tile is skipped.
    if (tile) tile->setTint(colour);
}

void PermissionsStepVC::updatePermissionStates() {
    // Before view() has built the tree there are no widgets, so this does nothing.
    if (!view_) return;
    const PermissionStatus microphone = PermissionChecker::microphoneStatus();
    const PermissionStatus accessibility = PermissionChecker::accessibilityStatus();
    // Each status is read once and used for the banner, the cards and the buttons, so all of them
    // show the same state in one pass.
    const bool granted = PermissionChecker::bothGranted(microphone, accessibility);

    auto* ring = bannerSpinner_->ring();
    // All granted: the ring is stopped and hidden, and a success dot shows. Otherwise the dot is
    // hidden and the ring spins.
    if (granted) {
        bannerView_->setFill(fixedColor(withAlpha(successColor(), 0.10)));
        bannerView_->setBorder(fixedColor(withAlpha(successColor(), 0.30)), 1);
        ring->stopSpinning();
        ring->hide();
        bannerSpinner_->setDotVisible(true);
        bannerSpinner_->setDotColor(successColor());
        bannerLabel_->setText(Lq("onboarding.permissions.allGranted"));
        bannerLabel_->setColor(fixedColor(hexColor("#d7ffe8")));
    } else {
        bannerView_->setFill(fixedColor(withAlpha(pendingColor(), 0.09)));
        bannerView_->setBorder(fixedColor(withAlpha(pendingColor(), 0.30)), 1);
        bannerSpinner_->setDotVisible(false);
        ring->show();
        ring->setColor(fixedColor(pendingColor()));
        ring->startSpinning();  // stands still under Reduce Motion
        bannerLabel_->setText(Lq("onboarding.permissions.checking"));
        bannerLabel_->setColor(fixedColor(hexColor("#ffecb8")));
    }

    applyStatus(microphone, micCard_, micStatusDot_, micStatusLabel_, micTile_);
    // Hidden only when granted; notDetermined and denied both keep the button.
    micButton_->setVisible(microphone != PermissionStatus::granted);
    applyStatus(accessibility, accessCard_, accessStatusDot_, accessStatusLabel_, accessTile_);
    // Nothing to set up once it is available.
    accessButton_->setVisible(accessibility != PermissionStatus::granted);

    // After this, nothing re-reads the statuses until stepDidAppear or a microphone completion
    // calls updatePermissionStates again.
    if (granted) stopPolling();
    // Fired on every update, whether or not anything changed.
    if (onCanContinueChanged) onCanContinueChanged();
}

void PermissionsStepVC::stepDidAppear() {
    // Builds the view if needed, so the following updatePermissionStates does not return early.
    view();
    updatePermissionStates();
    startPolling();
}

void PermissionsStepVC::stepWillDisappear() {
    stopPolling();
    // The spinner is stopped so it does not animate while off screen. The null check covers a step
    // whose view was never built.
    if (bannerSpinner_) bannerSpinner_->ring()->stopSpinning();
}

bool PermissionsStepVC::isPolling() const { return pollTimer_ && pollTimer_->isActive(); }

void PermissionsStepVC::startPolling() {
    // Stopping first means a repeated appearance never leaves two timer chains running.
    stopPolling();
    schedulePoll();
}

void PermissionsStepVC::schedulePoll() {
    pollTimer_ = KitTimers::current().singleShot(std::chrono::milliseconds(pollIntervalMs), view_,
                                                 [weak = std::weak_ptr<PermissionsStepVC*>(self_)] {
                                                     auto self = weak.lock();
                                                     // Scheduled before the update. That way, when both
                                                     // are granted, updatePermissionStates' stopPolling
                                                     // cancels this new timer and the chain ends. The
                                                     // reverse order would cancel the timer that had
                                                     // already fired and then start another.
                                                     if (!self) return;
                                                     (*self)->schedulePoll();  // repeating, until stopped
                                                     (*self)->updatePermissionStates();
                                                 });
}

void PermissionsStepVC::stopPolling() {
    if (pollTimer_) pollTimer_->cancel();
    // Dropping the handle makes isPolling false.
    pollTimer_.reset();
}

void PermissionsStepVC::requestMicPermission() {
    // The granted flag is ignored; updatePermissionStates re-reads both statuses.
    PermissionChecker::requestMicrophoneAccess([weak = std::weak_ptr<PermissionsStepVC*>(self_)](bool) {
        if (auto self = weak.lock()) (*self)->updatePermissionStates();
    });
}

}  // namespace zeduv
