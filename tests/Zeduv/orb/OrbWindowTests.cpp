// The orb window: where it goes, what it stores, its alpha, its drag and its loading signs.
#include "OrbFixture.h"

#include "Zeduv/Overlay/OrbSpinnerView.h"
#include "Zeduv/Overlay/QuickAccessCircleView.h"
#include "Zeduv/Overlay/QuickAccessIconWindow.h"
#include "platform/core/Logging.h"

#include <QApplication>
#include <QMouseEvent>

#include <cmath>
#include <limits>

using namespace zeduv;
using platform::core::DefaultsNumbers;
using platform::core::DefaultsValue;
using kit::ScreenPoint;

namespace {
constexpr const char* key = QuickAccessIconWindow::positionKey;

class OrbWindow : public orbtest::OrbTest {};

// Sends a buttonless move at `at` in face coordinates, which sets hover here without a real
// pointer.
void hover(QuickAccessCircleView& face, QPointF at) {
    QMouseEvent move(QEvent::MouseMove, at, face.mapToGlobal(at), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(&face, &move);
}
}  // namespace

// Origins are in points with y growing upward. 1440 − 96 leaves 20 beyond the 76-wide orb, and y
// 100 sits 100 above the bottom. Nothing is stored until the orb moves.
TEST_F(OrbWindow, FirstLaunchSitsAtTheDefaultPlaceDimmed) {
    QuickAccessIconWindow orb(defaults.get());
    EXPECT_EQ(orb.frameInPoints().origin(), (ScreenPoint{1440 - 96, 100}));
    EXPECT_DOUBLE_EQ(orb.alpha(), 0.65);
    EXPECT_FALSE(defaults->hasStoredValue(key));
    // Qt's window position: the visible frame's bottom is the screen's bottom (y down 900 − 176).
    EXPECT_EQ(orb.pos(), QPoint(1344, 900 - 176));
}

// A stored pair is kept while the orb's centre lies on some screen, even if the orb sticks out. A
// pair off every screen moves to the nearest one, so 5000 becomes 2720 − 76 = 2644 on the right
// screen. A wrong count, strings, NaN or infinity fall back to (1344, 100).
TEST_F(OrbWindow, StoredPositionsAreUsedKeptOnScreenOrIgnored) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const ScreenPoint fallback{1344, 100};
    const struct {
        DefaultsValue stored;
        ScreenPoint expected;
    } cases[] = {
        {DefaultsNumbers{1400, 500}, {1400, 500}},  // centre on the main screen: kept though it sticks out
        {DefaultsNumbers{1700, 300}, {1700, 300}},  // on the second screen
        {DefaultsNumbers{5000, 500}, {2644, 500}},  // a display gone: onto the nearest screen
        {DefaultsNumbers{100, 100, 3}, fallback},
        {DefaultsNumbers{100}, fallback},
        {std::vector<std::string>{"100", "100"}, fallback},
        {std::string("100,100"), fallback},
        {DefaultsNumbers{nan, 100}, fallback},
        {DefaultsNumbers{100, inf}, fallback},
    };
    for (const auto& c : cases) {
        defaults->set(key, c.stored);
        QuickAccessIconWindow orb(defaults.get());
        EXPECT_EQ(orb.frameInPoints().origin(), c.expected) << c.expected.x << "," << c.expected.y;
    }
}

// Hovering inside the square brings alpha to 1 within 200 ms, and it returns to 0.65 within 150 ms
// once the pointer leaves. Recording or expansion give 1 at once.
TEST_F(OrbWindow, AlphaFollowsHoverRecordingExpansionSpinnerAndCapsule) {
    QuickAccessIconWindow orb(defaults.get());
    orb.show();
    QuickAccessCircleView& face = *orb.circleView();

    hover(face, {38, 38});
    EXPECT_TRUE(face.isHovered());
    driver.advance(200);
    EXPECT_DOUBLE_EQ(orb.alpha(), 1.0);
    hover(face, {5, 5});  // the corner is outside the hover square
    EXPECT_FALSE(face.isHovered());
    driver.advance(50);
    EXPECT_GT(orb.alpha(), 0.65);  // still fading
    driver.advance(100);
    EXPECT_DOUBLE_EQ(orb.alpha(), 0.65);

    for (bool QuickAccessCircleView::*flag : {&QuickAccessCircleView::isRecording, &QuickAccessCircleView::isExpanded}) {
        face.*flag = true;
        orb.updateAlpha(false);
        EXPECT_DOUBLE_EQ(orb.alpha(), 1.0);
        face.*flag = false;
        orb.updateAlpha(false);
        EXPECT_DOUBLE_EQ(orb.alpha(), 0.65);
    }
    face.isWorking = true;  // the spinner counts, not the flag
    orb.updateAlpha(false);
    EXPECT_DOUBLE_EQ(orb.alpha(), 0.65);
    face.isWorking = false;
    // The loading spinner, not isWorking, raises alpha. hiddenForCapsule then overrides everything
    // with 0.
    orb.showLoadingSpinner();
    driver.advance(200);
    EXPECT_DOUBLE_EQ(orb.alpha(), 1.0);
    orb.hiddenForCapsule = true;
    orb.updateAlpha(false);
    EXPECT_DOUBLE_EQ(orb.alpha(), 0.0);
}

// A drag starts only after 4 points of travel. Each move adds the pointer's offset rounded half
// away from zero, so (−10.5, +20.5) moves the origin to (1334, 121), and onDrag receives the
// centre, 38 further on each axis.
TEST_F(OrbWindow, DragMovesAfterFourPointsSnapsClampsAndSaves) {
    QuickAccessIconWindow orb(defaults.get());
    std::vector<ScreenPoint> centres;
    orb.onDrag = [&](ScreenPoint c, const OverlayScreen& s) {
        centres.push_back(c);
        EXPECT_EQ(s, orbtest::mainScreen);
    };
    const ScreenPoint start = orb.frameInPoints().origin();

    // A press and release within 4 pt: nothing moves, nothing is written.
    orb.beginDrag(nullptr, {500, 500});
    orb.continueDrag({503, 502});
    orb.endDrag();
    EXPECT_EQ(orb.frameInPoints().origin(), start);
    EXPECT_FALSE(defaults->hasStoredValue(key));
    EXPECT_TRUE(centres.empty());

    // Halves snap away from zero; a drag back to the start still writes.
    orb.beginDrag(nullptr, {500, 500});
    orb.continueDrag({489.5, 520.5});
    EXPECT_EQ(orb.frameInPoints().origin(), (ScreenPoint{1334, 121}));
    ASSERT_EQ(centres.size(), 1u);
    EXPECT_EQ(centres[0], (ScreenPoint{1372, 159}));
    // Once a drag has started, ending it writes the position even if the orb is back at the start.
    orb.continueDrag({500, 500});
    orb.endDrag();
    EXPECT_EQ(orb.frameInPoints().origin(), start);
    EXPECT_EQ(defaults->numberArray(key), (DefaultsNumbers{1344, 100}));

    // The orb stays inside its own screen's visible frame: never onto the next display.
    orb.beginDrag(nullptr, {0, 0});
    orb.continueDrag({900, 5000});
    orb.endDrag();
    // The visible frame of 1440 × 875 bounds the origin at (1364, 799), so the orb never enters
    // the right screen.
    EXPECT_EQ(orb.frameInPoints().origin(), (ScreenPoint{1440 - 76, 875 - 76}));
    orb.beginDrag(nullptr, {0, 0});
    orb.continueDrag({-5000, -5000});
    orb.endDrag();
    EXPECT_EQ(orb.frameInPoints().origin(), (ScreenPoint{0, 0}));
    EXPECT_EQ(defaults->numberArray(key), (DefaultsNumbers{0, 0}));
}

// A press only counts inside the face's hit square, so a press at (3, 3) starts no drag. Qt's move
// of (−30, −40), with y down, becomes (−30, +40) in points: the origin ends at (1314, 140), which
// is also stored.
TEST_F(OrbWindow, FaceMouseEventsDriveTheDrag) {
    QuickAccessIconWindow orb(defaults.get());
    orb.show();
    QuickAccessCircleView& face = *orb.circleView();
    const QPointF inside(38, 38);
    const QPointF global = face.mapToGlobal(inside);
    auto send = [&](QEvent::Type type, QPointF g, Qt::MouseButton button, Qt::MouseButtons buttons) {
        QMouseEvent e(type, face.mapFromGlobal(g), g, button, buttons, Qt::NoModifier);
        QApplication::sendEvent(&face, &e);
    };
    // A press on the transparent corner is not the face's.
    QMouseEvent corner(QEvent::MouseButtonPress, QPointF(3, 3), face.mapToGlobal(QPointF(3, 3)), Qt::LeftButton,
                       Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&face, &corner);
    EXPECT_FALSE(orb.isDragging());

    send(QEvent::MouseButtonPress, global, Qt::LeftButton, Qt::LeftButton);
    EXPECT_TRUE(orb.isDragging());
    send(QEvent::MouseMove, global + QPointF(-30, -40), Qt::NoButton, Qt::LeftButton);  // Qt's y grows down
    send(QEvent::MouseButtonRelease, global + QPointF(-30, -40), Qt::LeftButton, Qt::NoButton);
    EXPECT_FALSE(orb.isDragging());
    EXPECT_EQ(orb.frameInPoints().origin(), (ScreenPoint{1314, 140}));
    EXPECT_EQ(defaults->numberArray(key), (DefaultsNumbers{1314, 140}));
}

// Pulse and hide do nothing without a spinner, and a second show keeps the same layer. The spinner
// turns clockwise half a turn in 525 ms. A pulse scales it near 1.15 at 120 ms and back to 1 by
// 520 ms. A hidden spinner stays as fading until its 450 ms fade ends.
TEST_F(OrbWindow, SpinnerAndModelPulse) {
    QuickAccessIconWindow orb(defaults.get());
    orb.show();
    QuickAccessCircleView& face = *orb.circleView();
    orb.pulseSpinner();  // without a spinner: nothing
    orb.hideLoadingSpinner();
    EXPECT_FALSE(orb.hasSpinner());

    orb.showLoadingSpinner();
    OrbSpinnerView::Layer* layer = orb.spinnerView()->spinner();
    orb.showLoadingSpinner();
    EXPECT_EQ(orb.spinnerView()->spinner(), layer);  // one spinner
    EXPECT_TRUE(face.isWorking);
    EXPECT_TRUE(layer->animations.isAnimating("fadeIn"));
    EXPECT_TRUE(layer->animations.isAnimating("spin"));
    driver.advance(525);
    EXPECT_NEAR(layer->rotationDegrees, 180, 1);  // half a clockwise turn in 0.525 s
    orb.pulseSpinner();
    driver.advance(120);
    EXPECT_NEAR(layer->scale, 1.15, 0.01);
    driver.advance(400);
    EXPECT_DOUBLE_EQ(layer->scale, 1.0);

    orb.hideLoadingSpinner();
    EXPECT_FALSE(orb.hasSpinner());
    EXPECT_FALSE(face.isWorking);
    ASSERT_NE(orb.spinnerView()->fading(), nullptr);
    driver.advance(450);
    EXPECT_EQ(orb.spinnerView()->fading(), nullptr);

    // The model pulse is added only once, dips the layer opacity to about 0.5 at 800 ms, and
    // removing it restores 1.
    orb.showModelLoadingPulse();
    auto* pulse = face.layerAnimations().animation("modelLoadingPulse");
    ASSERT_NE(pulse, nullptr);
    orb.showModelLoadingPulse();
    EXPECT_EQ(face.layerAnimations().animation("modelLoadingPulse"), pulse);
    driver.advance(800);
    EXPECT_NEAR(face.presentation().layerOpacity, 0.5, 0.01);
    face.removeLayerAnimation("modelLoadingPulse");
    EXPECT_DOUBLE_EQ(face.presentation().layerOpacity, 1.0);
}

// Reduced motion skips the model pulse and swaps the spin for an opacity pulse. pulseSpinner
// reuses the "pulse" key, so after it ends the opacity pulse is gone and opacity rests at 1.
TEST_F(OrbWindow, ReducedMotionPulsesInsteadOfTurning) {
    ::setenv("ZEDUV_REDUCE_MOTION", "1", 1);
    QuickAccessIconWindow orb(defaults.get());
    orb.show();
    orb.showModelLoadingPulse();
    EXPECT_FALSE(orb.circleView()->layerAnimations().isAnimating("modelLoadingPulse"));

    orb.showLoadingSpinner();
    OrbSpinnerView::Layer* layer = orb.spinnerView()->spinner();
    EXPECT_FALSE(layer->animations.isAnimating("spin"));
    EXPECT_TRUE(layer->animations.isAnimating("pulse"));
    driver.advance(400);
    EXPECT_LT(*layer->pulseOpacity, 1.0);
    // The scale pulse takes the key over; afterwards the spinner rests at full opacity.
    orb.pulseSpinner();
    driver.advance(450);
    EXPECT_FALSE(layer->animations.isAnimating("pulse"));
    EXPECT_FALSE(layer->pulseOpacity.has_value());
    EXPECT_DOUBLE_EQ(layer->opacity, 1.0);
}

// With ZEDUV_ORB_DEBUG set, building the orb logs exactly one restore line: the stored pair, the
// frame it became and each screen's visible frame. The sink is reset before the check so that
// later logs are not caught.
TEST_F(OrbWindow, DebugLinesTellWhereTheOrbAndThePillWent) {
    std::vector<std::string> lines;
    platform::core::Log::setSink([&](const std::string& l) { lines.push_back(l); });
    ::setenv("ZEDUV_ORB_DEBUG", "1", 1);
    defaults->set(key, DefaultsNumbers{5000, 500});
    {
        QuickAccessIconWindow orb(defaults.get());
    }
    ::unsetenv("ZEDUV_ORB_DEBUG");
    platform::core::Log::setSink(nullptr);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], "🟠 orb restore: saved=(5000, 500) → frame=(2644, 500) screens=[(0, 0, 1440, 875), (1440, 0, 1280, 800)]");
}
