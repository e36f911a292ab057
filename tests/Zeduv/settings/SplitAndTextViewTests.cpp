/*
 * Checks two widgets offscreen: a split view whose fixed-width side pane meets the detail pane
 * with no divider, and a text view that shows a hint while it holds no text. Each test builds the
 * widget, shows it, lets Qt process events, then reads its geometry and grabbed pixels.
 */
#include "Zeduv/Interface/PlaceholderTextView.h"
#include "Zeduv/Interface/VLColor.h"
#include "Zeduv/Interface/VLFont.h"
#include "Zeduv/Interface/ChromaSplitView.h"
#include "support/QtApp.h"

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QTest>

#include <gtest/gtest.h>

using namespace zeduv;

namespace {

// A pane painted in one flat colour, so a grab shows exactly where each pane starts and ends.
class Filled : public QWidget {
public:
    explicit Filled(QColor c) : color(c) {}
    QColor color;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(rect(), color);
    }
};

class SplitAndText : public ::testing::Test {
protected:
    // Every test needs the offscreen application before any widget exists, and the fonts
    // registered so text draws the same way on every run.
    void SetUp() override {
        testsupport::offscreenApp();
        VLFont::registerFonts();
    }
};

// Whether any pixel of the rectangle differs from `background`.
bool inked(const QImage& image, QRect area, QColor background) {
    // QRect's bottom() and right() are the last row and column inside it, so QRect(0, 0, 120, 16)
    // covers x 0 to 119 and y 0 to 15.
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (image.pixelColor(x, y).rgb() != background.rgb()) return true;
    return false;
}

}  // namespace

TEST_F(SplitAndText, HalvesMeetWithoutALineAndTheFixedSideKeepsItsWidth) {
    ChromaSplitView split;
    split.setVertical(true);
    EXPECT_TRUE(split.isVertical());
    EXPECT_EQ(split.dividerThickness(), 0);
    EXPECT_EQ(split.dividerColor().alpha(), 0);
    auto* side = new Filled(Qt::red);
    auto* detail = new Filled(Qt::blue);
    split.addPane(side, 204, 204);
    split.addPane(detail, 400);
    split.resize(780, 300);
    split.show();
    QApplication::processEvents();
    EXPECT_EQ(split.handleWidth(), 0);
    EXPECT_EQ(side->width(), 204);
    EXPECT_EQ(detail->geometry().left(), 204);
    // At 780 wide the detail gets 780 - 204 = 576, which is above its 400.
    EXPECT_EQ(detail->width(), 780 - 204);
    EXPECT_FALSE(split.isCollapsible(0));
    EXPECT_FALSE(split.isCollapsible(1));
    // Growing the view gives the detail everything; the detail never goes below 400.
    split.resize(900, 300);
    QApplication::processEvents();
    EXPECT_EQ(side->width(), 204);
    EXPECT_EQ(detail->width(), 900 - 204);
    // 604 is the side's 204 plus the detail's 400.
    EXPECT_GE(split.minimumSizeHint().width(), 604);
    // The seam is red then blue, nothing between.
    const QImage image = split.grab().toImage();
    // Column 203 is the side's last pixel and column 204 the detail's first, so a divider of any
    // width would show between them.
    EXPECT_EQ(image.pixelColor(203, 150).rgb(), QColor(Qt::red).rgb());
    EXPECT_EQ(image.pixelColor(204, 150).rgb(), QColor(Qt::blue).rgb());
}

TEST_F(SplitAndText, PlaceholderShowsWhileEmptyAtTheTextOrigin) {
    PlaceholderTextView view;
    EXPECT_TRUE(view.placeholderText().isEmpty());
    EXPECT_FALSE(view.showsPlaceholder());
    view.setPlaceholderText("Describe the problem");
    view.setTextContainerInset({6, 8});
    view.setFont(VLFont::system(13));
    view.resize(400, 120);
    view.show();
    QApplication::processEvents();
    EXPECT_TRUE(view.showsPlaceholder());
    // The text (and the hint) start 6 + 5 from the left and 8 from the top.
    EXPECT_EQ(view.viewport()->geometry().topLeft(), QPoint(11, 8));
    // The viewport's Base colour is the background, so any pixel that differs from it counts as
    // drawn text.
    const QColor background = view.viewport()->palette().color(QPalette::Base);
    QImage shot = view.viewport()->grab().toImage();
    // The hint is drawn from the viewport's top-left, so it must put ink somewhere in the first
    // 120 by 16 pixels.
    EXPECT_TRUE(inked(shot, QRect(0, 0, 120, 16), background));

    // Sent with no modifier, the key types a lowercase "a".
    QTest::keyClick(view.viewport(), Qt::Key_A);
    QApplication::processEvents();
    EXPECT_EQ(view.toPlainText(), "a");
    EXPECT_FALSE(view.showsPlaceholder());
    // Only the one typed letter is drawn now: the hint's later words are gone.
    shot = view.viewport()->grab().toImage();
    // From x 30 onwards, past the single letter, the band must be plain background.
    EXPECT_FALSE(inked(shot, QRect(30, 0, 120, 16), background));

    // Clearing the text brings the hint back without any key press.
    view.clear();
    EXPECT_TRUE(view.showsPlaceholder());
    // Pasted rich text arrives plain.
    EXPECT_FALSE(view.acceptRichText());
}
