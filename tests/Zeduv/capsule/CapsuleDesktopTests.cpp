// The capsule on a real X display (Xvfb with openbox and xcompmgr): the pointer resting on
// the orb opens it, a click in another client's window closes it, a right click on the
// language button opens the language popover; without a compositor, at scales 1, 1.5 and 2,
// what the screen shows around the capsule. Each test runs in a process of its own.
#include "Zeduv/Rewriting/AIStylesService.h"
#include "Zeduv/Lexicon/Replacements.h"
#include "Zeduv/Lexicon/Vocabulary.h"

#include "Zeduv/Engines/ServiceState.h"
#include "Zeduv/Overlay/CapsuleView.h"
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
#include <QTemporaryDir>

#include <gtest/gtest.h>

// Xlib's macros clash with Qt's and GoogleTest's headers: X11 comes after them.
#include "support/DesktopTest.h"

#include <X11/Xutil.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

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
    // The orb's centre on the root window, in the screen's own pixels.
    QPoint orbCentre() {
        const QRect orb = onRoot(*overlay->orb());
        return orb.topLeft() + QPoint(orb.width() / 2, orb.height() / 2);
    }
    // What the screen shows in `area` (the root's pixels).
    QImage shot(const QRect& area) {
        QImage picture(area.size(), QImage::Format_RGB32);
        XImage* image = XGetImage(display, DefaultRootWindow(display), area.x(), area.y(), static_cast<unsigned>(area.width()),
                                  static_cast<unsigned>(area.height()), AllPlanes, ZPixmap);
        if (!image) return {};
        for (int y = 0; y < area.height(); ++y)
            for (int x = 0; x < area.width(); ++x) picture.setPixel(x, y, QRgb(XGetPixel(image, x, y)) | 0xff000000u);
        XDestroyImage(image);
        return picture;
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

    const QRect fanOnRoot = onRoot(fan);
    const QRect area = fanOnRoot.united(onRoot(orb)).adjusted(-4, -4, 4, 4);
    const QImage picture = shot(area);
    ASSERT_FALSE(picture.isNull());
    save(picture, "capsule-no-compositor" + suffix());

    // The capsule's outline in the picture: a pill, the ends half its height round.
    const double k = ratio();
    const QRectF pill(QPointF(fanOnRoot.topLeft() - area.topLeft()) + QPointF(fan.capsule()->pos()) * k,
                      QSizeF(fan.capsule()->size()) * k);
    const double r = pill.height() / 2;
    int stray = 0;
    double furthest = 0;
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x) {
            const QPointF p(x + 0.5, y + 0.5);
            const double along = std::clamp(p.x(), pill.left() + r, pill.right() - r);
            const double beyond = std::hypot(p.x() - along, p.y() - pill.center().y()) - r;
            if (beyond <= 1) continue;  // the outline's own edge pixels
            if ((picture.pixel(x, y) & 0xffffffu) == desktopColour) continue;
            ++stray;
            furthest = std::max(furthest, beyond);
        }
    EXPECT_EQ(stray, 0) << "pixels outside the capsule's outline, up to " << furthest << " px from it";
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
    ASSERT_GT(glyphPixels(shot(orbOnRoot), centre, reach), 20) << "the orb itself shows its glyph";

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
        const QImage probe = shot(QRect(onFar, QSize(1, 1)));
        if (probe.isNull() || (probe.pixel(0, 0) & 0xffffffu) == desktopColour) return false;
        first = shot(orbOnRoot);
        return true;
    }));
    EXPECT_GT(glyphPixels(first, centre, reach), 20) << "the first picture";

    overlay->serviceStateChanged(ServiceState::loading("base", 0.5));
    pump(400ms);
    ASSERT_TRUE(fan.isOpen());
    const QImage later = shot(orbOnRoot);
    save(later, "capsule-first-hover" + suffix());
    EXPECT_GT(glyphPixels(later, centre, reach), 20) << "after a loading report";
}

INSTANTIATE_TEST_SUITE_P(Scales, CapsuleDesktopScaled, ::testing::Values("1", "1.5", "2"));

}  // namespace
