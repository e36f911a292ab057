// The capsule's own tooltips: the delay, the plate's size and place, the fade, and drawing
// inside a capsule that is in no window.
#include "CapsuleFixture.h"

#include "Zeduv/Overlay/CapsuleTooltipWindow.h"
#include "Zeduv/Overlay/CapsuleView.h"
#include "Zeduv/Overlay/QuickAccessFanWindow.h"
#include "Zeduv/Overlay/QuickAccessIconWindow.h"

#include <QFontMetricsF>

#include <cmath>

using namespace zeduv;
using namespace capsuletest;
using Action = QuickAccessFanWindow::Action;

namespace {

class TooltipTest : public CapsuleTest {
protected:
    // The orb is attached before any test opens the fan, and both are owned by the fixture.
    TooltipTest() { fan.iconWindow = &orb; }
    // Opens the fan on the main screen at the given point and lets 500 ms of opening run before
    // returning the capsule it made.
    CapsuleView& openAt(kit::ScreenPoint c) {
        fan.open(c, mainScreen);
        driver.advance(500);
        return *fan.capsule();
    }
    QuickAccessIconWindow orb{defaults.get()};
    QuickAccessFanWindow fan{&languages};
};

TEST_F(TooltipTest, APassShorterThanTheDelayShowsNothing) {
    CapsuleView& capsule = openAt({500, 300});
    CapsuleIconButton* b = capsule.buttons()[1];
    enter(b);
    // 149 ms is one short of the delay, so leaving then shows nothing, even after 300 ms more. A
    // full 150 ms shows the plate, and 120 ms more bring its alpha to 1.
    driver.advance(149);
    leave(b);
    driver.advance(300);
    EXPECT_FALSE(capsule.tooltipVisible());
    EXPECT_FALSE(capsule.tooltipWindow()->isVisible());

    enter(b);
    driver.advance(150);
    EXPECT_TRUE(capsule.tooltipVisible());
    EXPECT_TRUE(capsule.tooltipWindow()->isVisible());
    driver.advance(120);
    EXPECT_DOUBLE_EQ(capsule.tooltipAlpha(), 1);
    // Another button hovered while the plate shows moves it there at once.
    enter(capsule.buttons()[2]);
    leave(b);
    EXPECT_TRUE(capsule.tooltipVisible());
    EXPECT_EQ(capsule.tooltipPlate().title.toStdString(), capsule.buttons()[2]->tooltip());
}

TEST_F(TooltipTest, ThePlateFitsItsTextsAndSitsCentredAboveTheButton) {
    CapsuleView& capsule = openAt({500, 300});
    CapsuleIconButton* settings = fan.button(Action::settings);
    capsule.presentTooltip(settings);
    const QFontMetricsF title(CapsuleTooltipWindow::titleFont());
    // Width is the title's advance rounded up plus 20, and height is the line height rounded up
    // plus 6. For example, an advance of 51.3 gives 52 + 20 = 72.
    const double w = std::ceil(title.horizontalAdvance(QString::fromStdString(settings->tooltip()))) + 20;
    const double h = std::ceil(title.height()) + 6;
    const QRectF plate = capsule.tooltipPlate().frame;
    EXPECT_DOUBLE_EQ(plate.width(), w);
    EXPECT_DOUBLE_EQ(plate.height(), h);
    EXPECT_DOUBLE_EQ(plate.center().x(), settings->geometry().x() + 15);
    EXPECT_DOUBLE_EQ(plate.bottom(), -8);  // 8 above the capsule
    EXPECT_FALSE(capsule.tooltipPlate().tailUp);
    // Its panel holds the plate with 16 around it, at the plate's place on screen.
    const QRect panel = capsule.tooltipWindow()->geometry();
    // The panel adds 16 on each side, 32 in all. Its top-left plus (16, 16) lands on the plate's
    // top-left in global coordinates.
    EXPECT_EQ(panel.size(), QSize(int(w) + 32, int(h) + 32));
    EXPECT_EQ(panel.topLeft() + QPoint(16, 16), capsule.mapToGlobal(plate.topLeft().toPoint()));

    // A second line goes under the title, 1 apart, both 10 from the left.
    CapsuleIconButton* add = fan.button(Action::addWord);
    // The add-word button has a detail line, so the plate is 7 taller than its two lines: the 6 of
    // padding plus the 1 between the lines.
    capsule.positionTooltip(add);
    const auto& withDetail = capsule.tooltipPlate();
    EXPECT_DOUBLE_EQ(withDetail.titleFrame.x(), 10);
    EXPECT_DOUBLE_EQ(withDetail.detailFrame.x(), 10);
    EXPECT_DOUBLE_EQ(withDetail.detailFrame.top(), withDetail.titleFrame.bottom() + 1);
    EXPECT_DOUBLE_EQ(withDetail.frame.height(), withDetail.titleFrame.height() + withDetail.detailFrame.height() + 7);
}

TEST_F(TooltipTest, UnderTheTopEdgeThePlateGoesBelowWithItsTailPointingUp) {
    CapsuleView& capsule = openAt({500, 845});  // the capsule's top at 869 of 875
    // So near the visible frame's top, the plate flips below the capsule. Both the capsule's plate
    // and the panel's copy report the tail pointing up.
    capsule.presentTooltip(fan.button(Action::style));
    EXPECT_DOUBLE_EQ(capsule.tooltipPlate().frame.top(), 56);  // 8 below the capsule
    EXPECT_TRUE(capsule.tooltipPlate().tailUp);
    EXPECT_TRUE(capsule.tooltipWindow()->plate().tailUp);
}

TEST_F(TooltipTest, ShowingAgainDuringTheFadeOutKeepsThePanel) {
    CapsuleView& capsule = openAt({500, 300});
    CapsuleIconButton* b = capsule.buttons()[0];
    capsule.presentTooltip(b);
    driver.advance(200);
    // 50 ms into the fade-out the alpha is still above 0. Presenting again then keeps the panel
    // visible and brings the alpha back to 1. A full 150 ms hide removes the panel.
    capsule.hideTooltip();
    driver.advance(50);
    EXPECT_GT(capsule.tooltipAlpha(), 0);
    capsule.presentTooltip(b);
    driver.advance(300);
    EXPECT_TRUE(capsule.tooltipWindow()->isVisible());
    EXPECT_DOUBLE_EQ(capsule.tooltipAlpha(), 1);

    capsule.hideTooltip();
    driver.advance(150);
    EXPECT_FALSE(capsule.tooltipWindow()->isVisible());
}

TEST_F(TooltipTest, ACapsuleInNoWindowDrawsItsTooltipItself) {
    std::vector<CapsuleView::Item> items;
    items.push_back({Action::settings, VLIcon::Name::capsuleSettings, "Settings", [] {}, std::nullopt, "Detail", nullptr});
    // This capsule belongs to no fan, so its tooltip panel is never shown. The plate is still laid
    // out, and its alpha reaches 1, as when it is drawn in the view.
    CapsuleView capsule(std::move(items));
    capsule.presentTooltip(capsule.buttons()[0]);
    driver.advance(200);
    EXPECT_FALSE(capsule.tooltipWindow()->isVisible());
    const QRectF plate = capsule.tooltipPlate().frame;
    EXPECT_DOUBLE_EQ(plate.bottom(), -8);
    // The single button's left edge is at 58, so the plate's centre is at 73.
    EXPECT_DOUBLE_EQ(plate.center().x(), 58 + 15);
    EXPECT_DOUBLE_EQ(capsule.tooltipAlpha(), 1);
    // The still picture has room for the plate above the capsule.
    const QImage still = capsule.stillImage();
    // The still picture, at half its pixel height, must be taller than 48 plus the plate's height
    // plus the 8 gap, so the plate is not clipped.
    EXPECT_GT(still.height() / 2, 48 + int(plate.height()) + 8);
}

}  // namespace
