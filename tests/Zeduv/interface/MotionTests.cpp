/*
 * Tests timed motion against a test clock: keyed animations driven by a timing curve or a spring,
 * the spring's match with the closed-form damped spring, the kit's one-shot timers, and the
 * reduce-motion preference read from the environment, GNOME and kdeglobals. The Motion fixture
 * starts an offscreen Qt application and holds an AnimationDriver, whose advance(ms) moves
 * animations and timers forward by that many milliseconds. Tests advance in steps and check values
 * captured by the animation callbacks. bezierAt gives the reference values for eased curves. The
 * preference tests change the process environment and unset what they set before they end.
 */
#include "Zeduv/Interface/DesktopSettings.h"
#include "Zeduv/Interface/KeyedAnimations.h"
#include "Zeduv/Interface/KitTimers.h"
#include "Zeduv/Interface/MotionPreference.h"
#include "Zeduv/Interface/SpringCurve.h"
#include "Zeduv/Interface/TimingCurve.h"
#include "TestSupport.h"
#include "support/AnimationDriver.h"
#include "support/QtApp.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>

using namespace zeduv;
using namespace std::chrono_literals;

namespace {

// y of the cubic Bézier (0,0) (x1,y1) (x2,y2) (1,1) where its x equals `x` (bisection).
double bezierAt(double x1, double y1, double x2, double y2, double x) {
    // One coordinate of the curve in Bernstein form with end points 0 and 1: 3a·t(1−t)² +
    // 3b·t²(1−t) + t³. For example, a = 0, b = 0.58 and t = 0.5 give 0 + 0.2175 + 0.125 = 0.3425.
    auto coord = [](double a, double b, double t) { return 3 * a * t * (1 - t) * (1 - t) + 3 * b * t * t * (1 - t) + t * t * t; };
    double lo = 0, hi = 1;
    // Each pass halves the bracket, so 60 passes shrink it below double resolution. Bisection
    // finds the one t because x(t) rises steadily when x1 and x2 lie in [0, 1].
    for (int i = 0; i < 60; ++i) {
        const double mid = (lo + hi) / 2;
        (coord(x1, x2, mid) < x ? lo : hi) = mid;
    }
    // The y value is taken at the midpoint of the final bracket.
    return coord(y1, y2, (lo + hi) / 2);
}

class Motion : public ::testing::Test {
protected:
    void SetUp() override { testsupport::offscreenApp(); }
    testsupport::AnimationDriver driver;
};

}  // namespace

TEST_F(Motion, EaseOutIsReadMidFlightAndAtItsEnd) {
    KeyedAnimations anims;
    double value = -1;
    // After 80 of 160 ms the curve is at x = 0.5, so the eased value must match the Bézier (0,0)
    // (0.58,1) (1,1) there within 0.01.
    anims.animate("opacity", 0.0, 1.0, 160, TimingCurve::easeOut(), [&](const QVariant& v) { value = v.toDouble(); });
    driver.advance(80);
    EXPECT_NEAR(value, bezierAt(0, 0, 0.58, 1, 0.5), 0.01);
    EXPECT_TRUE(anims.isAnimating("opacity"));
    // While the animation runs, presentation returns the in-flight value. Once it has ended, it
    // returns the model value passed in, as the last check shows.
    EXPECT_NEAR(anims.presentation("opacity", 1.0).toDouble(), value, 1e-9);
    driver.advance(80);
    EXPECT_DOUBLE_EQ(value, 1.0);
    EXPECT_FALSE(anims.isAnimating("opacity"));
    EXPECT_DOUBLE_EQ(anims.presentation("opacity", 1.0).toDouble(), 1.0);  // the model value again
}

TEST_F(Motion, AStartUnderAKeyReplacesTheRunningOneAndRemovalStopsIt) {
    KeyedAnimations anims;
    double first = -1, second = -1;
    anims.animate("x", 0.0, 10.0, 200, TimingCurve::linear(), [&](const QVariant& v) { first = v.toDouble(); });
    driver.advance(50);
    const double firstAtReplace = first;
    // After 50 of 200 ms on a linear curve, the first animation stands at 10·50/200 = 2.5. The new
    // one runs from there to 0 over 100 ms, so at its midpoint it reads 1.25, half of the start.
    anims.animate("x", firstAtReplace, 0.0, 100, TimingCurve::linear(), [&](const QVariant& v) { second = v.toDouble(); });
    // A null callback is accepted; the key still counts as animating.
    anims.animate("y", 0.0, 1.0, 100, TimingCurve::linear(), nullptr);
    // Replacing x keeps a single entry for it, and the keys keep the order in which they were
    // first started.
    EXPECT_EQ(anims.keys(), QStringList({"x", "y"}));
    driver.advance(50);
    EXPECT_DOUBLE_EQ(first, firstAtReplace);  // the replaced one moved no further
    EXPECT_NEAR(second, firstAtReplace / 2, 1e-6);
    anims.remove("y");
    EXPECT_EQ(anims.keys(), QStringList({"x"}));
    EXPECT_EQ(anims.animation("y"), nullptr);
}

TEST_F(Motion, TheSpringFollowsTheClosedFormDampedSpring) {
    const double mass = 1, stiffness = 170, damping = 15, velocity = 0;
    const SpringCurve spring(mass, stiffness, damping, velocity);
    auto closedForm = [&](double t) {
        // Here w0 = √170 ≈ 13.04 rad/s and zeta = 15/(2·√170) ≈ 0.575, which is below 1. So the
        // spring is under-damped and wd is real.
        const double w0 = std::sqrt(stiffness / mass), zeta = damping / (2 * std::sqrt(stiffness * mass));
        const double wd = w0 * std::sqrt(1 - zeta * zeta);
        // This is the step response toward 1 from rest, with t in seconds.
        return 1 - std::exp(-zeta * w0 * t) * (std::cos(wd * t) + zeta * w0 / wd * std::sin(wd * t));
    };
    KeyedAnimations anims;
    double value = 0;
    anims.animateSpring("scale", 0.0, 100.0, spring, [&](const QVariant& v) { value = v.toDouble(); });
    ASSERT_NE(anims.animation("scale"), nullptr);
    EXPECT_EQ(anims.animation("scale")->duration(), spring.durationMs());
    double peak = 0;
    // The loop samples every 20 ms, strictly before the spring's duration, and converts ms to
    // seconds for closedForm.
    for (int ms = 20; ms < spring.durationMs(); ms += 20) {
        driver.advance(20);
        EXPECT_NEAR(value, 100 * closedForm(ms / 1000.0), 1e-6) << "at " << ms << " ms";
        peak = std::max(peak, value);
    }
    EXPECT_GT(peak, 100.0);  // under-damped: it overshoots
    // Advancing a whole further duration runs past the end, where the value lands exactly on the
    // target.
    driver.advance(spring.durationMs());
    EXPECT_DOUBLE_EQ(value, 100.0);
    // settlingDuration is in seconds, and there the closed form is within about 0.1% of the
    // target.
    EXPECT_NEAR(closedForm(spring.settlingDuration()), 1.0, 0.0011);
}

TEST_F(Motion, KitTimersFireAtTheirExactTimeUnlessCancelledOrTheirContextIsGone) {
    std::vector<std::string> fired;
    auto context = std::make_unique<QObject>();
    // A null context means the timer is tied to no object. singleShot returns a handle that can
    // cancel it.
    KitTimers::current().singleShot(300ms, nullptr, [&] { fired.push_back("300"); });
    auto cancelled = KitTimers::current().singleShot(100ms, nullptr, [&] { fired.push_back("cancelled"); });
    KitTimers::current().singleShot(100ms, context.get(), [&] { fired.push_back("context"); });
    KitTimers::current().singleShot(200ms, nullptr, [&] {
        fired.push_back("200");
        // A timer scheduled inside a firing callback counts from that firing at 200 ms. It falls
        // due at 250 ms, within the same advance.
        KitTimers::current().singleShot(50ms, nullptr, [&] { fired.push_back("250"); });
    });
    cancelled->cancel();
    // Destroying the context drops the timer bound to it, so "context" never fires.
    context.reset();
    // 299 ms leaves the 300 ms timer one millisecond short, which shows that it fires on its exact
    // time and not early.
    driver.advance(299);
    EXPECT_EQ(fired, (std::vector<std::string>{"200", "250"}));
    driver.advance(1);
    EXPECT_EQ(fired.back(), "300");
}

TEST(MotionPreference, TheDeveloperSwitchWinsOverGnomeAndKde) {
    // The columns are the env switch, GNOME enable-animations, the KDE AnimationDurationFactor
    // text, and the expected decision.
    const struct {
        std::optional<std::string> env;
        std::optional<bool> gnomeAnimations;
        std::optional<std::string> kdeFactor;
        bool reduce;
    } cases[] = {
        {std::nullopt, std::nullopt, std::nullopt, false},
        {std::nullopt, false, std::nullopt, true},
        {std::nullopt, true, std::nullopt, false},
        {std::nullopt, std::nullopt, "0", true},
        {std::nullopt, std::nullopt, "0.0", true},
        {std::nullopt, std::nullopt, "0.5", false},
        {std::nullopt, std::nullopt, "", false},
        {"0", false, "0", false},
        {"1", true, "1", true},
        {"yes", false, std::nullopt, true},  // not a switch value: the desktop decides
    };
    // By these rows, "0" or "1" in the env overrides both desktops. GNOME animations off, or a KDE
    // factor that reads as zero ("0", "0.0"), asks for reduced motion. An empty factor or 0.5 does
    // not.
    for (const auto& c : cases)
        EXPECT_EQ(MotionPreference::decide(c.env, c.gnomeAnimations, c.kdeFactor), c.reduce)
            << c.env.value_or("-") << " " << (c.gnomeAnimations ? (*c.gnomeAnimations ? "on" : "off") : "-") << " "
            << c.kdeFactor.value_or("-");
}

TEST(MotionPreference, IsReadFromTheEnvironmentGnomeAndKdeglobals) {
    testsupport::TempDir config;
    ::setenv("XDG_CONFIG_HOME", config.path().c_str(), 1);
    ::unsetenv("ZEDUV_REDUCE_MOTION");
    // Without the GNOME schema the GNOME branches are skipped. With it, the process uses the
    // in-memory GSettings backend set up in TestProcessSetup, so writes stay in this process.
    const bool gnome = DesktopSettings::gsettingsBool("org.gnome.desktop.interface", "enable-animations").has_value();
    if (gnome) {
        ASSERT_TRUE(DesktopSettings::setGsettingsBool("org.gnome.desktop.interface", "enable-animations", true));
    }
    EXPECT_FALSE(MotionPreference::reduceMotion());

    // XDG_CONFIG_HOME points at the temp dir, so this file is the one read. Only the [KDE] group's
    // factor of 0 leads to reduced motion; the [General] entry of 1 does not.
    std::ofstream(config / "kdeglobals") << "[General]\nAnimationDurationFactor=1\n[KDE]\nSingleClick=false\nAnimationDurationFactor=0\n";
    EXPECT_TRUE(MotionPreference::reduceMotion());
    ::setenv("ZEDUV_REDUCE_MOTION", "0", 1);
    EXPECT_FALSE(MotionPreference::reduceMotion());
    ::unsetenv("ZEDUV_REDUCE_MOTION");
    // The file is removed so that KDE no longer decides, leaving the GNOME key alone in play.
    std::filesystem::remove(config / "kdeglobals");

    if (gnome) {
        ASSERT_TRUE(DesktopSettings::setGsettingsBool("org.gnome.desktop.interface", "enable-animations", false));
        EXPECT_TRUE(MotionPreference::reduceMotion());
        ::setenv("ZEDUV_REDUCE_MOTION", "0", 1);
        EXPECT_FALSE(MotionPreference::reduceMotion());
        ::unsetenv("ZEDUV_REDUCE_MOTION");
    }
    ::setenv("ZEDUV_REDUCE_MOTION", "1", 1);
    EXPECT_TRUE(MotionPreference::reduceMotion());
    ::unsetenv("ZEDUV_REDUCE_MOTION");
    ::unsetenv("XDG_CONFIG_HOME");
}

TEST(DesktopSettings, AMissingSchemaOrKeyIsNoValueNotAnAbort) {
    // An unknown schema or key yields nullopt, and a write to an unknown schema returns false.
    EXPECT_EQ(DesktopSettings::gsettingsBool("org.zeduv.no-such-schema", "enable-animations"), std::nullopt);
    EXPECT_EQ(DesktopSettings::gsettingsString("org.gnome.desktop.interface", "no-such-key"), std::nullopt);
    EXPECT_FALSE(DesktopSettings::setGsettingsBool("org.zeduv.no-such-schema", "x", true));
}
