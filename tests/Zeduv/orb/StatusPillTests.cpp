// The status pill: its texts, its life span, its place beside the orb and the orb's states.
#include "OrbFixture.h"

#include "Zeduv/Dictation/HotkeyManager.h"
#include "Zeduv/Dictation/ModifierKey.h"
#include "Zeduv/Interface/VLOrbSurfaceTail.h"
#include "Zeduv/Overlay/OrbSpinnerView.h"
#include "Zeduv/Overlay/QuickAccessBlobWindow.h"
#include "Zeduv/Overlay/QuickAccessCircleView.h"
#include "Zeduv/Overlay/QuickAccessIconWindow.h"

#include <limits>

using namespace zeduv;
using platform::core::DefaultsValue;
using kit::ScreenPoint;

namespace {
constexpr const char* keyCode = HotkeyManager::recordingHotkeyKeyCodeKey;

class StatusPill : public orbtest::OrbTest {
protected:
    bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }
};
}  // namespace

TEST_F(StatusPill, LoadingTextNamesTheModelAndTheWholePercent) {
    QuickAccessBlobWindow pill(defaults.get());
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const struct {
        std::string model;
        std::optional<double> progress;
        std::string expected;
    } cases[] = {
        {"x", 0.456, "Downloading x… 45%"},
        {"x", 0.999, "Downloading x… 99%"},
        {"", std::nullopt, "Loading model…"},
        {"base", std::nullopt, "Loading Base…"},
        {"custom-model", std::nullopt, "Loading custom-model…"},
        {"x", nan, "Loading x…"},
        {"x", 7.0, "Downloading x… 100%"},
    };
    for (const auto& c : cases) {
        pill.showLoading(c.model, c.progress);
        EXPECT_EQ(pill.loadingPill().text, c.expected);
    }
    EXPECT_EQ(pill.currentMode(), QuickAccessBlobWindow::Mode::loading);
}

TEST_F(StatusPill, LoadingStaysUntilTwoSecondsAfterTheLastReport) {
    QuickAccessBlobWindow pill(defaults.get());
    pill.showLoading("base", 0.1);
    driver.advance(300);
    EXPECT_TRUE(pill.isOrderedFront());
    EXPECT_DOUBLE_EQ(pill.alpha(), 1.0);
    EXPECT_DOUBLE_EQ(pill.loadingPill().alpha, 1.0);
    driver.advance(1200);
    pill.showLoading("base", 0.2);  // at 1.5 s
    driver.advance(1900);           // 3.4 s: the first report's hide was voided
    EXPECT_TRUE(pill.isOrderedFront());
    driver.advance(400);  // 3.8 s: hidden at 3.5 s, faded by 3.7 s
    EXPECT_FALSE(pill.isOrderedFront());
    EXPECT_DOUBLE_EQ(pill.loadingPill().alpha, 0.0);
}

TEST_F(StatusPill, NewerStatesSurviveAnOlderFade) {
    QuickAccessBlobWindow pill(defaults.get());
    // hide, then show within its fade: the window stays up.
    pill.show(false);
    driver.advance(250);
    pill.hide();
    driver.advance(100);
    pill.show(false);
    driver.advance(400);
    EXPECT_TRUE(pill.isOrderedFront());
    EXPECT_DOUBLE_EQ(pill.alpha(), 0.9);

    // A hands-free start within the transcribing fade keeps its lock pill.
    pill.showTranscribing();
    driver.advance(100);
    pill.show(true);
    driver.advance(400);
    EXPECT_TRUE(pill.isOrderedFront());
    EXPECT_DOUBLE_EQ(pill.lockPill().alpha, 1.0);
    EXPECT_DOUBLE_EQ(pill.alpha(), 0.9);

    // A loading report cancels the pending hide of a recording.
    pill.hide();
    driver.advance(50);
    pill.showLoading("base", std::nullopt);
    driver.advance(300);
    EXPECT_TRUE(pill.isOrderedFront());
    EXPECT_DOUBLE_EQ(pill.loadingPill().alpha, 1.0);
}

TEST_F(StatusPill, LockPillNamesTheStopKeyComposedAtEachStart) {
    const std::string rightControl = ModifierKey::find(ModifierKey::rightControlKeyCode)->name;
    const std::string leftSuper = ModifierKey::find(55)->name;
    const struct {
        std::optional<DefaultsValue> stored;
        std::string name;
    } cases[] = {
        {std::nullopt, rightControl},
        {DefaultsValue(std::int64_t{55}), leftSuper},
        {DefaultsValue(std::int64_t{70000}), rightControl},
        {DefaultsValue(std::int64_t{-1}), rightControl},
        {DefaultsValue(std::string("55")), rightControl},
        {DefaultsValue(std::int64_t{999}), "Fn"},
        {DefaultsValue(std::int64_t{63}), ModifierKey::find(63)->name},
    };
    for (const auto& c : cases) {
        if (c.stored) defaults->set(keyCode, *c.stored);
        else defaults->remove(keyCode);
        EXPECT_EQ(QuickAccessBlobWindow::recordingStopKeyName(*defaults), c.name);
    }

    QuickAccessBlobWindow pill(defaults.get());
    defaults->setInteger(keyCode, 55);
    pill.show(true);
    EXPECT_TRUE(contains(pill.lockPill().text, leftSuper));
    EXPECT_TRUE(contains(pill.lockPill().text, " \u00B7 "));
    pill.hide();
    driver.advance(300);
    defaults->setInteger(keyCode, 62);
    pill.show(true);
    EXPECT_TRUE(contains(pill.lockPill().text, rightControl));
    driver.advance(300);
    EXPECT_DOUBLE_EQ(pill.lockPill().alpha, 1.0);
    pill.show(false);  // without hands-free no pill shows
    driver.advance(300);
    EXPECT_DOUBLE_EQ(pill.lockPill().alpha, 0.0);
}

TEST_F(StatusPill, LoadingPillSitsBelowUnlessTooCloseToTheBottom) {
    QuickAccessBlobWindow pill(defaults.get());
    pill.showLoading("base", std::nullopt);
    for (auto [y, above] : {std::pair{57.0, false}, std::pair{56.0, true}, std::pair{500.0, false}}) {
        pill.follow({700, y});
        EXPECT_EQ(pill.loadingPillAbove(), above) << y;
        // The orb's centre in the window (y down) and the pill on the right side of it.
        const ScreenPoint origin = pill.originInPoints();
        const double orbY = QuickAccessBlobWindow::windowHeight - (y - origin.y);
        const QRectF frame = pill.loadingPill().frame;
        EXPECT_DOUBLE_EQ(frame.center().x(), 700 - origin.x);
        if (above) EXPECT_DOUBLE_EQ(frame.bottom(), orbY - 27);
        else EXPECT_DOUBLE_EQ(frame.top(), orbY + 27);
    }
}

TEST_F(StatusPill, WindowIsClampedAndPillsStayOnTheOrb) {
    QuickAccessBlobWindow pill(defaults.get());
    pill.show(true);
    pill.follow({1430, 860});  // near the top right of the visible frame
    EXPECT_EQ(pill.originInPoints(), (ScreenPoint{1440 - 360, 875 - 200}));
    EXPECT_EQ(pill.pillOffset(), (ScreenPoint{1250 - 1080.0, 760 - 675.0}));
    const ScreenPoint origin = pill.originInPoints();
    const double orbX = 1430 - origin.x;
    const double orbY = QuickAccessBlobWindow::windowHeight - (860 - origin.y);
    // 10 pt from the window's side a pill cannot be centred on the orb: it lies 4 pt inside
    // the window, still under the orb, and the loading pill's tail points at the orb.
    const QRectF lock = pill.lockPill().frame;
    EXPECT_DOUBLE_EQ(lock.right(), QuickAccessBlobWindow::windowWidth - 4);
    EXPECT_LT(lock.left(), orbX);
    EXPECT_DOUBLE_EQ(lock.top(), orbY + 27);
    EXPECT_EQ(pill.pos(), QPoint(1080, 900 - 875));
    pill.showLoading("base", 0.5);
    const QuickAccessBlobWindow::Pill& loading = pill.loadingPill();
    EXPECT_DOUBLE_EQ(loading.frame.right(), QuickAccessBlobWindow::windowWidth - 4);
    EXPECT_EQ(pill.shownText(loading), loading.text);
    // The orb lies within the pill's round corner: the tail stays on its straight edge.
    EXPECT_DOUBLE_EQ(loading.tailX, loading.frame.right() - 12 - VLOrbSurface::tailWidth / 2);
    pill.follow({1400, 860});
    EXPECT_DOUBLE_EQ(pill.loadingPill().tailX, 1400 - pill.originInPoints().x);
}

TEST_F(StatusPill, DrivesTheOrbsRingSpinnerAndLevel) {
    QuickAccessIconWindow orb(defaults.get());
    orb.show();
    QuickAccessBlobWindow pill(defaults.get());
    pill.iconWindow = &orb;
    QuickAccessCircleView& face = *orb.circleView();

    pill.show(true);
    EXPECT_EQ(pill.storedIconCenter(), orb.centerInPoints());  // anchored on the orb
    EXPECT_TRUE(face.isRecording);
    driver.advance(200);
    EXPECT_DOUBLE_EQ(orb.alpha(), 1.0);
    pill.setAudioLevel(1);
    EXPECT_NEAR(face.ringLevel(), 0.35, 1e-6);

    pill.showTranscribing();
    EXPECT_FALSE(face.isRecording);
    EXPECT_TRUE(orb.hasSpinner());
    driver.advance(300);
    EXPECT_FALSE(pill.isOrderedFront());
    pill.hide();
    driver.advance(300);
    EXPECT_FALSE(orb.hasSpinner());  // a hide after transcribing stops the spinner

    orb.showLoadingSpinner();
    pill.show(false);
    pill.hide();
    driver.advance(300);
    EXPECT_TRUE(orb.hasSpinner());  // after recording it is left alone
    pill.pulseSpinner();
    driver.advance(120);
    EXPECT_GT(orb.spinnerView()->spinner()->scale, 1.1);
}
