// The capsule on a real X display (Xvfb with openbox and xcompmgr): the pointer resting on
// the orb opens it, a click in another client's window closes it, a right click on the
// language button opens the language popover; without a compositor, at scales 1, 1.5 and 2,
// what the screen shows around the capsule and around the status pill beside the orb. Each
// test runs in a process of its own.
#include "Zeduv/Rewriting/AIStylesService.h"
#include "Zeduv/Lexicon/Replacements.h"
#include "Zeduv/Lexicon/Vocabulary.h"

#include "Zeduv/Engines/ServiceState.h"
#include "Zeduv/Interface/VLOrbSurfaceTail.h"
#include "Zeduv/Overlay/CapsuleView.h"
#include "Zeduv/Overlay/QuickAccessBlobWindow.h"
#include "Zeduv/Overlay/QuickAccessFanWindow.h"
#include "Zeduv/Overlay/QuickAccessIconWindow.h"
#include "Zeduv/Overlay/QuickAccessLanguagePopover.h"
#include "Zeduv/Overlay/QuickAccessOverlay.h"
#include "Zeduv/Overlay/QuickAccessWiring.h"
#include "kit/TranscriptionLanguageStore.h"
#include "platform/core/Defaults.h"
#include "support/RenderPng.h"

#include <QDir>
#include <QImage>
#include <QPolygonF>
#include <QTemporaryDir>

#include <gtest/gtest.h>

// Xlib's macros clash with Qt's and GoogleTest's headers: X11 comes after them.
#include "support/DesktopTest.h"

#include <X11/Xutil.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <limits>

using namespace zeduv;
using namespace std::chrono_literals;

namespace {

// The desktop's colour: what the screen shows where none of our windows draws.
constexpr unsigned long desktopColour = 0x3a7a4a;

class CapsuleDesktop : public testsupport::DesktopTest {
protected:
    bool start(bool compositor = true, bool reduceMotion = true) {
        ::setenv("ZEDUV_REDUCE_MOTION", reduceMotion ? "1" : "0", 1);
        if (!startDesktop({.windowManager = true, .compositor = compositor})) return false;
        XSetWindowBackground(display, DefaultRootWindow(display), desktopColour);
        XClearWindow(display, DefaultRootWindow(display));
        overlay = std::make_unique<QuickAccessOverlay>(defaults.get());
        QuickAccessWiring::Services services;
        const std::string dir = folder.path().toStdString();
        services.vocabulary = std::make_shared<Vocabulary>(dir + "/vocabulary");
        services.replacements = std::make_shared<Replacements>(dir + "/replacements");
        services.styles = std::make_shared<AIStylesService>(dir + "/styles", defaults.get());
        services.languages = &languages;
        services.isRecording = [] { return false; };
        // The pointer counts as resting on the orb, so only the click can close the capsule.
        services.pointer = [this] {
            return overlay && overlay->orb() ? overlay->orb()->centerInPoints() : kit::ScreenPoint{};
        };
        overlay->setWiring(std::make_unique<QuickAccessWiring>(std::move(services)));
        overlay->setupOrb(true);
        return true;
    }
    void TearDown() override {
        overlay.reset();
        if (otherDisplay) XCloseDisplay(otherDisplay);
        DesktopTest::TearDown();
    }

    // Where the window is on the root and how large, in the screen's own pixels.
    QRect onRoot(QWidget& w) {
        int x = 0, y = 0;
        Window child;
        XTranslateCoordinates(display, static_cast<Window>(w.winId()), DefaultRootWindow(display), 0, 0, &x, &y, &child);
        return {QPoint(x, y), serverSize(w)};
    }
    // The capsule's outline on the root, in the screen's own pixels.
    QRectF capsuleOnRoot(QuickAccessFanWindow& fan, double ratio) {
        return {QPointF(onRoot(fan).topLeft()) + QPointF(fan.capsule()->pos()) * ratio, QSizeF(fan.capsule()->size()) * ratio};
    }
    // The orb's centre on the root window, in the screen's own pixels.
    QPoint orbCentre() {
        const QRect orb = onRoot(*overlay->orb());
        return orb.topLeft() + QPoint(orb.width() / 2, orb.height() / 2);
    }
    void save(const QImage& picture, const std::string& name) {
        QDir().mkpath(testsupport::renderFolder("overlay"));
        picture.scaled(picture.size() * 3).save(testsupport::renderFolder("overlay") + "/" + QString::fromStdString(name) + ".png");
    }
    bool openByResting() {
        pointerTo(orbCentre() + QPoint(3, 0));
        pointerTo(orbCentre());
        QuickAccessFanWindow* fan = overlay->wiring()->fanWindow();
        return pumpUntil([&] { return fan->isOpen(); }) && viewable(*fan);
    }

    Display* otherDisplay = nullptr;
    QTemporaryDir folder;
    std::unique_ptr<platform::core::Defaults> defaults = platform::core::Defaults::inMemory();
    kit::TranscriptionLanguageStore languages{*defaults, platform::core::NotificationCenter::shared(),
                                              [] { return std::optional<std::string>("en"); }};
    std::unique_ptr<QuickAccessOverlay> overlay;
};

TEST_F(CapsuleDesktop, RestingOnTheOrbOpensTheCapsuleAndAClickInAnotherClientClosesIt) {
    if (!start()) GTEST_SKIP() << skipReason;
    QuickAccessIconWindow& orb = *overlay->orb();
    ASSERT_TRUE(viewable(orb));
    ASSERT_TRUE(openByResting());
    QuickAccessFanWindow& fan = *overlay->wiring()->fanWindow();
    EXPECT_TRUE(orb.hiddenForCapsule);
    EXPECT_EQ(fan.lastIconCenter(), orb.centerInPoints());
    // Where the panel was put, not where a window manager would rather have it.
    const QPoint placed = OverlayScreens::current().windowPosition(fan.frameInPoints());
    EXPECT_TRUE(pumpUntil([&] {
        int x = 0, y = 0;
        Window child;
        XTranslateCoordinates(display, static_cast<Window>(fan.winId()), DefaultRootWindow(display), 0, 0, &x, &y, &child);
        return QPoint(x, y) == placed;
    }, 3000ms));

    // A window of another client (a connection of its own), away from the capsule.
    otherDisplay = XOpenDisplay(DisplayString(display));
    ASSERT_TRUE(otherDisplay);
    const Window other = XCreateSimpleWindow(otherDisplay, DefaultRootWindow(otherDisplay), 100, 100, 300, 300, 0, 0, 0x3a7a4a);
    XMapRaised(otherDisplay, other);
    XSync(otherDisplay, False);
    QPoint inOther;
    ASSERT_TRUE(pumpUntil([&] {
        XWindowAttributes a;
        if (!XGetWindowAttributes(otherDisplay, other, &a) || a.map_state != IsViewable) return false;
        int x = 0, y = 0;
        Window child;
        XTranslateCoordinates(otherDisplay, other, DefaultRootWindow(otherDisplay), 150, 150, &x, &y, &child);
        inOther = QPoint(x, y);
        return true;
    }));
    ASSERT_FALSE(fan.frameGeometry().contains(inOther));
    pointerTo(inOther);
    pump(600ms);
    ASSERT_TRUE(fan.isOpen()) << "the capsule closed before the click";
    fakeClick(1);
    EXPECT_TRUE(pumpUntil([&] { return !fan.isVisible(); }));
    EXPECT_FALSE(orb.hiddenForCapsule);
}

TEST_F(CapsuleDesktop, ARightClickOnTheLanguageButtonOpensTheLanguagePopover) {
    if (!start()) GTEST_SKIP() << skipReason;
    ASSERT_TRUE(viewable(*overlay->orb()));
    ASSERT_TRUE(openByResting());
    QuickAccessFanWindow& fan = *overlay->wiring()->fanWindow();
    CapsuleIconButton* language = fan.button(QuickAccessFanAction::language);
    ASSERT_TRUE(language);
    const QPoint onButton = language->mapToGlobal(QPoint(15, 15));
    pointerTo(onButton);
    fakeClick(3);
    QuickAccessLanguagePopover* popover = overlay->wiring()->languagePopover();
    EXPECT_TRUE(pumpUntil([&] { return popover->isVisible(); }));
    EXPECT_TRUE(language->isPinned());
    EXPECT_TRUE(fan.isOpen());
}

// ---- Without a compositor, at the screen's scale ----

class CapsuleDesktopScaled : public CapsuleDesktop, public ::testing::WithParamInterface<const char*> {
protected:
    bool startScaled(bool reduceMotion) {
        ::setenv("QT_SCALE_FACTOR", GetParam(), 1);
        const bool started = start(false, reduceMotion);
        ::unsetenv("QT_SCALE_FACTOR");
        return started;
    }
    double ratio() const { return std::atof(GetParam()); }
    std::string suffix() const { return std::string("-scale-") + GetParam(); }

    // The violet of the microphone in the orb's artwork (the capsule's and the orb's dark
    // grounds are far greyer), within `radius` of `centre`.
    static int glyphPixels(const QImage& picture, QPointF centre, double radius) {
        int count = 0;
        for (int y = 0; y < picture.height(); ++y)
            for (int x = 0; x < picture.width(); ++x) {
                if (std::hypot(x + 0.5 - centre.x(), y + 0.5 - centre.y()) > radius) continue;
                const QColor c = picture.pixelColor(x, y);
                if (c.blue() > 120 && c.blue() - c.green() > 70) ++count;
            }
        return count;
    }

    // How far `p` lies outside a rectangle with corners `radius` round (0 or less: inside).
    static double beyondRoundedRect(QPointF p, const QRectF& rect, double radius) {
        const double dx = std::max({rect.left() + radius - p.x(), 0.0, p.x() - (rect.right() - radius)});
        const double dy = std::max({rect.top() + radius - p.y(), 0.0, p.y() - (rect.bottom() - radius)});
        return std::hypot(dx, dy) - radius;
    }
    // How far `p` lies outside a polygon (0: inside).
    static double beyondPolygon(QPointF p, const QPolygonF& polygon) {
        if (polygon.containsPoint(p, Qt::OddEvenFill)) return 0;
        double nearest = std::numeric_limits<double>::infinity();
        for (qsizetype i = 0; i < polygon.size(); ++i) {
            const QPointF a = polygon[i];
            const QPointF ab = polygon[(i + 1) % polygon.size()] - a;
            const double along = QPointF::dotProduct(ab, ab) > 0 ? QPointF::dotProduct(p - a, ab) / QPointF::dotProduct(ab, ab) : 0;
            const QPointF foot = a + std::clamp(along, 0.0, 1.0) * ab;
            nearest = std::min(nearest, std::hypot(p.x() - foot.x(), p.y() - foot.y()));
        }
        return nearest;
    }
    // The pixels that differ from `before` (by default the desktop's colour) more than 1 px
    // beyond what `beyond` measures (the outline's own edge pixels are left), and how far the
    // furthest of them lies.
    struct Stray {
        int count = 0;
        double furthest = 0;
    };
    static Stray strayPixels(const QImage& picture, const std::function<double(QPointF)>& beyond, const QImage& before = {}) {
        Stray stray;
        for (int y = 0; y < picture.height(); ++y)
            for (int x = 0; x < picture.width(); ++x) {
                const double by = beyond(QPointF(x + 0.5, y + 0.5));
                const QRgb expected = before.isNull() ? desktopColour : before.pixel(x, y) & 0xffffffu;
                if (by <= 1 || (picture.pixel(x, y) & 0xffffffu) == expected) continue;
                ++stray.count;
                stray.furthest = std::max(stray.furthest, by);
            }
        return stray;
    }

    // The capsule open on the orb, then a report of a loading model: the status pill shows
    // under the orb (or above it near the screen's bottom) with its tail pointing at the orb,
    // over the capsule's edge. Around the pill and the tail the screen shows what it showed
    // before, the desktop and the capsule, nothing of the pill's window.
    void expectOnlyThePillAndItsTail(bool above) {
        ASSERT_TRUE(viewable(*overlay->orb()));
        ASSERT_TRUE(openByResting());
        QuickAccessFanWindow& fan = *overlay->wiring()->fanWindow();
        QuickAccessBlobWindow& status = *overlay->statusPill();
        pump(500ms);
        const QRect area = onRoot(status);
        const QImage before = screenShot(area);
        ASSERT_FALSE(before.isNull());

        overlay->serviceStateChanged(ServiceState::loading("base", 0.5));
        pump(400ms);
        ASSERT_TRUE(fan.isOpen());
        ASSERT_TRUE(viewable(status));
        ASSERT_EQ(onRoot(status), area);
        ASSERT_EQ(status.loadingPillAbove(), above);
        ASSERT_EQ(status.loadingPill().alpha, 1.0);
        const QImage picture = screenShot(area);
        ASSERT_FALSE(picture.isNull());
        save(picture, std::string("status-pill-no-compositor-") + (above ? "above" : "below") + suffix());

        // The pill's corners are 12 round; the tail's sides are stroked half a point beyond
        // its fill.
        const double k = ratio();
        const QRectF frame = status.loadingPill().frame;
        const QRectF card(frame.topLeft() * k, frame.size() * k);
        const QPolygonF tail =
            VLOrbSurface::tailPaths(frame, above, status.loadingPill().tailX).first.toFillPolygon(QTransform::fromScale(k, k));
        const Stray stray = strayPixels(
            picture,
            [&](QPointF p) { return std::min(beyondRoundedRect(p, card, 12 * k), beyondPolygon(p, tail) - 0.5 * k); },
            before);
        EXPECT_EQ(stray.count, 0) << "pixels changed outside the pill's and its tail's outline, up to " << stray.furthest
                                  << " px from it";
    }
};

TEST_P(CapsuleDesktopScaled, TheOrbLeavesNoHaloOutsideTheCapsule) {
    if (!startScaled(true)) GTEST_SKIP() << skipReason;
    QuickAccessIconWindow& orb = *overlay->orb();
    ASSERT_TRUE(viewable(orb));
    ASSERT_FALSE(orb.isTranslucent());
    pump(300ms);
    ASSERT_TRUE(openByResting());
    QuickAccessFanWindow& fan = *overlay->wiring()->fanWindow();
    pump(500ms);

    const QRect area = onRoot(fan).united(onRoot(orb)).adjusted(-4, -4, 4, 4);
    const QImage picture = screenShot(area);
    ASSERT_FALSE(picture.isNull());
    save(picture, "capsule-no-compositor" + suffix());

    const QRectF pill = capsuleOnRoot(fan, ratio()).translated(-QPointF(area.topLeft()));
    const Stray stray = strayPixels(picture, [&](QPointF p) { return beyondRoundedRect(p, pill, pill.height() / 2); });
    EXPECT_EQ(stray.count, 0) << "pixels outside the capsule's outline, up to " << stray.furthest << " px from it";
}

// The first hover after start, while the model loads: its reports show the status pill, which
// puts the orb back above our other windows, the capsule's panel too. From the first picture
// with the capsule on the screen, the disc shows the microphone, not the orb's dark ground.
TEST_P(CapsuleDesktopScaled, TheFirstHoverWhileTheModelLoadsShowsTheGlyphOnTheDisc) {
    if (!startScaled(false)) GTEST_SKIP() << skipReason;
    QuickAccessIconWindow& orb = *overlay->orb();
    ASSERT_TRUE(viewable(orb));
    overlay->serviceStateChanged(ServiceState::loading("base"));
    pump(300ms);
    const QRect orbOnRoot = onRoot(orb);  // the disc's centre is the orb's
    const QPointF centre(orbOnRoot.width() / 2.0, orbOnRoot.height() / 2.0);
    const double reach = 11 * ratio();
    ASSERT_GT(glyphPixels(screenShot(orbOnRoot), centre, reach), 20) << "the orb itself shows its glyph";

    ASSERT_TRUE(openByResting());
    QuickAccessFanWindow& fan = *overlay->wiring()->fanWindow();
    // The first picture in which the panel shows at its buttons' end.
    const QRect fanOnRoot = onRoot(fan);
    CapsuleIconButton* far = fan.button(fan.orientation() == QuickAccessFanWindow::Orientation::diskLeft
                                            ? QuickAccessFanAction::language
                                            : QuickAccessFanAction::style);
    ASSERT_TRUE(far);
    const QPoint onFar =
        fanOnRoot.topLeft() + (QPointF(far->mapTo(&fan, QPoint(far->width() / 2, far->height() / 2))) * ratio()).toPoint();
    QImage first;
    ASSERT_TRUE(pumpUntil([&] {
        const QImage probe = screenShot(QRect(onFar, QSize(1, 1)));
        if (probe.isNull() || (probe.pixel(0, 0) & 0xffffffu) == desktopColour) return false;
        first = screenShot(orbOnRoot);
        return true;
    }));
    EXPECT_GT(glyphPixels(first, centre, reach), 20) << "the first picture";

    overlay->serviceStateChanged(ServiceState::loading("base", 0.5));
    pump(400ms);
    ASSERT_TRUE(fan.isOpen());
    const QImage later = screenShot(orbOnRoot);
    save(later, "capsule-first-hover" + suffix());
    EXPECT_GT(glyphPixels(later, centre, reach), 20) << "after a loading report";
}

TEST_P(CapsuleDesktopScaled, TheStatusPillUnderTheOrbShowsOnlyThePillAndItsTail) {
    if (!startScaled(true)) GTEST_SKIP() << skipReason;
    expectOnlyThePillAndItsTail(false);
}

TEST_P(CapsuleDesktopScaled, TheStatusPillAboveTheOrbShowsOnlyThePillAndItsTail) {
    // Near the screen's bottom (points from the bottom up): no room for the pill under the orb.
    defaults->set(QuickAccessIconWindow::positionKey, platform::core::DefaultsNumbers{400, 10});
    if (!startScaled(true)) GTEST_SKIP() << skipReason;
    expectOnlyThePillAndItsTail(true);
}

// A dictation that is not hands-free shows the pill's window with no pill: it shows nothing,
// not a pixel, beside the orb and its recording ring.
TEST_P(CapsuleDesktopScaled, ThePillsWindowWithoutAPillShowsNothing) {
    if (!startScaled(true)) GTEST_SKIP() << skipReason;
    ASSERT_TRUE(viewable(*overlay->orb()));
    QuickAccessBlobWindow& status = *overlay->statusPill();
    status.show(false);
    pump(400ms);
    ASSERT_TRUE(status.isVisible());
    const QRect area = onRoot(status);
    const QImage picture = screenShot(area);
    ASSERT_FALSE(picture.isNull());

    const QRect orb = onRoot(*overlay->orb()).translated(-area.topLeft());
    const double disc = 30 * ratio();  // the orb's disc and ring
    const QRectF discBounds(QPointF(orb.center()) + QPointF(0.5, 0.5) - QPointF(disc, disc), QSizeF(2 * disc, 2 * disc));
    const Stray stray = strayPixels(picture, [&](QPointF p) { return beyondRoundedRect(p, discBounds, disc); });
    EXPECT_EQ(stray.count, 0) << "pixels beside the orb, up to " << stray.furthest << " px from its disc";
}

// A download's first report with the orb beside the screen's edge, where the pill's window is
// clamped to the screen: the pill lies whole on the screen and shows its whole text, and its
// tail's tip stands at the orb's x. A hands-free dictation's lock pill lies whole on it too.
class CapsuleDesktopEdge : public CapsuleDesktopScaled {
protected:
    QRectF onScreen(const QuickAccessBlobWindow::Pill& pill, const QRect& area) const {
        return {QPointF(area.topLeft()) + pill.frame.topLeft() * ratio(), pill.frame.size() * ratio()};
    }
    void expectWholePills(const std::string& render) {
        ASSERT_TRUE(viewable(*overlay->orb()));
        QuickAccessBlobWindow& status = *overlay->statusPill();
        overlay->serviceStateChanged(ServiceState::loading("base", 0.5));
        pump(400ms);
        ASSERT_TRUE(viewable(status));
        ASSERT_EQ(status.loadingPill().alpha, 1.0);
        const QRect area = onRoot(status);
        const QImage picture = screenShot(area);
        ASSERT_FALSE(picture.isNull());
        save(picture, render + suffix());

        const QuickAccessBlobWindow::Pill& pill = status.loadingPill();
        EXPECT_NE(pill.text.find("50%"), std::string::npos) << pill.text;
        EXPECT_EQ(status.shownText(pill), pill.text);
        const QRectF screen(0, 0, DisplayWidth(display, DefaultScreen(display)), DisplayHeight(display, DefaultScreen(display)));
        const QRectF card = onScreen(pill, area);
        EXPECT_TRUE(screen.contains(card)) << "the pill on the root: " << card.left() << ".." << card.right();
        // Both of its ends show on the screen.
        for (const double x : {card.left() + 3 * ratio(), card.right() - 3 * ratio()}) {
            const QPoint at = (QPointF(x, card.center().y()) - QPointF(area.topLeft())).toPoint();
            EXPECT_TRUE(picture.valid(at) && (picture.pixel(at) & 0xffffffu) != desktopColour) << "at x " << x;
        }
        // The tail's tip is its fill's point furthest from the pill.
        const bool above = status.loadingPillAbove();
        const QPolygonF tail = VLOrbSurface::tailPaths(pill.frame, above, pill.tailX).first.toFillPolygon();
        const QPointF tip = *std::max_element(tail.begin(), tail.end(), [&](QPointF a, QPointF b) {
            return above ? a.y() < b.y() : a.y() > b.y();
        });
        const double orbX = (orbCentre().x() - area.left()) / ratio();
        EXPECT_NEAR(tip.x(), orbX, 1) << "the tail's tip and the orb's centre, in the window's points";

        status.show(true);
        pump(400ms);
        const QuickAccessBlobWindow::Pill& lock = status.lockPill();
        ASSERT_EQ(lock.alpha, 1.0);
        EXPECT_EQ(status.shownText(lock), lock.text);
        const QRectF lockCard = onScreen(lock, onRoot(status));
        EXPECT_TRUE(screen.contains(lockCard)) << "the lock pill on the root: " << lockCard.left() << ".." << lockCard.right();
    }
};

TEST_P(CapsuleDesktopEdge, AtTheOrbsDefaultPlaceTheLoadingPillShowsItsWholeText) {
    if (!startScaled(true)) GTEST_SKIP() << skipReason;
    expectWholePills("status-pill-at-the-right-edge");
}

TEST_P(CapsuleDesktopEdge, BesideTheScreensLeftEdgeTheLoadingPillShowsItsWholeText) {
    defaults->set(QuickAccessIconWindow::positionKey, platform::core::DefaultsNumbers{20, 500});
    if (!startScaled(true)) GTEST_SKIP() << skipReason;
    expectWholePills("status-pill-at-the-left-edge");
}

INSTANTIATE_TEST_SUITE_P(Scales, CapsuleDesktopEdge, ::testing::Values("1", "1.5", "2"));

INSTANTIATE_TEST_SUITE_P(Scales, CapsuleDesktopScaled, ::testing::Values("1", "1.5", "2"));

}  // namespace
