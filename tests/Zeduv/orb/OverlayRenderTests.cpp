// Pictures of the orb, the pills, the blur background and the bars, for a person to look at
// (renders/overlay/). A few sampled pixels check that something was drawn where it belongs.
#include "OrbFixture.h"

#include "Zeduv/Overlay/AudioBarsView.h"
#include "Zeduv/Interface/BlurBackgroundView.h"
#include "Zeduv/Overlay/QuickAccessBlobWindow.h"
#include "Zeduv/Overlay/QuickAccessCircleView.h"
#include "Zeduv/Overlay/QuickAccessIconWindow.h"
#include "support/RenderPng.h"

#include <QApplication>
#include <QMouseEvent>
#include <QVBoxLayout>

#include <cmath>

using namespace zeduv;
using testsupport::renderPng;

namespace {
// Adds nothing to the orb fixture: the tests use its `defaults` store and its animation `driver`
// as they are.
class OverlayRender : public orbtest::OrbTest {};

// Sends a button-less mouse move at (38, 38), the point the pictures sample as the icon's centre,
// with the global position mapped from the same local point so the two positions agree.
void hover(QuickAccessCircleView& face) {
    QMouseEvent move(QEvent::MouseMove, QPointF(38, 38), face.mapToGlobal(QPointF(38, 38)), Qt::NoButton, Qt::NoButton,
                     Qt::NoModifier);
    QApplication::sendEvent(&face, &move);
}
}  // namespace

// Each state gets its own new window, so hover, recording or spinner state from one picture cannot
// reach the next.
TEST_F(OverlayRender, Orb) {
    QuickAccessIconWindow idle(defaults.get());
    idle.show();
    auto picture = renderPng(idle, "overlay", "orb-idle");
    // Only the dark rendering is sampled: an opaque centre and a see-through corner show the disc
    // was drawn inside the window's bounds.
    EXPECT_GT(qAlpha(picture.dark.pixel(38, 38)), 200);  // the icon
    EXPECT_EQ(qAlpha(picture.dark.pixel(2, 2)), 0);       // transparent corners

    QuickAccessIconWindow hovered(defaults.get());
    hovered.show();
    hover(*hovered.circleView());
    // The 300 ms of driven time let the hover's response settle before the picture is taken.
    driver.advance(300);
    renderPng(hovered, "overlay", "orb-hover");

    QuickAccessIconWindow recording(defaults.get());
    recording.show();
    recording.circleView()->isRecording = true;
    // The recording flag is set directly, and applyAppearance follows it so the recording look is
    // in place before the level is fed in.
    recording.circleView()->applyAppearance(false);
    recording.circleView()->setAudioLevel(0.6f);
    driver.advance(150);
    picture = renderPng(recording, "overlay", "orb-recording");
    // The point at (38, 14) lies 24 px above the centre, outside the disc, so any opacity there
    // comes from the ring.
    EXPECT_GT(qAlpha(picture.dark.pixel(38, 38 - 24)), 0);  // the ring above the disc

    QuickAccessIconWindow spinning(defaults.get());
    spinning.show();
    spinning.showLoadingSpinner();
    driver.advance(500);
    picture = renderPng(spinning, "overlay", "orb-spinner");
    // Samples 36 points, one every 10°, on a circle of radius 23 around (38, 38); 0° is (61, 38)
    // and 90° is (38, 61), since y grows downward. Between 11 and 33 lit points means both the
    // coloured arc and its gap are present.
    int lit = 0;  // the ring's points that show colour (its transparent arc aside)
    for (int degrees = 0; degrees < 360; degrees += 10) {
        const double a = degrees * M_PI / 180;
        lit += qAlpha(picture.dark.pixel(QPoint(38 + std::lround(23 * std::cos(a)), 38 + std::lround(23 * std::sin(a))))) > 100;
    }
    EXPECT_GT(lit, 10);
    EXPECT_LT(lit, 34);
}

TEST_F(OverlayRender, Pills) {
    QuickAccessBlobWindow lock(defaults.get());
    lock.show(true);
    lock.follow({700, 450});
    driver.advance(300);
    auto picture = renderPng(lock, "overlay", "pill-lock");
    const QPointF lockCentre = lock.lockPill().frame.center();
    // The lock pill's frame is in window coordinates, so its centre can index the picture
    // directly.
    EXPECT_GT(qAlpha(picture.dark.pixel(lockCentre.toPoint())), 200);

    QuickAccessBlobWindow loading(defaults.get());
    loading.showLoading("base", 0.456);
    loading.follow({700, 450});
    driver.advance(300);
    renderPng(loading, "overlay", "pill-loading");

    QuickAccessBlobWindow above(defaults.get());
    above.showLoading("large-v3", std::nullopt);
    // At y 40 the orb is too close to the bottom of the screen (screen y counts upward), so the
    // loading pill moves above it; the assert makes sure the picture shows that case.
    above.follow({700, 40});
    driver.advance(300);
    ASSERT_TRUE(above.loadingPillAbove());
    renderPng(above, "overlay", "pill-loading-above");
}

TEST_F(OverlayRender, BlurBackgroundAndBars) {
    BlurBackgroundView blur;
    blur.resize(320, 180);
    // The bars are a child of the blur view, so they are drawn inside its picture and Qt deletes
    // them with it.
    auto* bars = new AudioBarsView(&blur);
    bars->setGeometry(140, 70, 40, 40);
    blur.show();
    bars->targetLevel = 0.8f;
    // Calling tick by hand 30 times moves the bars toward targetLevel without any driven time.
    for (int i = 0; i < 30; ++i) bars->tick();
    renderPng(blur, "overlay", "blur-background");

    AudioBarsView alone;
    alone.resize(40, 40);
    alone.targetLevel = 0.8f;
    for (int i = 0; i < 30; ++i) alone.tick();
    auto picture = renderPng(alone, "overlay", "audio-bars");
    // (20, 20) is the middle of the 40 × 40 view.
    EXPECT_GT(qAlpha(picture.dark.pixel(20, 20)), 200);
}
