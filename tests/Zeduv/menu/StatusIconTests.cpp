// The tray icon's pixels, its spinner on test time, and its renders.
#include "Zeduv/Menu/StatusBarIconManager.h"
#include "support/AnimationDriver.h"
#include "support/QtApp.h"
#include "support/RenderPng.h"

#include <gtest/gtest.h>

#include <QPainter>
#include <QWidget>

#include <cmath>
#include <limits>
#include <numbers>

namespace {

using zeduv::Appearance;
using zeduv::StatusBarIconManager;
using State = StatusBarIconManager::State;

// The pixel under a y-up point of the 22-point image.
QColor at(const QImage& image, double x, double y) {
    return image.pixelColor(static_cast<int>(x * 2), static_cast<int>((22 - y) * 2));
}

// The pixel on the ring (radius r) at a y-up angle in degrees.
QColor onRing(const QImage& image, double degrees, double r = 8) {
    const double a = degrees * std::numbers::pi / 180;
    return at(image, 11 + r * std::cos(a), 11 + r * std::sin(a));
}

bool sameRgb(const QColor& a, const QColor& b) { return a.rgb() == b.rgb(); }

struct StatusIconTest : ::testing::Test {
    void SetUp() override { testsupport::offscreenApp(); }
    StatusBarIconManager manager;
};

TEST_F(StatusIconTest, StatesDrawTheirColours) {
    const QImage recording = manager.generateIcon(State::recording(), Appearance::dark());
    EXPECT_EQ(recording.size(), QSize(44, 44));
    EXPECT_TRUE(sameRgb(at(recording, 11, 12), StatusBarIconManager::recordingColor));  // filled capsule
    EXPECT_EQ(at(recording, 11, 12).alpha(), 255);

    const QImage error = manager.generateIcon(State::error(), Appearance::dark());
    // The slash's upper end lies beside the capsule: only the slash draws there.
    EXPECT_TRUE(sameRgb(at(error, 18.2, 18.2), StatusBarIconManager::errorColor));
    EXPECT_EQ(at(error, 18.2, 18.2).alpha(), 255);
    EXPECT_EQ(at(error, 9, 16).alpha(), 0);  // an outline, hollow inside

    // Plain states contrast with the desktop and are identical for idle and ready.
    for (Appearance scheme : {Appearance::dark(), Appearance::light()}) {
        const QImage idle = manager.generateIcon(State::idle(), scheme);
        EXPECT_EQ(idle, manager.generateIcon(State::ready(), scheme));
        const QColor edge = at(idle, 6.6, 12);  // the capsule's left stroke
        EXPECT_TRUE(sameRgb(edge, StatusBarIconManager::foreground(scheme)));
        EXPECT_GT(edge.alpha(), 200);
    }
}

TEST_F(StatusIconTest, LoadingRingFollowsProgress) {
    const QImage empty = manager.generateIcon(State::loading(0.0), Appearance::dark());
    int ringMaxAlpha = 0;
    for (int deg = 0; deg < 360; deg += 5) ringMaxAlpha = std::max(ringMaxAlpha, onRing(empty, deg).alpha());
    EXPECT_NEAR(ringMaxAlpha, 0.22 * 255, 4);  // only the faint track
    EXPECT_TRUE(sameRgb(at(empty, 8.95, 11), StatusBarIconManager::foreground(Appearance::dark())));  // small mic

    const QImage full = manager.generateIcon(State::loading(1.0), Appearance::dark());
    for (int deg = 0; deg < 360; deg += 5) {
        EXPECT_TRUE(sameRgb(onRing(full, deg), StatusBarIconManager::ringColor)) << deg;
        EXPECT_EQ(onRing(full, deg).alpha(), 255) << deg;
    }

    const QImage quarter = manager.generateIcon(State::loading(0.25), Appearance::dark());
    EXPECT_EQ(onRing(quarter, 45).alpha(), 255);  // clockwise from twelve o'clock
    EXPECT_LT(onRing(quarter, 135).alpha(), 80);

    const QImage spinner = manager.generateIcon(State::loading(), Appearance::dark());
    EXPECT_EQ(onRing(spinner, 45, 7.25).alpha(), 255);  // twelve to three o'clock at rest
    EXPECT_LT(onRing(spinner, 225, 7.25).alpha(), 80);
    EXPECT_EQ(at(spinner, 8.95, 11).alpha(), 0);  // no small mic without a progress
}

TEST_F(StatusIconTest, AProgressThatIsNotANumberSpinsAsUnknown) {
    const QImage spinner = manager.generateIcon(State::loading(), Appearance::dark());
    for (double bad : {std::nan(""), std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity()}) {
        EXPECT_EQ(State::loading(bad), State::loading()) << bad;
        // Also when the state was made by hand.
        EXPECT_EQ(manager.generateIcon(State{State::Kind::loading, bad}, Appearance::dark()), spinner) << bad;
    }
}

TEST_F(StatusIconTest, SpinnerTicksOnOneTimerAndRestartsAtTwelve) {
    testsupport::AnimationDriver driver;
    std::vector<QIcon> shown;
    StatusBarIconManager icon([&](const QIcon& i) { shown.push_back(i); });
    icon.currentState = State::loading();
    icon.startAnimation();
    icon.startAnimation();  // still one timer
    driver.advance(StatusBarIconManager::tickInterval.count());
    EXPECT_NEAR(icon.rotationAngle(), std::numbers::pi / 30, 1e-9);
    EXPECT_EQ(shown.size(), 1u);
    driver.advance(59 * StatusBarIconManager::tickInterval.count());
    EXPECT_EQ(icon.rotationAngle(), 0);  // a full turn wraps
    driver.advance(15 * StatusBarIconManager::tickInterval.count());
    EXPECT_NEAR(icon.rotationAngle(), std::numbers::pi / 2, 1e-9);
    EXPECT_EQ(onRing(icon.lastImage(), -45, 7.25).alpha(), 255);  // turned a quarter clockwise
    EXPECT_LT(onRing(icon.lastImage(), 45, 7.25).alpha(), 80);

    icon.stopAnimation();
    EXPECT_FALSE(icon.isAnimating());
    EXPECT_EQ(icon.rotationAngle(), 0);
    driver.advance(10 * StatusBarIconManager::tickInterval.count());
    EXPECT_EQ(shown.size(), 75u);  // nothing after the stop
    EXPECT_EQ(icon.generateIcon(State::loading(), Appearance::dark()),
              StatusBarIconManager().generateIcon(State::loading(), Appearance::dark()));
}

// An icon on a tray-coloured strip, in the view's appearance.
class IconPreview : public QWidget {
public:
    explicit IconPreview(State state) : state_(state) { setFixedSize(64, 64); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        const Appearance scheme = Appearance::of(this);
        p.fillRect(rect(), scheme.isDark() ? QColor(0x24, 0x24, 0x28) : QColor(0xf2, 0xf2, 0xf4));
        QImage image = manager_.generateIcon(state_, scheme);
        image.setDevicePixelRatio(1);  // pixel for pixel
        p.drawImage(QPoint(10, 10), image);
    }

private:
    State state_;
    StatusBarIconManager manager_;
};

TEST_F(StatusIconTest, RendersEveryState) {
    const std::pair<const char*, State> states[] = {
        {"idle", State::idle()},   {"ready", State::ready()},         {"recording", State::recording()},
        {"error", State::error()}, {"loading", State::loading()},     {"loading-40", State::loading(0.4)}};
    for (const auto& [name, state] : states) {
        IconPreview view(state);
        auto png = testsupport::renderPng(view, "menu", std::string("status-icon-") + name);
        EXPECT_FALSE(png.dark.isNull());
        EXPECT_NE(png.dark, png.light);
    }
}

}  // namespace
