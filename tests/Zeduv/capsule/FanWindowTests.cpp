// The capsule's panel: where it stands on the orb, which side it opens to, closing, the
// monitors, and what the buttons report; the language button's face.
#include "CapsuleFixture.h"

#include "Zeduv/Overlay/CapsuleView.h"
#include "Zeduv/Overlay/QuickAccessCircleView.h"
#include "Zeduv/Overlay/QuickAccessFanWindow.h"
#include "Zeduv/Overlay/QuickAccessIconWindow.h"

#include <QLineEdit>

using namespace zeduv;
using namespace capsuletest;
using Action = QuickAccessFanWindow::Action;
using Orientation = QuickAccessFanWindow::Orientation;

namespace {

class FanWindowTest : public CapsuleTest {
protected:
    // Each test opens on the orb's centre. Both callbacks record the kind, action and rectangle,
    // and whether the panel was still open at the moment of the report.
    FanWindowTest() {
        orb.setOriginInPoints({462, 262});  // centred on (500, 300)
        orb.show();
        fan.iconWindow = &orb;
        fan.onAction = [this](Action a, kit::ScreenRect r) { reports.push_back({"action", a, r, fan.isOpen()}); };
        fan.onSecondaryAction = [this](Action a, kit::ScreenRect r) { reports.push_back({"secondary", a, r, fan.isOpen()}); };
    }
    // Advances 500 ms so the open morph has finished before the test looks.
    void openAt(kit::ScreenPoint c) {
        fan.open(c, mainScreen);
        driver.advance(500);
    }
    // The disc's centre in points.
    kit::ScreenPoint discCentre() const {
        // Converts the disc from capsule widget coordinates (y down) to screen points (y up). It
        // adds the capsule's offset in the panel, then flips against the frame's height.
        const QRectF disc = QRectF(fan.capsule()->diskFrame().translated(fan.capsule()->pos()));
        const auto f = fan.frameInPoints();
        return {f.x + disc.center().x(), f.y + f.height - disc.center().y()};
    }

    // One entry per callback call; openWhenReported separates actions that close before reporting
    // from those that keep the panel.
    struct Report {
        std::string kind;
        Action action;
        kit::ScreenRect rect;
        bool openWhenReported;
    };
    QuickAccessIconWindow orb{defaults.get()};
    QuickAccessFanWindow fan{&languages};
    std::vector<Report> reports;
};

TEST_F(FanWindowTest, OpensOnTheOrbWithTheDiscOnItsCentre) {
    openAt({500, 300});
    EXPECT_EQ(fan.orientation(), Orientation::diskLeft);
    // The frame is the 234 × 48 pill plus margins: 16 on the left, right and bottom, and 50 on
    // top. That gives 266 wide and 114 high, with the disc centre at 460 + 16 + 5 + 19 = 500 and
    // 260 + 16 + 5 + 19 = 300.
    EXPECT_EQ(fan.frameInPoints(), (kit::ScreenRect{460, 260, 266, 114}));
    // Widget geometry flips the point frame against the 900-high screen: y = 900 − 260 − 114 =
    // 526.
    EXPECT_EQ(fan.geometry(), QRect(460, 900 - 260 - 114, 266, 114));
    EXPECT_EQ(discCentre(), (kit::ScreenPoint{500, 300}));
    EXPECT_EQ(fan.inputRegion(), QRegion(16, 50, 234, 48));  // the margins let clicks through
    EXPECT_TRUE(fan.isVisible());
    // While the panel is open, the orb is flagged hidden for the capsule and drawn at alpha 0.
    EXPECT_TRUE(orb.hiddenForCapsule);
    EXPECT_DOUBLE_EQ(orb.alpha(), 0);
    EXPECT_TRUE(fan.hasMonitors());
    EXPECT_EQ(fan.capsule()->maskOutline(), fan.capsule()->pillOutline());
}

TEST_F(FanWindowTest, NearTheRightEdgeItOpensLeftwardsAndFlipsBackOnlyPastTheMargin) {
    openAt({1231, 300});  // 1231 − 24 + 234 > 1440
    // Opening leftwards at 1231 would end the pill at 1441, past the 1440 edge. So the disc goes
    // on the right, still centred on the orb.
    EXPECT_EQ(fan.orientation(), Orientation::diskRight);
    EXPECT_EQ(discCentre(), (kit::ScreenPoint{1231, 300}));
    // The moves show hysteresis. Once diskRight, the panel flips back only at 1206, where a
    // rightward-reaching pill would end at 1416, not at 1207 (1417). Once diskLeft, it stays left
    // at 1220 (1430) and flips right again at 1231 (1441).
    const struct {
        double x;
        Orientation expected;
    } moves[] = {{1220, Orientation::diskRight}, {1207, Orientation::diskRight}, {1206, Orientation::diskLeft},
                 {1220, Orientation::diskLeft}, {1231, Orientation::diskRight}};
    for (const auto& m : moves) {
        fan.moveTo({m.x, 300}, mainScreen);
        EXPECT_EQ(fan.orientation(), m.expected) << m.x;
        EXPECT_EQ(fan.lastIconCenter(), (kit::ScreenPoint{m.x, 300}));
    }
    // After the slide settles, the disc is back on the last centre, 1231.
    driver.advance(300);
    EXPECT_EQ(discCentre(), (kit::ScreenPoint{1231, 300}));

    // Once dismissed, the panel ignores moves, so the last centre stays at 1231.
    fan.dismiss();
    fan.moveTo({600, 300}, mainScreen);  // closing: nothing moves
    EXPECT_EQ(fan.lastIconCenter(), (kit::ScreenPoint{1231, 300}));
}

TEST_F(FanWindowTest, ClosingShrinksIntoTheOrbWhichThenReturns) {
    int dismissed = 0;
    fan.onDismiss = [&] { ++dismissed; };
    openAt({500, 300});
    // onDismiss fires at once and the monitors are removed. The panel stays visible while the
    // close morph runs.
    fan.dismiss();
    EXPECT_EQ(dismissed, 1);
    EXPECT_FALSE(fan.isOpen());
    EXPECT_FALSE(fan.hasMonitors());
    EXPECT_TRUE(fan.isVisible());  // until the morph ends
    EXPECT_TRUE(orb.hiddenForCapsule);
    // By 200 ms the morph has ended, the panel is hidden and the orb is back at its idle alpha.
    driver.advance(200);
    EXPECT_FALSE(fan.isVisible());
    EXPECT_FALSE(orb.hiddenForCapsule);
    EXPECT_DOUBLE_EQ(orb.alpha(), QuickAccessIconWindow::idleAlpha);

    // Closed: a dismiss still shows the orb and orders the panel out.
    orb.hiddenForCapsule = true;
    // A dismiss in the closed state still calls onDismiss, raising the count to 2.
    fan.dismiss();
    EXPECT_FALSE(orb.hiddenForCapsule);
    EXPECT_FALSE(fan.isVisible());
    EXPECT_EQ(dismissed, 2);
}

TEST_F(FanWindowTest, AnOpeningDuringTheCloseIsNotUndoneByTheOldMorph) {
    openAt({500, 300});
    fan.dismiss();
    // At 60 ms into the close, a new open begins. After 400 ms more, the old close must not have
    // hidden the panel or released the orb, and the panel must still hold exactly one CapsuleView.
    driver.advance(60);
    fan.open({500, 300}, mainScreen);
    driver.advance(400);
    EXPECT_TRUE(fan.isOpen());
    EXPECT_TRUE(fan.isVisible());
    EXPECT_TRUE(orb.hiddenForCapsule);
    EXPECT_EQ(fan.contentView()->findChildren<CapsuleView*>().size(), 1u);
}

TEST_F(FanWindowTest, PressingTheDiscDragsTheOrbAndOnlyTheOrb) {
    openAt({500, 300});
    std::vector<kit::ScreenPoint> drags;
    orb.onDrag = [&](kit::ScreenPoint c, const OverlayScreen&) { drags.push_back(c); };
    CapsuleView* capsule = fan.capsule();
    // The press point is the disc's centre in capsule coordinates.
    const QPointF at = QRectF(capsule->diskFrame()).center();
    press(capsule, at);
    // A move of (30, 20) in widget pixels, y down, takes the orb's centre to (530, 280) in points,
    // y up.
    moveTo(capsule, at + QPointF(30, 20));
    release(capsule, at + QPointF(30, 20));
    EXPECT_EQ(orb.centerInPoints(), (kit::ScreenPoint{530, 280}));
    ASSERT_FALSE(drags.empty());
    EXPECT_EQ(drags.back(), orb.centerInPoints());
    // This test's onDrag only records, so nothing moves the panel and its frame stays at x 460.
    EXPECT_EQ(fan.frameInPoints().x, 460);  // the capsule follows through the drag callback only
}

TEST_F(FanWindowTest, SettingsAndModelStartClosingBeforeTheyReportTheZeroRectangle) {
    for (Action a : {Action::settings, Action::changeModel}) {
        reports.clear();
        openAt({500, 300});
        // For settings and changeModel, the single report comes after the panel has started
        // closing and carries an empty rectangle. The 300 ms advance lets each close finish before
        // the next iteration opens.
        fan.fire(a);
        ASSERT_EQ(reports.size(), 1u);
        EXPECT_EQ(reports[0].action, a);
        EXPECT_FALSE(reports[0].openWhenReported);
        EXPECT_EQ(reports[0].rect, kit::ScreenRect{});
        driver.advance(300);
    }
}

TEST_F(FanWindowTest, TheLanguageButtonReportsItsRectangleAndLeavesTheCapsuleAsItWas) {
    openAt({500, 300});
    // The primary language action reports the button's screen rectangle but pins nothing and keeps
    // the monitors, so the panel stays as it was.
    fan.fire(Action::language);
    ASSERT_EQ(reports.size(), 1u);
    // The fifth button: 58 + 4 × 34 from the capsule's left end, 9 above its bottom.
    EXPECT_EQ(reports[0].rect, (kit::ScreenRect{460 + 16 + 194, 260 + 16 + 9, 30, 30}));
    EXPECT_TRUE(fan.isOpen());
    EXPECT_TRUE(fan.hasMonitors());
    for (auto* b : fan.capsule()->buttons()) EXPECT_FALSE(b->isPinned());
}

TEST_F(FanWindowTest, PopoverButtonsPinAndSuspendTheMonitors) {
    // Each row names the callback, the action and whether the button ends pinned. A pinned button
    // reports the same rectangle buttonScreenRect gave before the fire.
    const struct {
        bool secondary;
        Action action;
        bool pinned;  // else the capsule closes and reports the zero rectangle
    } cases[] = {{false, Action::style, true}, {false, Action::addWord, true}, {true, Action::language, true},
                 {true, Action::addWord, false}};
    for (const auto& c : cases) {
        reports.clear();
        openAt({500, 300});
        const auto rect = fan.buttonScreenRect(c.action);
        c.secondary ? fan.fireSecondary(c.action) : fan.fire(c.action);
        ASSERT_EQ(reports.size(), 1u);
        EXPECT_EQ(reports[0].kind, c.secondary ? "secondary" : "action");
        if (c.pinned) {
            EXPECT_EQ(reports[0].rect, *rect);
            EXPECT_TRUE(fan.button(c.action)->isPinned());
            // A pinned popover button turns off the monitors while the panel stays open.
            EXPECT_FALSE(fan.hasMonitors());
            EXPECT_TRUE(fan.isOpen());
        } else {
            EXPECT_EQ(reports[0].rect, kit::ScreenRect{});
            EXPECT_FALSE(fan.isOpen());
        }
        // Each row closes the panel and waits 300 ms, so the next row opens after a finished
        // close.
        fan.dismiss();
        driver.advance(300);
    }
}

TEST_F(FanWindowTest, AClickOutsideThePanelClosesItAndOneInItsMarginDoesNot) {
    openAt({500, 300});
    // The point (3, 3) from the panel's top-left corner lies in the transparent margin, outside
    // the input region, yet it is not treated as a click outside.
    fan.handleOutsideClick(fan.geometry().topLeft() + QPoint(3, 3));  // the transparent margin
    // Processing events lets any close queued by the click run before the check.
    QCoreApplication::processEvents();
    EXPECT_TRUE(fan.isOpen());
    fan.handleOutsideClick(QPoint(1000, 100));
    QCoreApplication::processEvents();
    EXPECT_FALSE(fan.isOpen());
}

TEST_F(FanWindowTest, EscapeInAWindowOfOursClosesTheCapsuleAndStillReachesThatWindow) {
    openAt({500, 300});
    // Counts the Escapes it receives and passes each one on to QLineEdit, so the test can see the
    // key still reaches the window.
    struct Field : QLineEdit {
        int escapes = 0;
        void keyPressEvent(QKeyEvent* e) override {
            if (e->key() == Qt::Key_Escape) ++escapes;
            QLineEdit::keyPressEvent(e);
        }
    } field;
    field.show();
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    // Escape sent to one of the application's own windows is delivered to it once, and after the
    // event loop runs the capsule has closed too.
    QCoreApplication::sendEvent(&field, &escape);
    EXPECT_EQ(field.escapes, 1);
    QCoreApplication::processEvents();
    EXPECT_FALSE(fan.isOpen());

    // Without the monitors (a popover is open) Escape is the popover's business.
    openAt({500, 300});
    // With the monitors removed, the same Escape leaves the panel open.
    fan.removeMonitors();
    QCoreApplication::sendEvent(&field, &escape);
    QCoreApplication::processEvents();
    EXPECT_TRUE(fan.isOpen());
}

TEST_F(FanWindowTest, TheLanguageButtonShowsTheCurrentLanguageAndWhatComesNext) {
    // Each row sets the stored language (or removes it) and the favourites. It then gives the
    // expected code text or globe glyph, the empty-favourites dot, the tooltip title and the
    // detail.
    const struct {
        std::optional<std::string> selected;
        std::vector<std::string> favourites;
        std::optional<std::string> code;  // none: the globe
        bool dot;
        std::string title;
        std::string detail;
    } cases[] = {
        {"auto", {"de"}, std::nullopt, false, "Detect automatically", "Next: Deutsch"},
        {"auto", {}, std::nullopt, true, "Detect automatically", L("quickAccess.language.tooltip.detail.empty")},
        {"en", {"en"}, "EN", false, "English", L("quickAccess.language.tooltip.detail.empty")},
        {"en", {"en", "auto", "uk"}, "EN", false, "English", "Next: Українська"},
        {"xx", {}, "XX", false, "XX", L("quickAccess.language.tooltip.detail.empty")},
        {std::nullopt, {"de", "fr"}, "DE", false, "Deutsch", "Next: Français"},  // the system's language
    };
    // In the fourth row, the "auto" entry among the favourites is skipped, so the step after
    // English is Українська. The unknown "xx" shows its code uppercased as both face and title.
    for (const auto& c : cases) {
        // Removing the key makes the button use the system language, which the last row expects to
        // resolve to Deutsch.
        if (c.selected) defaults->set(kit::TranscriptionLanguageStore::languageKey, *c.selected);
        else defaults->remove(kit::TranscriptionLanguageStore::languageKey);
        languages.setFavorites(c.favourites);
        fan.open({500, 300}, mainScreen);
        CapsuleIconButton* b = fan.button(Action::language);
        ASSERT_TRUE(b);
        SCOPED_TRACE(c.title);
        if (c.code) {
            ASSERT_TRUE(b->showsCode());
            EXPECT_EQ(b->content().text, *c.code);
        } else {
            // Without a code, the face must equal the language glyph exactly.
            EXPECT_EQ(b->content(), CapsuleIconButton::Content::glyphOf(VLIcon::Name::capsuleLanguage));
        }
        EXPECT_EQ(b->showsEmptyDot(), c.dot);
        EXPECT_EQ(b->tooltip(), c.title);
        EXPECT_EQ(b->tooltipDetail().value_or(""), c.detail);
    }
}

TEST_F(FanWindowTest, ALanguageChangeUpdatesTheButtonAndTheStyleTitleFollowsTheActiveStyle) {
    languages.setFavorites({"en", "de"});
    languages.select("en");
    openAt({500, 300});
    // The button follows the selection change: it shows DE, and with favourites en and de the next
    // step wraps back to English.
    languages.select("de");
    driver.advance(200);  // the notification arrives on the main queue
    EXPECT_EQ(fan.button(Action::language)->content().text, "DE");
    EXPECT_EQ(fan.button(Action::language)->tooltipDetail().value_or(""), "Next: English");

    // With no active style name, the tooltip is the plain button title. A name is formatted into
    // the style tooltip, and an empty name falls back to the plain title.
    EXPECT_EQ(fan.button(Action::style)->tooltip(), L("quickAccess.button.style"));
    fan.activeStyleName = [] { return std::optional<std::string>("Email"); };
    fan.refreshStyleTooltip();
    EXPECT_EQ(fan.button(Action::style)->tooltip(), formatText(L("quickAccess.style.tooltip"), {"Email"}));
    fan.activeStyleName = [] { return std::optional<std::string>(""); };
    fan.refreshStyleTooltip();
    EXPECT_EQ(fan.button(Action::style)->tooltip(), L("quickAccess.button.style"));
}

}  // namespace
