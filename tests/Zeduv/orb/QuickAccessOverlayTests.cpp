// The application's side of the overlay: the orb set up with the pill anchored to it, the
// pill following drags, and the local model's state on both.
#include "OrbFixture.h"

#include "Zeduv/Overlay/OrbSpinnerView.h"
#include "Zeduv/Overlay/QuickAccessBlobWindow.h"
#include "Zeduv/Overlay/QuickAccessCircleView.h"
#include "Zeduv/Overlay/QuickAccessIconWindow.h"
#include "Zeduv/Overlay/QuickAccessOverlay.h"

using namespace zeduv;

namespace {
// Uses the orb fixture as it is, with its `defaults` and `driver`.
class Overlay : public orbtest::OrbTest {};
}  // namespace

// The dictation overlay exists as soon as the overlay is built, but the orb appears only after
// setupOrb.
TEST_F(Overlay, OrbComesUpWithThePillOnItAndDraggingMovesThePill) {
    QuickAccessOverlay overlay(defaults.get());
    ASSERT_NE(overlay.dictationOverlay(), nullptr);
    EXPECT_EQ(overlay.orb(), nullptr);
    overlay.setupOrb(false);
    QuickAccessIconWindow* orb = overlay.orb();
    ASSERT_NE(orb, nullptr);
    EXPECT_TRUE(orb->isVisible());
    // With setupOrb(false) the model-loading pulse is already running; the next test calls
    // setupOrb(true) and starts without it.
    EXPECT_TRUE(orb->circleView()->layerAnimations().isAnimating("modelLoadingPulse"));
    QuickAccessBlobWindow& pill = *overlay.statusPill();
    EXPECT_EQ(pill.iconWindow, orb);
    // The pill is tied to this orb and starts with the orb's centre as its anchor.
    EXPECT_EQ(pill.storedIconCenter(), orb->centerInPoints());

    // Dragging by (-300, +200) moves the orb's centre from (1382, 138) to (1082, 338), and the
    // pill's stored centre follows it exactly.
    orb->beginDrag(nullptr, {0, 0});
    orb->continueDrag({-300, 200});
    orb->endDrag();
    EXPECT_EQ(pill.storedIconCenter(), orb->centerInPoints());
    EXPECT_EQ(pill.storedIconCenter(), (kit::ScreenPoint{1382 - 300, 138 + 200}));

    // A second call is ignored whatever its argument: the same orb pointer stays.
    overlay.setupOrb(true);  // once only
    EXPECT_EQ(overlay.orb(), orb);
}

TEST_F(Overlay, ServiceStatesShowOnTheOrbAndThePill) {
    QuickAccessOverlay overlay(defaults.get());
    overlay.setupOrb(true);
    QuickAccessIconWindow& orb = *overlay.orb();
    QuickAccessBlobWindow& pill = *overlay.statusPill();
    auto pulsing = [&] { return orb.circleView()->layerAnimations().isAnimating("modelLoadingPulse"); };
    EXPECT_FALSE(pulsing());

    // Progress 0.5 shows as the whole percent 50, and the model name "base" shows as "Base".
    overlay.serviceStateChanged(ServiceState::loading("base", 0.5));
    EXPECT_TRUE(pulsing());
    EXPECT_EQ(pill.currentMode(), QuickAccessBlobWindow::Mode::loading);
    EXPECT_EQ(pill.loadingPill().text, "Downloading Base… 50%");

    // The spinner is started by hand so the test can check that ready removes it and restores full
    // opacity.
    orb.showLoadingSpinner();
    overlay.serviceStateChanged(ServiceState::ready());
    EXPECT_FALSE(pulsing());
    EXPECT_FALSE(orb.hasSpinner());
    EXPECT_DOUBLE_EQ(orb.circleView()->presentation().layerOpacity, 1.0);

    // Idle restarts the pulse but leaves a running spinner alone; an error stops both.
    overlay.serviceStateChanged(ServiceState::idle());
    EXPECT_TRUE(pulsing());
    orb.showLoadingSpinner();
    overlay.serviceStateChanged(ServiceState::idle());
    EXPECT_TRUE(orb.hasSpinner());  // idle leaves the spinner alone
    overlay.serviceStateChanged(ServiceState::error("no disk"));
    EXPECT_FALSE(pulsing());
    EXPECT_FALSE(orb.hasSpinner());
}
