// The kit's scroller: slim, without arrows, hidden until the view scrolls, gone again after a
// pause; and the scrolling views of the kit carry it.
#include "Zeduv/Interface/ChromaPaneViewController.h"
#include "Zeduv/Interface/ChromaSurfaceView.h"
#include "Zeduv/Interface/PlaceholderTextView.h"
#include "Zeduv/Interface/VLScrollView.h"
#include "Zeduv/Interface/VLScroller.h"
#include "support/AnimationDriver.h"
#include "support/QtApp.h"

#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using zeduv::VLScroller;

namespace {

// Forty rows overflow the 400 px view, so the vertical bar gets a positive maximum.
struct TallPane : zeduv::ChromaPaneViewController {
    void buildContent() override {
        for (int i = 0; i < 40; ++i) addRow(new QLabel(QStringLiteral("Row %1").arg(i)));
    }
};

TEST(VLScroller, ShowsWhileScrollingAndHidesAfterAPause) {
    testsupport::offscreenApp();
    testsupport::AnimationDriver driver;
    TallPane pane;
    QWidget* view = pane.view();
    view->resize(600, 400);
    view->show();
    QCoreApplication::processEvents();
    auto* bar = qobject_cast<VLScroller*>(pane.paneScrollView()->verticalScrollBar());
    ASSERT_NE(bar, nullptr);
    ASSERT_GT(bar->maximum(), 0);
    // The bar may be no wider than the kit's thickness constant.
    EXPECT_LE(bar->width(), VLScroller::thickness);
    EXPECT_DOUBLE_EQ(bar->thumbOpacity(), 0.0);  // idle: nothing shows

    // Any change of value counts as scrolling and brings the thumb to full opacity at once.
    bar->setValue(120);
    EXPECT_DOUBLE_EQ(bar->thumbOpacity(), 1.0);
    // Just before the idle delay ends, the thumb is still fully shown.
    driver.advance(VLScroller::idleMs - 100);
    EXPECT_DOUBLE_EQ(bar->thumbOpacity(), 1.0);
    // After the idle delay the thumb fades over fadeMs; the extra 50 ms leaves room for the last
    // frame.
    driver.advance(100 + VLScroller::fadeMs + 50);
    EXPECT_DOUBLE_EQ(bar->thumbOpacity(), 0.0);

    // No track is painted: an idle scroller leaves the pane's own surface untouched.
    QImage image(bar->size(), QImage::Format_ARGB32_Premultiplied);
    // Starting from transparent means any painted pixel shows up as non-zero alpha.
    image.fill(Qt::transparent);
    bar->render(&image, {}, {}, QWidget::DrawChildren);
    // Every seventh row is sampled, across its full width.
    for (int y = 0; y < image.height(); y += 7)
        for (int x = 0; x < image.width(); ++x) ASSERT_EQ(qAlpha(image.pixel(x, y)), 0) << x << "," << y;
}

TEST(VLScroller, EveryScrollingViewOfTheKitUsesIt) {
    testsupport::offscreenApp();
    zeduv::PlaceholderTextView text;
    zeduv::VLScrollView nested;
    QScrollArea plain;
    // install fits the kit's bars onto a plain QScrollArea. The loop checks both bars of it and of
    // the two kit views.
    VLScroller::install(&plain);
    for (QAbstractScrollArea* area : std::initializer_list<QAbstractScrollArea*>{&text, &nested, &plain}) {
        EXPECT_NE(qobject_cast<VLScroller*>(area->verticalScrollBar()), nullptr);
        EXPECT_NE(qobject_cast<VLScroller*>(area->horizontalScrollBar()), nullptr);
    }
}

}  // namespace
