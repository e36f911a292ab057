#pragma once
// The quick-access orb: a 76 × 76 floating panel above ordinary windows, on every desktop,
// that never takes focus and takes clicks only in the 46-pt square of its face. It remembers
// where the user put it ("quickAccessIconPosition"), can be dragged, dims itself while idle,
// goes transparent while the capsule covers it, and shows two loading indications: a slow
// opacity pulse of the face while a model loads and a rotating gradient ring while a
// dictation is transcribed. Main thread only.
#include "Zeduv/Interface/FloatingPanel.h"
#include "Zeduv/Interface/KeyedAnimations.h"
#include "Zeduv/Overlay/OverlayScreens.h"
#include "kit/ScreenGeometry.h"

#include <functional>
#include <optional>

namespace platform::core {
class Defaults;
}

namespace zeduv {

class QuickAccessCircleView;
class OrbSpinnerView;

class QuickAccessIconWindow : public FloatingPanel {
    Q_OBJECT
public:
    static constexpr const char* positionKey = "quickAccessIconPosition";
    static constexpr double side = 76;
    static constexpr double idleAlpha = 0.65;

    // `defaults` null: the standard store.
    explicit QuickAccessIconWindow(platform::core::Defaults* defaults = nullptr);
    ~QuickAccessIconWindow() override;

    std::function<void(bool)> onHoverChange;
    // The orb's centre and its screen after every step of a drag.
    std::function<void(kit::ScreenPoint, const OverlayScreen&)> onDrag;

    QuickAccessCircleView* circleView() const { return circleView_; }
    bool hiddenForCapsule = false;

    // The frame in points (origin bottom-left, y up).
    kit::ScreenRect frameInPoints() const { return {origin_.x, origin_.y, side, side}; }
    kit::ScreenPoint centerInPoints() const { return frameInPoints().center(); }
    void setOriginInPoints(kit::ScreenPoint origin);

    void restorePosition();
    void savePosition();
    void updateAlpha(bool animated);
    // The target of the alpha rules, and the alpha shown now.
    double targetAlpha() const;
    double alpha() const { return alpha_; }

    void showModelLoadingPulse();
    void showLoadingSpinner();
    void hideLoadingSpinner();
    void pulseSpinner();
    bool hasSpinner() const;
    OrbSpinnerView* spinnerView() const { return spinnerView_; }

    // The drag, as a press/move/release machine: `source` is the view that took the press
    // (its tooltips are dismissed), pointers are in points.
    void beginDrag(QWidget* source, kit::ScreenPoint pointer);
    void continueDrag(kit::ScreenPoint pointer);
    void endDrag();
    bool isDragging() const { return drag_.has_value(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    QPainterPath shapeOutline() const override;

private:
    struct Drag {
        kit::ScreenPoint pointer;
        kit::ScreenPoint origin;
        bool begun = false;
    };
    void applyAlpha(double alpha);
    std::optional<OverlayScreen> currentScreen() const;

    platform::core::Defaults* defaults_;
    QuickAccessCircleView* circleView_;
    OrbSpinnerView* spinnerView_;
    kit::ScreenPoint origin_;
    double alpha_ = idleAlpha;
    std::optional<Drag> drag_;
    KeyedAnimations windowAnimations_;
};

}  // namespace zeduv
