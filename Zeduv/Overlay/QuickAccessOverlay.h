#pragma once
// The application's side of the quick-access overlay: it builds the status pill when the
// services are set up (the recording coordinator's dictation overlay), then the orb, orders
// it front with the pill anchored to it, keeps the pill on the orb while it is dragged, and
// shows the local model's state on both. The application delegate owns one. Main thread only.
#include "Zeduv/Engines/ServiceState.h"

#include <memory>

namespace platform::core {
class Defaults;
}

namespace zeduv {

class DictationOverlay;
class QuickAccessBlobWindow;
class QuickAccessIconWindow;
class QuickAccessWiring;

class QuickAccessOverlay {
public:
    // Builds the status pill. `defaults` null: the standard store. A process without a widget
    // application (headless runs and tests of the services) gets no windows: no pill, no orb.
    explicit QuickAccessOverlay(platform::core::Defaults* defaults = nullptr);
    ~QuickAccessOverlay();
    QuickAccessOverlay(const QuickAccessOverlay&) = delete;
    QuickAccessOverlay& operator=(const QuickAccessOverlay&) = delete;

    const std::shared_ptr<QuickAccessBlobWindow>& statusPill() const { return statusPill_; }
    // The pill as the recording coordinator drives it (null without windows).
    std::shared_ptr<DictationOverlay> dictationOverlay() const;
    QuickAccessIconWindow* orb() const { return orb_.get(); }
    // The capsule, its popovers and the hover timing; set up with the orb.
    void setWiring(std::unique_ptr<QuickAccessWiring> wiring);
    QuickAccessWiring* wiring() const { return wiring_.get(); }

    // Builds the orb (once), starts its loading pulse while no model is usable, orders it
    // front and anchors the pill to it; then the wiring builds the capsule and the popovers.
    void setupOrb(bool modelUsable);
    // The local model's state on the orb and the pill.
    void serviceStateChanged(const ServiceState& state);

private:
    platform::core::Defaults* defaults_;
    std::shared_ptr<QuickAccessBlobWindow> statusPill_;
    std::unique_ptr<QuickAccessIconWindow> orb_;
    std::unique_ptr<QuickAccessWiring> wiring_;  // declared after the orb: destroyed first
};

}  // namespace zeduv
