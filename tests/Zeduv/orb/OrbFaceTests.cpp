// The orb's face: its look per state, the level response, the hit square and reduced motion.
#include "OrbFixture.h"

#include "Zeduv/Overlay/QuickAccessCircleView.h"

#include <cmath>
#include <limits>

using namespace zeduv;

namespace {
class OrbFace : public orbtest::OrbTest {
protected:
    // Turns recording on without animating, so the ring state and level respond at once, which the
    // level checks below rely on.
    void record(QuickAccessCircleView& face) {
        face.isRecording = true;
        face.applyAppearance(false);
    }
};
}  // namespace

TEST_F(OrbFace, LooksIdleUntilActiveAndIgnoresAppearanceBeforeShowing) {
    QuickAccessCircleView face;
    face.isRecording = true;
    face.applyAppearance(true);  // not built yet: nothing happens
    EXPECT_FALSE(face.presentation().ringVisible);
    face.isRecording = false;
    face.show();
    EXPECT_TRUE(face.layersBuilt());
    // The idle face has the icon at 0.85, the rim at 0.45 and no ring.
    EXPECT_DOUBLE_EQ(face.presentation().iconOpacity, 0.85);
    EXPECT_DOUBLE_EQ(face.presentation().rimOpacity, 0.45);
    EXPECT_FALSE(face.presentation().ringVisible);

    // Each of the three flags fades the icon to full opacity within 180 ms, still in between at 80
    // ms, but only recording shows the ring. applyAppearance(false) returns the face to idle at
    // once.
    for (bool QuickAccessCircleView::*flag :
         {&QuickAccessCircleView::isRecording, &QuickAccessCircleView::isWorking, &QuickAccessCircleView::isExpanded}) {
        face.*flag = true;
        face.applyAppearance(true);
        driver.advance(80);
        EXPECT_GT(face.presentation().iconOpacity, 0.85);
        EXPECT_LT(face.presentation().iconOpacity, 1.0);
        driver.advance(100);
        EXPECT_DOUBLE_EQ(face.presentation().iconOpacity, 1.0);
        EXPECT_DOUBLE_EQ(face.presentation().rimOpacity, 1.0);
        EXPECT_EQ(face.presentation().ringVisible, flag == &QuickAccessCircleView::isRecording);
        face.*flag = false;
        face.applyAppearance(false);
        EXPECT_DOUBLE_EQ(face.presentation().iconOpacity, 0.85);
    }
    EXPECT_FALSE(QuickAccessCircleView::appIconImage(532.0 / 11).isNull());
    EXPECT_EQ(QuickAccessCircleView::appIconImage(532.0 / 11).width(), 96);
}

// Reports are clamped to 0…1 and NaN is dropped. The level rises by 35% of the gap to a higher
// report and falls by 12% toward a lower one: 0 → 0.35, then −1 counts as 0, giving 0.35 × 0.88 =
// 0.308, then 0.308 × 0.88.
TEST_F(OrbFace, LevelRisesFastFallsSlowAndIgnoresNonsense) {
    QuickAccessCircleView face;
    face.show();
    face.setAudioLevel(1);  // not recording: ignored
    EXPECT_FLOAT_EQ(face.ringLevel(), 0);
    record(face);

    const float nan = std::numeric_limits<float>::quiet_NaN();
    const struct {
        float report;
        float expected;
    } steps[] = {{1, 0.35f}, {nan, 0.35f}, {-1, 0.35f - 0.12f * 0.35f}, {0, 0.308f - 0.12f * 0.308f}};
    for (const auto& s : steps) {
        face.setAudioLevel(s.report);
        EXPECT_NEAR(face.ringLevel(), s.expected, 1e-4) << s.report;
    }
    for (int i = 0; i < 60; ++i) face.setAudioLevel(3);  // counts as 1
    EXPECT_NEAR(face.ringLevel(), 1, 1e-4);
    face.setAudioLevel(0);
    EXPECT_NEAR(face.ringLevel(), 0.88, 1e-4);
    driver.advance(150);
    // After 150 ms the ring's scale follows the level: 1 + 0.22 × 0.88.
    EXPECT_NEAR(face.presentation().ringLevelScale, 1 + 0.22 * 0.88, 1e-3);

    // The ring off and on again starts from silence at its resting size.
    face.isRecording = false;
    face.applyAppearance(false);
    // Turning recording off removes every ring animation. Turning it back on resets the level to 0
    // and the scale to 1, and starts the breath anew.
    EXPECT_TRUE(face.ringAnimations().keys().isEmpty());
    record(face);
    EXPECT_FLOAT_EQ(face.ringLevel(), 0);
    EXPECT_DOUBLE_EQ(face.presentation().ringLevelScale, 1);
    EXPECT_TRUE(face.ringAnimations().isAnimating("breathe"));
    EXPECT_TRUE(face.ringAnimations().isAnimating("breathe.scale"));
    driver.advance(800);
    // 800 ms into the breath, the ring is near opacity 0.35 and scale 0.94.
    EXPECT_NEAR(face.presentation().ringOpacity, 0.35, 0.01);
    EXPECT_NEAR(face.presentation().ringBreathScale, 0.94, 0.01);
}

// The square spans 15 to 61 around the centre at 38 and is half-open: 15 is in, while 61 and 63
// are out.
TEST_F(OrbFace, HitAndHoverSquareIsFortySixPoints) {
    QuickAccessCircleView face;
    // Centre (38, 38); y grows downward in the view.
    EXPECT_TRUE(face.hitTest({38 + 22, 38 - 22}));
    EXPECT_FALSE(face.hitTest({38 + 25, 38 - 25}));
    EXPECT_TRUE(face.hitTest({15, 15}));
    EXPECT_FALSE(face.hitTest({61, 38}));
}

TEST_F(OrbFace, ReducedMotionBreathesOnlyInOpacity) {
    ::setenv("ZEDUV_REDUCE_MOTION", "1", 1);
    QuickAccessCircleView face;
    face.show();
    record(face);
    EXPECT_TRUE(face.ringAnimations().isAnimating("breathe"));
    // Reduced motion keeps the opacity breath and drops the scale breath.
    EXPECT_FALSE(face.ringAnimations().isAnimating("breathe.scale"));
}
