/*
 * Tests the shared tooltip controller's timing and dismissal under a fake clock: AnimationDriver
 * advances time, so the 400 ms show delay and the fade are checked to the millisecond. The fixture
 * shows a window with two tooltip buttons, a with a title only and b with a title and detail.
 * enter, leave and press deliver synthetic events straight to them. The controller is
 * process-wide, so TearDown dismisses it for the window before the window is destroyed and resets
 * ZEDUV_REDUCE_MOTION, which one test sets to 1.
 */
#include "Zeduv/Interface/VLFont.h"
#include "Zeduv/Interface/VLTooltipButton.h"
#include "Zeduv/Interface/VLTooltipController.h"
#include "Zeduv/Interface/VLTooltipPanel.h"
#include "Zeduv/Interface/VLTooltipPlateView.h"
#include "support/AnimationDriver.h"
#include "support/QtApp.h"

#include <QApplication>
#include <QEnterEvent>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QWheelEvent>
#include <QWindow>

#include <cstdlib>
#include <memory>

#include <gtest/gtest.h>

using namespace zeduv;

namespace {

void enter(QWidget* w) {
    QEnterEvent e(QPointF(3, 3), QPointF(3, 3), w->mapToGlobal(QPointF(3, 3)));
    QApplication::sendEvent(w, &e);
}
void leave(QWidget* w) {
    QEvent e(QEvent::Leave);
    QApplication::sendEvent(w, &e);
}
// Sends a press and then a release at (3, 3), a full left click.
void press(QWidget* w) {
    QMouseEvent e(QEvent::MouseButtonPress, QPointF(3, 3), w->mapToGlobal(QPointF(3, 3)), Qt::LeftButton,
                  Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(w, &e);
    QMouseEvent r(QEvent::MouseButtonRelease, QPointF(3, 3), w->mapToGlobal(QPointF(3, 3)), Qt::LeftButton,
                  Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(w, &r);
}

class Tooltip : public ::testing::Test {
protected:
    // ZEDUV_REDUCE_MOTION is set to "0" so the fade animates and alpha can be checked between its
    // ends.
    void SetUp() override {
        testsupport::offscreenApp();
        VLFont::registerFonts();
        ::setenv("ZEDUV_REDUCE_MOTION", "0", 1);
        driver = std::make_unique<testsupport::AnimationDriver>();
        window = std::make_unique<QWidget>();
        auto* row = new QHBoxLayout(window.get());
        a = new VLTooltipButton("A");
        b = new VLTooltipButton("B");
        a->tooltipTitle = "Copy";
        b->tooltipTitle = "Re-transcribe";
        b->tooltipDetail = "With the current engine";
        row->addWidget(a);
        row->addWidget(b);
        window->setGeometry(200, 200, 300, 80);
        window->show();
        window->activateWindow();
        QApplication::processEvents();
    }
    // The shared controller outlives every test, so its tooltip for this window is dismissed
    // before the window and its buttons are destroyed.
    void TearDown() override {
        VLTooltipController::shared().dismiss(window.get());
        window.reset();
        driver.reset();
        ::setenv("ZEDUV_REDUCE_MOTION", "0", 1);
    }
    static VLTooltipController& tips() { return VLTooltipController::shared(); }

    std::unique_ptr<testsupport::AnimationDriver> driver;
    std::unique_ptr<QWidget> window;
    VLTooltipButton* a = nullptr;
    VLTooltipButton* b = nullptr;
};

}  // namespace

// At 399 ms nothing shows; at 400 ms the tooltip shows with alpha near 0. At 440 ms alpha lies
// between 0.2 and 1, and at 500 ms it is exactly 1. Scheduling the same owner again keeps alpha at
// 1.
TEST_F(Tooltip, ShowsAfterTheDelayFadingIn) {
    enter(a);
    driver->advance(399);
    EXPECT_FALSE(tips().isShown());
    driver->advance(1);
    ASSERT_TRUE(tips().isShown());
    EXPECT_EQ(tips().owner(), a);
    EXPECT_LT(tips().panel()->alpha(), 0.01);
    driver->advance(40);
    EXPECT_GT(tips().panel()->alpha(), 0.2);
    EXPECT_LT(tips().panel()->alpha(), 1.0);
    driver->advance(60);
    EXPECT_EQ(tips().panel()->alpha(), 1.0);
    // Above the button (edge above): the panel's bottom is 8 over the button's top.
    const QRect button(a->mapToGlobal(QPoint(0, 0)), a->size());
    // QRect::bottom() is top + height - 1, so + 1 gives the panel's lower edge, 8 above the
    // button.
    EXPECT_EQ(tips().panel()->geometry().bottom() + 1, button.top() - 8);
    EXPECT_EQ(tips().panel()->plate()->edge(), VLTooltipEdge::above);
    // The same owner again: laid out in place, no new fade.
    tips().scheduleShow(a, "Copy", {}, VLTooltipEdge::above, 0);
    driver->advance(0);
    EXPECT_EQ(tips().panel()->alpha(), 1.0);
}

// Several things each keep the tooltip from showing: an empty title, even when a detail exists; a
// leave or a press 200 ms into the delay; and processIsRunning returning true. processIsRunning is
// cleared afterwards because the controller is shared.
TEST_F(Tooltip, EmptyTitleLeaveOrClickBeforeTheDelayShowNothing) {
    a->tooltipTitle.clear();
    a->tooltipDetail = "detail only";
    enter(a);
    driver->advance(1000);
    EXPECT_FALSE(tips().isShown());
    enter(b);
    driver->advance(200);
    leave(b);
    driver->advance(1000);
    EXPECT_FALSE(tips().isShown());
    enter(b);
    driver->advance(200);
    press(b);
    driver->advance(1000);
    EXPECT_FALSE(tips().isShown());
    tips().processIsRunning = [] { return true; };
    enter(b);
    driver->advance(1000);
    EXPECT_FALSE(tips().isShown());
    tips().processIsRunning = nullptr;
}

// Entering b while a's tooltip is up hides it at once and makes b pending, and b again waits the
// full 400 ms. b has a detail, so its detail frame is non-empty.
TEST_F(Tooltip, MovingToAnotherButtonHidesAtOnceAndShowsTheNextLater) {
    enter(a);
    driver->advance(500);
    ASSERT_TRUE(tips().isShown());
    enter(b);  // a's leave may come later than b's enter
    EXPECT_FALSE(tips().isShown());
    EXPECT_EQ(tips().pendingOwner(), b);
    driver->advance(399);
    EXPECT_FALSE(tips().isShown());
    driver->advance(1);
    EXPECT_EQ(tips().owner(), b);
    EXPECT_LT(tips().panel()->alpha(), 0.01);
    EXPECT_FALSE(tips().panel()->plate()->detailFrame().isEmpty());
}

// With reduce motion set to 1, the panel appears at 400 ms at full alpha, with no fade.
TEST_F(Tooltip, ReduceMotionShowsAtFullAlpha) {
    ::setenv("ZEDUV_REDUCE_MOTION", "1", 1);
    enter(a);
    driver->advance(400);
    ASSERT_TRUE(tips().isShown());
    EXPECT_EQ(tips().panel()->alpha(), 1.0);
}

// A wheel event on the window hides the tooltip, and so does scrolling an unrelated scroll area.
// An owner deleted while still pending never gets a tooltip.
TEST_F(Tooltip, ScrollingOrADeletedOwnerEndsIt) {
    enter(a);
    driver->advance(500);
    ASSERT_TRUE(tips().isShown());
    QWheelEvent wheel(QPointF(3, 3), a->mapToGlobal(QPointF(3, 3)), QPoint(), QPoint(0, -120), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(window.get(), &wheel);
    EXPECT_FALSE(tips().isShown());

    QScrollArea area;
    auto* tall = new QWidget;
    tall->setFixedSize(100, 1000);
    area.setWidget(tall);
    area.resize(120, 100);
    area.show();
    QApplication::processEvents();
    enter(a);
    driver->advance(500);
    ASSERT_TRUE(tips().isShown());
    // The scroll area holds no tooltip button, yet changing its scroll position still hides a's
    // tooltip.
    area.verticalScrollBar()->setValue(50);
    EXPECT_FALSE(tips().isShown());

    enter(b);
    delete b;  // pending for an owner that goes away
    b = nullptr;
    driver->advance(500);
    EXPECT_FALSE(tips().isShown());
}

// The panel is built as a tooltip that takes no focus, and its window flags let input pass through
// and refuse focus.
TEST_F(Tooltip, PanelIsAClickThroughTooltipWindow) {
    VLTooltipPanel* panel = tips().panel();
    EXPECT_EQ(panel->options().kind, FloatingPanel::Kind::tooltip);
    EXPECT_FALSE(panel->options().takesFocus);
    EXPECT_TRUE(panel->windowFlags() & Qt::WindowTransparentForInput);
    EXPECT_TRUE(panel->windowFlags() & Qt::WindowDoesNotAcceptFocus);
}

// Activating another top-level window hides the tooltip.
TEST_F(Tooltip, AnotherWindowTakingFocusEndsIt) {
    enter(a);
    driver->advance(500);
    ASSERT_TRUE(tips().isShown());
    QWidget other;
    other.setGeometry(600, 400, 100, 100);
    other.show();
    other.activateWindow();
    QApplication::processEvents();
    EXPECT_FALSE(tips().isShown());
}
