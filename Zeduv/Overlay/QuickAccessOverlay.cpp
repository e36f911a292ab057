/*
 * Owns the status pill, the orb and the wiring and connects them in a fixed order: the pill is
 * made at construction, the orb in setupOrb(), and the wiring is handed the orb and the pill once
 * both it and the orb exist. The pill is held in a shared pointer so the orb's first drag handler
 * can hold it weakly. serviceStateChanged() turns each model state into the orb's pulse or spinner
 * and the pill's loading display.
 */
#include "Zeduv/Overlay/QuickAccessOverlay.h"

#include "Zeduv/Overlay/QuickAccessBlobWindow.h"
#include "Zeduv/Overlay/QuickAccessCircleView.h"
#include "Zeduv/Overlay/QuickAccessIconWindow.h"
#include "Zeduv/Overlay/QuickAccessWiring.h"

#include <QApplication>

namespace zeduv {

QuickAccessOverlay::QuickAccessOverlay(platform::core::Defaults* defaults) : defaults_(defaults) {
    // qobject_cast gives null for a plain core or GUI application, so only a widget application
    // gets the pill.
    if (qobject_cast<QApplication*>(QCoreApplication::instance())) statusPill_ = std::make_shared<QuickAccessBlobWindow>(defaults);
}

QuickAccessOverlay::~QuickAccessOverlay() = default;

void QuickAccessOverlay::setWiring(std::unique_ptr<QuickAccessWiring> wiring) {
    wiring_ = std::move(wiring);
    // Either call order works: whichever of setWiring() and setupOrb() comes second connects the
    // wiring to the orb.
    if (wiring_ && orb_) wiring_->setupQuickAccess(orb_.get(), statusPill_.get());
}

std::shared_ptr<DictationOverlay> QuickAccessOverlay::dictationOverlay() const { return statusPill_; }

void QuickAccessOverlay::setupOrb(bool modelUsable) {
    // A second call is ignored, and with no pill no orb is made at all.
    if (orb_ || !statusPill_) return;
    orb_ = std::make_unique<QuickAccessIconWindow>(defaults_);
    std::weak_ptr<QuickAccessBlobWindow> pill = statusPill_;
    // Holds the pill weakly so the handler never keeps it alive. The wiring's setup later replaces
    // onDrag with its own handler, which also moves the pill.
    orb_->onDrag = [pill](kit::ScreenPoint center, const OverlayScreen&) {
        if (auto p = pill.lock()) p->follow(center);
    };
    if (!modelUsable) orb_->showModelLoadingPulse();
    orb_->show();
    orb_->raise();
    // Anchors the pill to the orb's resting place before any drag happens.
    statusPill_->follow(orb_->centerInPoints());
    statusPill_->iconWindow = orb_.get();
    if (wiring_) wiring_->setupQuickAccess(orb_.get(), statusPill_.get());
}

void QuickAccessOverlay::serviceStateChanged(const ServiceState& state) {
    QuickAccessIconWindow* orb = orb_.get();
    // Clears both loading signs: the transcription spinner and the face's animation keyed
    // "modelLoadingPulse".
    auto stopLoading = [orb] {
        if (!orb) return;
        orb->hideLoadingSpinner();
        orb->circleView()->removeLayerAnimation("modelLoadingPulse");
    };
    switch (state.kind()) {
        case ServiceState::Kind::loading:
            if (orb) orb->showModelLoadingPulse();
            if (statusPill_) statusPill_->showLoading(state.model(), state.progress());
            break;
        case ServiceState::Kind::idle:
            // An idle service shows the same pulse as loading but leaves the pill untouched.
            if (orb) orb->showModelLoadingPulse();
            break;
        case ServiceState::Kind::error:
        case ServiceState::Kind::ready:
            stopLoading();
            break;
    }
}

}  // namespace zeduv
