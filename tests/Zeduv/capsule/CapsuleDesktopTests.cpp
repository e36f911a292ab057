// The capsule on a real X display (Xvfb with openbox and xcompmgr): the pointer resting on
// the orb opens it, a click in another client's window closes it, a right click on the
// language button opens the language popover. Each test runs in a process of its own.
#include "Zeduv/Rewriting/AIStylesService.h"
#include "Zeduv/Lexicon/Replacements.h"
#include "Zeduv/Lexicon/Vocabulary.h"

#include "Zeduv/Overlay/QuickAccessFanWindow.h"
#include "Zeduv/Overlay/QuickAccessIconWindow.h"
#include "Zeduv/Overlay/QuickAccessLanguagePopover.h"
#include "Zeduv/Overlay/QuickAccessOverlay.h"
#include "Zeduv/Overlay/QuickAccessWiring.h"
#include "kit/TranscriptionLanguageStore.h"
#include "platform/core/Defaults.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

// Xlib's macros clash with Qt's and GoogleTest's headers: X11 comes after them.
#include "support/DesktopTest.h"

using namespace zeduv;
using namespace std::chrono_literals;

namespace {

class CapsuleDesktop : public testsupport::DesktopTest {
protected:
    bool start() {
        ::setenv("ZEDUV_REDUCE_MOTION", "1", 1);
        if (!startDesktop({.windowManager = true, .compositor = true})) return false;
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

    // The orb's centre on the root window.
    QPoint orbCentre() { return overlay->orb()->mapToGlobal(QPoint(38, 38)); }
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

}  // namespace
