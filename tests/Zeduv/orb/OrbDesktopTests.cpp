// The orb and the pill on a real X display: Xvfb with openbox, and xcompmgr where it
// matters. Each test runs in a process of its own (as CTest runs them).
#include "Zeduv/Overlay/QuickAccessBlobWindow.h"
#include "Zeduv/Overlay/QuickAccessIconWindow.h"
#include "Zeduv/Overlay/QuickAccessOverlay.h"
#include "platform/core/Defaults.h"
#include "support/QtApp.h"
#include "support/RenderPng.h"

#include <QDir>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>

#include <gtest/gtest.h>

// Xlib's macros clash with Qt's and GoogleTest's headers: X11 comes after them.
#include "support/DesktopTest.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/shape.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>
#include <string>

using namespace zeduv;
using namespace std::chrono_literals;
using testsupport::DesktopSession;

namespace {

constexpr int screenWidth = 1280;
constexpr int screenHeight = 800;

class OrbDesktop : public testsupport::DesktopTest {
protected:
    bool start(DesktopSession::Options options) {
        ::setenv("ZEDUV_REDUCE_MOTION", "1", 1);  // no endless pulses while the test waits
        return startDesktop(options);
    }
    void TearDown() override {
        overlay.reset();
        DesktopTest::TearDown();
    }

    // Where the window's top-left corner is on the root, in X11 coordinates.
    QPoint rootPosition(QWidget& w) {
        int x = 0, y = 0;
        Window child;
        XTranslateCoordinates(display, static_cast<Window>(w.winId()), DefaultRootWindow(display), 0, 0, &x, &y, &child);
        return {x, y};
    }

    void moveTo(QPoint p) {
        pointerTo(p);
        pump(30ms);
    }
    void button(bool down) {
        fakeButton(1, down);
        pump(50ms);
    }

    std::unique_ptr<platform::core::Defaults> defaults = platform::core::Defaults::inMemory();
    std::unique_ptr<QuickAccessOverlay> overlay;
};

// A normal window that counts the presses it gets.
class Beneath : public QWidget {
public:
    int presses = 0;

protected:
    void mousePressEvent(QMouseEvent*) override { ++presses; }
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), QColor("#3a7a4a")); }
};

}  // namespace

TEST_F(OrbDesktop, TheOrbStartsAtItsPlaceMovesByDragAndComesBackThere) {
    if (!start({.windowManager = true, .compositor = true})) GTEST_SKIP() << skipReason;
    overlay = std::make_unique<QuickAccessOverlay>(defaults.get());
    overlay->setupOrb(true);
    QuickAccessIconWindow& orb = *overlay->orb();
    ASSERT_TRUE(viewable(orb));
    // 20 pt from the right edge, 100 pt above the bottom (openbox leaves the whole screen free).
    const QPoint expected(screenWidth - 96, screenHeight - 100 - 76);
    ASSERT_TRUE(pumpUntil([&] { return rootPosition(orb) == expected; })) << rootPosition(orb).x() << "," << rootPosition(orb).y();
    EXPECT_TRUE(orb.isTranslucent());

    // Press on the face, drag 200 left and 150 up on the screen, release.
    const QPoint centre = expected + QPoint(38, 38);
    moveTo(centre);
    button(true);
    for (int step = 1; step <= 10; ++step) moveTo(centre + QPoint(-20 * step, -15 * step));
    button(false);
    const QPoint moved = expected + QPoint(-200, -150);
    ASSERT_TRUE(pumpUntil([&] { return rootPosition(orb) == moved; })) << rootPosition(orb).x() << "," << rootPosition(orb).y();
    const auto stored = defaults->numberArray(QuickAccessIconWindow::positionKey);
    ASSERT_TRUE(stored);
    EXPECT_EQ(*stored, (platform::core::DefaultsNumbers{double(screenWidth - 96 - 200), 100.0 + 150}));

    // The pill followed the orb while it moved.
    EXPECT_EQ(overlay->statusPill()->storedIconCenter(), orb.centerInPoints());

    // The next start puts it where it was left.
    overlay.reset();
    overlay = std::make_unique<QuickAccessOverlay>(defaults.get());
    overlay->setupOrb(true);
    ASSERT_TRUE(viewable(*overlay->orb()));
    EXPECT_TRUE(pumpUntil([&] { return rootPosition(*overlay->orb()) == moved; }));
}

TEST_F(OrbDesktop, AClickOnThePillReachesTheWindowBeneath) {
    if (!start({.windowManager = true, .compositor = true})) GTEST_SKIP() << skipReason;
    Beneath beneath;
    beneath.setGeometry(300, 200, 500, 400);
    beneath.show();
    ASSERT_TRUE(viewable(beneath));

    QuickAccessBlobWindow pill(defaults.get());
    pill.follow({550, screenHeight - 400.0});  // centred over the window beneath
    pill.show(true);
    ASSERT_TRUE(viewable(pill));
    pumpUntil([] { return false; }, 300ms);
    const QPoint onLock = rootPosition(pill) + pill.lockPill().frame.center().toPoint();
    moveTo(onLock);
    button(true);
    button(false);
    EXPECT_TRUE(pumpUntil([&] { return beneath.presses == 1; }));
}

TEST_F(OrbDesktop, WithoutACompositorTheCornersShowTheDesktop) {
    if (!start({.windowManager = true})) GTEST_SKIP() << skipReason;
    overlay = std::make_unique<QuickAccessOverlay>(defaults.get());
    overlay->setupOrb(true);
    QuickAccessIconWindow& orb = *overlay->orb();
    ASSERT_TRUE(viewable(orb));
    EXPECT_FALSE(orb.isTranslucent());
    int count = 0, ordering = 0;
    XRectangle* rects = XShapeGetRectangles(display, static_cast<Window>(orb.winId()), ShapeBounding, &count, &ordering);
    auto covers = [&](QPoint p) {
        for (int i = 0; i < count; ++i)
            if (QRect(rects[i].x, rects[i].y, rects[i].width, rects[i].height).contains(p)) return true;
        return false;
    };
    EXPECT_FALSE(covers({1, 1}));  // cut away, not black
    EXPECT_FALSE(covers({74, 74}));
    EXPECT_TRUE(covers({38, 38}));
    EXPECT_TRUE(covers({38, 10}));  // the ring's reach
    if (rects) XFree(rects);

    // The corner's pixel on the screen is the desktop's, whatever the orb paints.
    pumpUntil([] { return false; }, 300ms);
    const QPoint corner = rootPosition(orb) + QPoint(1, 1);
    XImage* image = XGetImage(display, DefaultRootWindow(display), corner.x(), corner.y(), 1, 1, AllPlanes, ZPixmap);
    XImage* away = XGetImage(display, DefaultRootWindow(display), 5, 5, 1, 1, AllPlanes, ZPixmap);
    ASSERT_TRUE(image && away);
    EXPECT_EQ(XGetPixel(image, 0, 0), XGetPixel(away, 0, 0));
    XDestroyImage(image);
    XDestroyImage(away);
}

namespace {

// Without a compositor, on a screen scaled by `ratio`: the shape the orb is cut to follows
// its circle at the screen's own pixels (no row more than a pixel off), and its picture is
// left in renders/overlay/ to look at.
void expectAFineEdge(Display* display, QuickAccessIconWindow& orb, double ratio,
                     const std::string& name) {
    ASSERT_FALSE(orb.isTranslucent());
    int count = 0, ordering = 0;
    XRectangle* rects = XShapeGetRectangles(display, static_cast<Window>(orb.winId()), ShapeBounding, &count, &ordering);
    ASSERT_TRUE(rects && count > 0);
    std::map<int, std::pair<int, int>> rows;  // y → covered [left, right)
    for (int i = 0; i < count; ++i)
        for (int y = rects[i].y; y < rects[i].y + rects[i].height; ++y) {
            auto [it, fresh] = rows.try_emplace(y, rects[i].x, rects[i].x + rects[i].width);
            if (!fresh) it->second = {std::min(it->second.first, int(rects[i].x)), std::max(it->second.second, rects[i].x + rects[i].width)};
        }
    XFree(rects);
    const double centre = 38 * ratio, radius = 30 * ratio;
    // How far each row's ends lie from the circle, along its radius.
    double worst = 0;
    int worstRow = -1;
    for (const auto& [y, span] : rows) {
        const double dy = y + 0.5 - centre;
        for (int end : {span.first, span.second}) {
            const double off = std::abs(std::hypot(end - centre, dy) - radius);
            if (off > worst) worst = off, worstRow = y;
        }
    }
    EXPECT_LE(worst, 1.0) << "the edge is off its circle by " << worst << " px at row " << worstRow << " ["
                          << rows[worstRow].first << ", " << rows[worstRow].second << ")";
    EXPECT_GE(rows.size(), std::size_t(2 * radius - 2));

    // What the screen shows there, for a person to look at.
    const int side = int(std::lround(76 * ratio));
    int x = 0, y = 0;
    Window child;
    XTranslateCoordinates(display, static_cast<Window>(orb.winId()), DefaultRootWindow(display), 0, 0, &x, &y, &child);
    const QImage picture = testsupport::rootPicture(display, QRect(x, y, side, side));
    ASSERT_FALSE(picture.isNull());
    QDir().mkpath(testsupport::renderFolder("overlay"));
    picture.scaled(side * 4, side * 4).save(testsupport::renderFolder("overlay") + "/" + QString::fromStdString(name) + ".png");
}

}  // namespace

class OrbDesktopScaled : public OrbDesktop, public ::testing::WithParamInterface<const char*> {};

TEST_P(OrbDesktopScaled, WithoutACompositorTheEdgeIsFine) {
    ::setenv("QT_SCALE_FACTOR", GetParam(), 1);
    const bool started = start({.windowManager = true});
    ::unsetenv("QT_SCALE_FACTOR");
    if (!started) GTEST_SKIP() << skipReason;
    overlay = std::make_unique<QuickAccessOverlay>(defaults.get());
    overlay->setupOrb(true);
    ASSERT_TRUE(viewable(*overlay->orb()));
    pump(300ms);
    expectAFineEdge(display, *overlay->orb(), std::atof(GetParam()), std::string("orb-no-compositor-scale-") + GetParam());
}

INSTANTIATE_TEST_SUITE_P(Scales, OrbDesktopScaled, ::testing::Values("1.5", "2"));
