/*
 * Tests VLTooltipGeometry's layout functions against a fixed 1440 by 875 frame in a y-up space,
 * together with text measuring and a rendered sheet of plates. place takes an anchor rectangle, a
 * preferred edge, the title and detail sizes and the visible frame. It returns a Layout with the
 * chosen edge, the panel and plate rectangles and the arrow's centre; the numbers below trace its
 * padding, arrow, 8-pixel margin and width cap. Only measuring and rendering need fonts, so only
 * those tests use the fixture with an offscreen application.
 */
#include "Zeduv/Interface/VLFont.h"
#include "Zeduv/Interface/VLTooltipGeometry.h"
#include "Zeduv/Interface/VLTooltipPlateView.h"
#include "support/QtApp.h"
#include "support/RenderPng.h"
#include "Backdrop.h"

#include <QHBoxLayout>

#include <gtest/gtest.h>

using namespace zeduv;
namespace G = VLTooltipGeometry;

namespace {

// With y pointing up, bottom() is 875 and is the screen's top edge.
const QRectF visible(0, 0, 1440, 875);  // y up
// The size of one measured title line: 80 wide and 17 tall.
const QSizeF oneLine(80, 17);

class Tooltips : public ::testing::Test {
protected:
    void SetUp() override {
        testsupport::offscreenApp();
        VLFont::registerFonts();
    }
};

}  // namespace

// An anchor at y 850 that is 25 tall reaches the top at 875, leaving no room above, so the tooltip
// flips below. An anchor at y 0 leaves no room below, so it flips above. The panel height of 40 is
// the 17 of text, 18 added by the plate and 5 for the arrow.
TEST(TooltipPlace, SideFollowsTheEdgeAndFlipsWhenItDoesNotFit) {
    struct Case {
        const char* what;
        QRectF anchor;
        VLTooltipEdge edge;
        VLTooltipEdge side;
    } cases[] = {
        {"above in the middle", {700, 400, 30, 30}, VLTooltipEdge::above, VLTooltipEdge::above},
        {"above at the top", {700, 850, 30, 25}, VLTooltipEdge::above, VLTooltipEdge::below},
        {"below at the bottom", {700, 0, 30, 20}, VLTooltipEdge::below, VLTooltipEdge::above},
        {"below in the middle", {700, 400, 30, 30}, VLTooltipEdge::below, VLTooltipEdge::below},
    };
    for (const Case& c : cases) {
        G::Layout l = G::place(c.anchor, c.edge, oneLine, {}, visible);
        EXPECT_EQ(l.edge, c.side) << c.what;
        // Arrow on top (y up: plate at the bottom) when below, under the plate when above.
        EXPECT_EQ(l.plate.top(), c.side == VLTooltipEdge::above ? 5 : 0) << c.what;
        EXPECT_EQ(l.panel.height(), 17 + 18 + 5) << c.what;
    }
    // Neither side fits: stays on its side, clamped into the frame.
    G::Layout tall = G::place({700, 400, 30, 30}, VLTooltipEdge::above, QSizeF(80, 600), {}, visible);
    EXPECT_EQ(tall.edge, VLTooltipEdge::above);
    EXPECT_LE(tall.panel.bottom(), visible.bottom() - 8);
}

// Beside the anchor at x 0 the panel clamps to left 8. The anchor's centre would put the arrow at
// 10 - 8 = 2, but the arrow keeps 17 from the panel's corner. The anchor at the right edge mirrors
// this: the panel ends at 1432.
TEST(TooltipPlace, EdgesClampThePanelAndKeepTheArrowOffTheCorners) {
    G::Layout left = G::place({0, 400, 20, 20}, VLTooltipEdge::above, oneLine, {}, visible);
    EXPECT_EQ(left.panel.left(), 8);
    EXPECT_EQ(left.arrowCenterX, 17);
    G::Layout right = G::place({1430, 400, 10, 20}, VLTooltipEdge::above, oneLine, {}, visible);
    EXPECT_EQ(right.panel.right(), 1440 - 8);
    EXPECT_EQ(right.arrowCenterX, right.panel.width() - 17);
    // A panel wider than the frame is centred; a tiny plate puts the arrow in its middle.
    G::Layout wide = G::place({10, 400, 20, 20}, VLTooltipEdge::above, oneLine, {}, QRectF(0, 0, 100, 875));
    EXPECT_EQ(wide.panel.center().x(), 50);
    // A 4-wide plate gives a panel too narrow to keep 17 from both sides, so the arrow sits at
    // half the panel's width.
    G::Layout tiny = G::place({700, 400, 20, 20}, VLTooltipEdge::above, QSizeF(4, 10), {}, visible);
    EXPECT_EQ(tiny.arrowCenterX, tiny.panel.width() / 2);
}

// A 400-wide title is capped at a panel width of 220, which is 24 of padding plus 196, the width
// the measure tests wrap at. With a detail, the wider text sets the width, 120 + 24 = 144. The
// plate height is the title, the detail, a 2 gap and 18.
TEST(TooltipPlace, WidthIsCappedAndDetailAddsItsLine) {
    G::Layout capped = G::place({700, 400, 20, 20}, VLTooltipEdge::above, QSizeF(400, 17), {}, visible);
    EXPECT_EQ(capped.panel.width(), 220);
    G::Layout detail = G::place({700, 400, 20, 20}, VLTooltipEdge::above, oneLine, QSizeF(120, 28), visible);
    EXPECT_EQ(detail.panel.width(), 144);
    EXPECT_EQ(detail.plate.height(), 17 + 28 + 2 + 18);
}

// A rectangle in one screen gives that screen's index, and a rectangle inside no screen gives
// nullopt.
TEST(TooltipGeometry, ScreenIndexAndMeasure) {
    std::vector<QRectF> screens{{0, 0, 1440, 900}, {1440, 0, 1920, 1080}};
    EXPECT_EQ(G::screenIndex({1500, 10, 40, 40}, screens), 1);
    EXPECT_EQ(G::screenIndex({1420, 10, 10, 10}, screens), 0);
    EXPECT_EQ(G::screenIndex({-500, 10, 10, 10}, screens), std::nullopt);
}

// An empty string measures 0 by 0. Long titles wrap at 196 to at least two lines, and an explicit
// newline gives two lines to within 1 pixel.
TEST_F(Tooltips, MeasureWrapsAtTheWidth) {
    EXPECT_EQ(G::measure("", VLTooltipPlateView::titleFont(), 196), QSizeF(0, 0));
    const QString longTitle = QString("Copy the original transcript ").repeated(4);
    const QSizeF s = G::measure(longTitle, VLTooltipPlateView::titleFont(), 196);
    EXPECT_LE(s.width(), 196);
    EXPECT_GT(s.height(), 2 * G::measure("Copy", VLTooltipPlateView::titleFont(), 196).height() - 1);

    // Words longer than the line (style names, model ids, URLs) wrap inside themselves, and
    // each line is measured as it is drawn.
    const double line = G::measure("Copy", VLTooltipPlateView::titleFont(), 196).height();
    for (const QString& word : {QString(300, QLatin1Char('W')), QStringLiteral("https://example.org/models/") + QString(60, QLatin1Char('x')),
                                QStringLiteral("openai/gpt-oss-120b-with-a-very-long-variant-name-that-goes-on")}) {
        const QSizeF w = G::measure(word, VLTooltipPlateView::titleFont(), 196);
        EXPECT_LE(w.width(), 196) << word.toStdString();
        EXPECT_GE(w.height(), 2 * line - 1) << word.toStdString();
    }
    EXPECT_NEAR(G::measure("one\ntwo", VLTooltipPlateView::titleFont(), 196).height(), 2 * line, 1);
}

// The arrow is 5 high. For below, the plate spans 0 to 40 and the arrow reaches 45. For above, the
// plate is moved up 5 and the tip is at 0. (30, 2) lies in the arrow drawn at x 30, while (60, 2)
// lies beside it. (0.5, 5.5) falls outside the plate's rounded corner.
TEST(TooltipGeometry, OutlineCarriesTheArrowOnTheChosenSide) {
    const QRectF plate(0, 0, 120, 40);
    const QPainterPath below = G::outline(plate, VLTooltipEdge::below, 30);
    EXPECT_DOUBLE_EQ(below.boundingRect().bottom(), 45);  // tip above the plate (y up)
    EXPECT_DOUBLE_EQ(below.boundingRect().top(), 0);
    const QPainterPath above = G::outline(plate.translated(0, 5), VLTooltipEdge::above, 30);
    EXPECT_DOUBLE_EQ(above.boundingRect().top(), 0);
    EXPECT_TRUE(above.contains(QPointF(30, 2)));
    EXPECT_FALSE(above.contains(QPointF(60, 2)));
    EXPECT_FALSE(above.contains(QPointF(0.5, 5.5)));  // rounded corner
}

// Lays out four plates side by side on a backdrop and renders them to PNG. Each plate is placed
// with its measured title and detail sizes. The cases cover an arrow above and below, a wrapped
// title beside an anchor at x 8, and long unbroken words in both the title and the detail.
TEST_F(Tooltips, RenderPlates) {
    surfacestest::Backdrop sheet;
    auto* row = new QHBoxLayout(&sheet);
    row->setContentsMargins(20, 20, 20, 20);
    row->setSpacing(24);
    struct Spec {
        QString title, detail;
        VLTooltipEdge edge;
        QRectF anchor;
    } specs[] = {
        {"Copy", "", VLTooltipEdge::above, {700, 400, 30, 30}},
        {"Re-transcribe", "Runs the recording through the current engine again", VLTooltipEdge::below, {700, 400, 30, 30}},
        {"A rather long title that wraps onto a second line", "", VLTooltipEdge::above, {8, 400, 20, 20}},
        {"Style: " + QString(60, QLatin1Char('M')), "https://console.example.org/keys/" + QString(40, QLatin1Char('k')),
         VLTooltipEdge::below, {700, 400, 30, 30}},
    };
    for (const Spec& s : specs) {
        const QSizeF title = G::measure(s.title, VLTooltipPlateView::titleFont(), G::maxTextWidth);
        const QSizeF detail = G::measure(s.detail, VLTooltipPlateView::detailFont(), G::maxTextWidth);
        auto* plate = new VLTooltipPlateView;
        plate->apply(s.title, s.detail, G::place(s.anchor, s.edge, title, detail, visible));
        row->addWidget(plate, 0, Qt::AlignTop);
    }
    sheet.setFixedSize(row->sizeHint());
    auto shots = testsupport::renderPng(sheet, "surfaces", "tooltip");
    EXPECT_FALSE(shots.dark.isNull());
}
