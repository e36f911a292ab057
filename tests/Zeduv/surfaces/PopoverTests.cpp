/*
 * Checks VLOrbPopover: sizing around its card, placement against an anchor on the primary screen,
 * the spring-in with a cascade over the rows, the reduced-motion fade, and dismissal by Escape,
 * outside click or dismiss. It also checks which points take input. StylePopover fills the card
 * with Row labels and counts the show and dismiss hooks. The fixture installs an AnimationDriver,
 * so tests step animations by milliseconds with advance, and builds a middle anchor and a top
 * anchor from the converted screen area. VLOrbSurface's tail paths are checked separately.
 */
#include "Zeduv/Interface/KitLabel.h"
#include "Zeduv/Interface/OrbPopoverContentView.h"
#include "Zeduv/Interface/ScreenPoints.h"
#include "Zeduv/Interface/VLColor.h"
#include "Zeduv/Interface/VLFont.h"
#include "Zeduv/Interface/VLOrbPopover.h"
#include "Zeduv/Interface/VLOrbPopoverCascading.h"
#include "Zeduv/Interface/VLOrbSurface.h"
#include "Zeduv/Interface/VLOrbSurfaceTail.h"
#include "support/AnimationDriver.h"
#include "support/QtApp.h"
#include "support/RenderPng.h"

#include <QApplication>
#include <QGraphicsOpacityEffect>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QScreen>
#include <QVBoxLayout>

#include <cstdlib>
#include <memory>

#include <gtest/gtest.h>

using namespace zeduv;

namespace {

// A label that also joins the popover's cascade; cascadeRestingAlpha gives the opacity it settles
// at once the cascade ends.
class Row : public KitLabel, public VLOrbPopoverCascading {
public:
    Row(const QString& text, double resting) : KitLabel(text), resting_(resting) {
        setFixedHeight(30);
        setFont(VLFont::system(13, QFont::DemiBold));
        setColor(vlDynamic(VLOrbSurface::titleColor(), VLOrbSurface::titleColor()));
    }
    double cascadeRestingAlpha() const override { return resting_; }

private:
    double resting_;
};

class StylePopover : public VLOrbPopover {
public:
    explicit StylePopover(int rows = 3) : VLOrbPopover(228) {
        auto* column = new QVBoxLayout(card());
        column->setContentsMargins(10, 10, 10, 10);
        column->setSpacing(2);
        for (int i = 0; i < rows; ++i) {
            // The second row rests at 0.45, so the tests can tell a cascade that ends at each
            // row's resting alpha from one that ends at 1.
            auto* row = new Row(QString("Style %1").arg(i + 1), i == 1 ? 0.45 : 1.0);
            column->addWidget(row);
            rows_.push_back(row);
        }
    }
    // Counters for the show and dismiss hooks, so tests can check each hook fires once.
    int willShow = 0, didDismiss = 0;
    std::vector<QWidget*> rows_;
    bool reduce = false;

protected:
    bool isReduceMotion() const override { return reduce; }
    void popoverWillShow() override { ++willShow; }
    void popoverDidDismiss() override { ++didDismiss; }
    // Hands the rows to the cascade in layout order; the tests read the last row to see the
    // stagger.
    std::vector<QWidget*> cascadeViews() const override { return rows_; }
};

// A widget with no opacity effect counts as fully opaque.
double opacity(QWidget* w) {
    auto* e = qobject_cast<QGraphicsOpacityEffect*>(w->graphicsEffect());
    return e ? e->opacity() : 1.0;
}

void escape(QWidget* w) {
    QKeyEvent e(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(w, &e);
}

class Popover : public ::testing::Test {
protected:
    void SetUp() override {
        testsupport::offscreenApp();
        VLFont::registerFonts();
        // A fresh driver is made before each test, so animations advance only when a test calls
        // advance.
        driver = std::make_unique<testsupport::AnimationDriver>();
        screen = QGuiApplication::primaryScreen();
        // Converts the screen's available area through ScreenPoints. middle is 38 square at its
        // centre, and top is 38 square at 40 from the bottom() of the converted area.
        const QRectF visible = ScreenPoints::fromQt(QRectF(screen->availableGeometry()), screen->geometry());
        middle = QRectF(visible.center().x() - 19, visible.center().y() - 19, 38, 38);
        top = QRectF(visible.center().x() - 19, visible.bottom() - 40, 38, 38);
    }
    std::unique_ptr<testsupport::AnimationDriver> driver;
    QScreen* screen = nullptr;
    QRectF middle, top;
};

}  // namespace

// Width is the 228 card plus 20 of margin on each side. Height adds 20 + 20 of margin and the
// 10-high tail, less 1 of overlap: 49. The tail is centred at 20 + 114 - 8 and starts 1 above the
// card's bottom.
TEST_F(Popover, SizeToFitCardAddsTheMarginsAndTail) {
    StylePopover p;
    p.sizeToFitCard();
    const int fitting = p.card()->layout()->totalSizeHint().height();
    EXPECT_EQ(p.size(), QSize(228 + 40, fitting + 49));
    EXPECT_EQ(p.cardRect(), QRect(20, 20, 228, fitting));
    EXPECT_EQ(p.arrowRect(), QRect(20 + 114 - 8, 20 + fitting - 1, 16, 10));
}

TEST_F(Popover, PlacesAboveOrBelowAndRePlacesWhenItGrows) {
    StylePopover p;
    p.show(middle, screen);
    EXPECT_EQ(p.tailDirection(), kit::PopoverTailDirection::down);
    const QRectF anchorQt = ScreenPoints::toQt(middle, screen->geometry());
    // The tail's tip ends 10 from the anchor: the panel's bottom is 10 into the anchor.
    EXPECT_EQ(p.geometry().bottom() + 1, int(anchorQt.top()) + 10);
    p.show(top, screen);
    EXPECT_EQ(p.tailDirection(), kit::PopoverTailDirection::up);
    // With the tail up, the tail starts at the 20 margin and the card at 20 + 10 - 1 = 29.
    EXPECT_EQ(p.cardRect().top(), 29);
    EXPECT_EQ(p.arrowRect().top(), 20);
    // Near the left edge the tail moves along the card but stays 40 from the panel's ends.
    p.show(QRectF(0, middle.y(), 20, 20), screen);
    EXPECT_LE(p.arrowCenterOffset(), 0);
    EXPECT_GE(p.arrowCenterOffset(), -(p.width() / 2.0 - 40));
    // Near the left edge the panel sits 12 past the available area, as far as its transparent
    // margin allows.
    EXPECT_EQ(p.geometry().left(), screen->availableGeometry().left() - 12);
    // Growing content while shown re-places at the last anchor.
    const int before = p.height();
    auto* more = new Row("More", 1);
    p.card()->layout()->addWidget(more);
    more->show();
    p.sizeToFitCard();
    // The new 30-high row plus the layout's 2 of spacing grows the panel by 32.
    EXPECT_EQ(p.height(), before + 32);
}

// At show the panel is nearly transparent, scaled to 0.96, with the last row hidden. By 80 ms the
// scale and that row have begun, and by 280 ms all is settled, with row 1 at its 0.45 resting
// alpha.
TEST_F(Popover, SpringsInWithACascade) {
    StylePopover p;
    p.show(middle, screen);
    EXPECT_EQ(p.willShow, 1);
    EXPECT_TRUE(p.isSpringing());
    EXPECT_LT(p.alpha(), 0.01);
    EXPECT_NEAR(p.presentationTransform().m11(), 0.96, 1e-9);
    EXPECT_EQ(opacity(p.rows_[2]), 0);
    driver->advance(80);
    EXPECT_GT(p.presentationTransform().m11(), 0.96);
    EXPECT_GT(opacity(p.rows_[2]), 0);
    driver->advance(200);
    EXPECT_FALSE(p.isSpringing());
    EXPECT_TRUE(p.presentationTransform().isIdentity());
    EXPECT_EQ(p.alpha(), 1.0);
    EXPECT_EQ(opacity(p.rows_[0]), 1.0);
    EXPECT_NEAR(opacity(p.rows_[1]), 0.45, 1e-9);
    EXPECT_EQ(p.card()->geometry(), p.cardRect());  // back from aside
}

// The second Escape arrives while already dismissing and must not start another dismissal; dismiss
// on a hidden popover does nothing.
TEST_F(Popover, EscapeTwiceDismissesOnce) {
    StylePopover p;
    int dismissed = 0;
    p.onDismissed = [&] { ++dismissed; };
    p.show(middle, screen);
    driver->advance(300);
    escape(&p);
    escape(&p);
    EXPECT_TRUE(p.isDismissing());
    driver->advance(200);
    EXPECT_EQ(dismissed, 1);
    EXPECT_EQ(p.didDismiss, 1);
    EXPECT_FALSE(p.isVisible());
    p.dismiss();  // hidden: nothing
    driver->advance(200);
    EXPECT_EQ(dismissed, 1);
}

// Calling show 50 ms into the fade-out cancels the dismissal; after two shows, openToken reads 2.
TEST_F(Popover, ShowDuringTheFadeOutKeepsItUp) {
    StylePopover p;
    int dismissed = 0;
    p.onDismissed = [&] { ++dismissed; };
    p.show(middle, screen);
    driver->advance(300);
    p.dismiss();
    driver->advance(50);
    p.show(middle, screen);
    driver->advance(400);
    EXPECT_EQ(dismissed, 0);
    EXPECT_TRUE(p.isVisible());
    EXPECT_EQ(p.alpha(), 1.0);
    EXPECT_EQ(p.openToken(), 2);
}

// Reduce motion skips the spring and sets rows straight to their resting alpha. The fade-in is
// midway at 60 ms and done at 120. The fade-out ends exactly at 120: nothing at 119 ms, dismissed
// at 120.
TEST_F(Popover, ReduceMotionOnlyFades) {
    StylePopover p;
    p.reduce = true;
    int dismissed = 0;
    p.onDismissed = [&] { ++dismissed; };
    p.show(middle, screen);
    EXPECT_FALSE(p.isSpringing());
    EXPECT_TRUE(p.presentationTransform().isIdentity());
    EXPECT_NEAR(opacity(p.rows_[2]), 1.0, 1e-9);
    EXPECT_NEAR(opacity(p.rows_[1]), 0.45, 1e-9);
    driver->advance(60);
    EXPECT_GT(p.alpha(), 0.1);
    EXPECT_LT(p.alpha(), 0.9);
    driver->advance(60);
    EXPECT_EQ(p.alpha(), 1.0);
    p.dismiss();
    driver->advance(119);
    EXPECT_EQ(dismissed, 0);
    driver->advance(1);
    EXPECT_EQ(dismissed, 1);
}

TEST_F(Popover, OutsideClicksDismissButClicksInTheFrameOrOurWindowsDoNot) {
    StylePopover p;
    int dismissed = 0;
    p.onDismissed = [&] { ++dismissed; };
    QWidget ours;
    ours.setGeometry(10, 10, 100, 100);
    ours.show();
    p.show(middle, screen);
    driver->advance(300);
    // Points inside the frame's transparent margin, or inside another window of ours, must not
    // dismiss the popover.
    p.handleOutsideClick(p.frameGeometry().topLeft() + QPoint(2, 2));  // the transparent margin
    p.handleOutsideClick(QPoint(50, 50));                              // a window of ours
    driver->advance(300);
    EXPECT_EQ(dismissed, 0);
    // An outside click schedules the dismissal rather than starting it; advancing the driver by 0
    // lets that turn run.
    p.handleOutsideClick(QPoint(p.frameGeometry().right() + 30, 300));
    EXPECT_FALSE(p.isDismissing());  // dismissed on the next turn of the loop
    driver->advance(0);
    EXPECT_TRUE(p.isDismissing());
    driver->advance(300);
    EXPECT_EQ(dismissed, 1);
}

// Only the card and the tail take input: the margin corner misses, and the input region is exactly
// their union. The popover also does not take focus and reports a dark appearance.
TEST_F(Popover, MarginsLetClicksThrough) {
    StylePopover p;
    p.sizeToFitCard();
    auto* content = p.findChild<OrbPopoverContentView*>();
    ASSERT_NE(content, nullptr);
    EXPECT_TRUE(content->hits(p.cardRect().center()));
    EXPECT_TRUE(content->hits(p.arrowRect().center()));
    EXPECT_FALSE(content->hits(QPoint(3, 3)));
    EXPECT_EQ(p.inputRegion(), QRegion(p.cardRect()) | QRegion(p.arrowRect()));
    EXPECT_EQ(p.options().takesFocus, false);
    EXPECT_TRUE(Appearance::of(&p).isDark());
}

// The down tail's base sits at 39, overlapping the card's bottom edge at 40 by 1, and it is
// centred on the card. Its stroke starts below 39, short of the base. The up tail mirrors it at
// the top edge, with its base at 1.
TEST(OrbSurfaceTail, OverlapsTheCardByOne) {
    const QRectF card(0, 0, 100, 40);
    auto [downFill, downStroke] = VLOrbSurface::tailPaths(card, true);
    EXPECT_NEAR(downFill.boundingRect().top(), 39, 1e-9);
    EXPECT_NEAR(downFill.boundingRect().bottom(), 40 + 7.0710678118654755 - 1, 1e-9);
    EXPECT_NEAR(downFill.boundingRect().center().x(), 50, 1e-9);
    EXPECT_GT(downStroke.boundingRect().top(), 39);  // stops short of the base
    auto [upFill, upStroke] = VLOrbSurface::tailPaths(card, false);
    EXPECT_NEAR(upFill.boundingRect().bottom(), 1, 1e-9);
    EXPECT_NEAR(upFill.boundingRect().top(), 1 - 7.0710678118654755, 1e-9);
}

// Reduce motion makes 300 ms enough for both popovers to settle fully before their render images
// are written.
TEST_F(Popover, Render) {
    StylePopover down(4);
    down.reduce = true;
    down.show(middle, screen);
    driver->advance(300);
    auto shots = testsupport::renderPng(down, "surfaces", "popover-tail-down");
    EXPECT_FALSE(shots.dark.isNull());
    StylePopover up(2);
    up.reduce = true;
    up.show(top, screen);
    driver->advance(300);
    testsupport::renderPng(up, "surfaces", "popover-tail-up");
}
