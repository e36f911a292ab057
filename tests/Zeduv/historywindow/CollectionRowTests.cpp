/*
 * Exercises HistoryCollectionRow, a horizontal row of fixed-size cards built lazily through
 * callbacks. The fixture supplies the count, size, factory and selection hooks, and each test
 * calls reloadData before asking for geometry, hit tests, selection, animated centring or moves.
 * Animated cases run under AnimationDriver, whose advance() steps the animations by the given
 * milliseconds. Two tests check that presses act once and that a widget replaced from inside its
 * own click handler lives until deferred deletion.
 */
#include "Zeduv/History/HistoryCollectionRow.h"
#include "Zeduv/Interface/VLScroller.h"
#include "support/AnimationDriver.h"
#include "support/QtApp.h"

#include <QApplication>
#include <QLabel>
#include <QPointer>
#include <QScrollBar>
#include <QTest>
#include <gtest/gtest.h>

using zeduv::HistoryCollectionRow;

namespace {
class CollectionRow : public ::testing::Test {
protected:
    void SetUp() override {
        testsupport::offscreenApp();
        row = std::make_unique<HistoryCollectionRow>();
        // The count is read through the lambda each time, so a test may change n before
        // reloadData; MoveSlides sets it to 4.
        row->itemCount = [this] { return n; };
        row->itemSize = [](int) { return QSize(270, 186); };
        // made counts factory calls so tests can tell how many cards were built. The index
        // property records which index a widget was built for.
        row->makeItem = [this](int i) {
            ++made;
            auto* label = new QLabel(QString::number(i));
            label->setProperty("index", i);
            return label;
        };
        // The row reports selection only through this hook; tests read the "selected" property
        // back.
        row->applySelection = [](QWidget* w, bool on) { w->setProperty("selected", on); };
        // At 1000 px wide about three and a half 282-px card steps are in view. At 212 px tall
        // there is room under the card bottom at 198.
        row->resize(1000, 212);
        row->show();
    }
    int n = 100;
    int made = 0;
    std::unique_ptr<HistoryCollectionRow> row;
};
}  // namespace

TEST_F(CollectionRow, GeometryHitsAndOnlyVisibleItemsBuilt) {
    row->reloadData();
    // Items start after a 32-px left inset and a 12-px top inset and step by 270 + 12 = 282 px, so
    // item 2 starts at x = 596.
    EXPECT_EQ(row->itemRect(0), QRect(32, 12, 270, 186));
    EXPECT_EQ(row->itemRect(2), QRect(32 + 2 * 282, 12, 270, 186));
    // The total is 32 + 27000 + 1188 + 32 = 28252: left inset, 100 cards, 99 gaps, right inset.
    EXPECT_EQ(row->contentWidth(), 32 + 100 * 270 + 99 * 12 + 32);
    EXPECT_EQ(row->indexAt({40, 50}), 0);
    EXPECT_EQ(row->indexAt({305, 50}), std::nullopt);  // the gap between cards 0 and 1
    EXPECT_EQ(row->indexAt({40, 5}), std::nullopt);    // the top inset
    // gapIndexAt gives an insertion position. It is 0 near card 0's left edge, 1 at x = 200, past
    // the middle of card 0 (which spans x 32–301), and the count, 100, beyond the end.
    EXPECT_EQ(row->gapIndexAt({40, 50}), 0);
    EXPECT_EQ(row->gapIndexAt({200, 50}), 1);
    EXPECT_EQ(row->gapIndexAt({99999, 50}), 100);
    // Only cards near the 1000-px viewport are built, so far fewer than 100 are made and item 50
    // has no widget yet.
    EXPECT_LT(made, 20);
    EXPECT_NE(row->itemWidget(0), nullptr);
    EXPECT_EQ(row->itemWidget(50), nullptr);
}

TEST_F(CollectionRow, ScrollsWithTheKitScrollerAloneAndKeepsTheCardsWhole) {
    row->reloadData();
    QApplication::processEvents();
    // The row's horizontal bar must be the kit's VLScroller, and it must be the only visible
    // QScrollBar among the row's children.
    auto* bar = qobject_cast<zeduv::VLScroller*>(row->horizontalScrollBar());
    ASSERT_NE(bar, nullptr) << "no stock scroll bar under the cards";
    EXPECT_TRUE(bar->isVisible());
    int shown = 0;
    for (auto* b : row->findChildren<QScrollBar*>())
        if (b->isVisible()) ++shown;
    EXPECT_EQ(shown, 1) << "one scroller, not two";
    // Card 0 ends at y = 197, so the viewport must be at least 198 px tall.
    EXPECT_GE(row->viewport()->height(), row->itemRect(0).bottom() + 1) << "the scroller never cuts a card";
}

TEST_F(CollectionRow, SingleSelectionAndCentringOverAQuarterSecond) {
    testsupport::AnimationDriver driver;
    row->reloadData();
    // Selecting 1 after 0 must clear 0, because only one item is selected at a time.
    row->setSelectedIndex(0);
    row->setSelectedIndex(1);
    EXPECT_FALSE(row->itemWidget(0)->property("selected").toBool());
    EXPECT_TRUE(row->itemWidget(1)->property("selected").toBool());
    row->scrollToCentre(40, true);
    // This is the scroll offset that puts card 40's centre in the middle of the viewport.
    const int target = row->itemRect(40).center().x() - row->viewport()->width() / 2;
    // After 100 ms the animation is partway. After a further 200 ms, past its quarter second, it
    // has landed exactly on the target.
    driver.advance(100);
    EXPECT_GT(row->scrollOffset(), 0);
    EXPECT_LT(row->scrollOffset(), target);
    driver.advance(200);
    EXPECT_EQ(row->scrollOffset(), target);
    // Card 40 was far outside the first view, so the scroll must have built it, and built it for
    // index 40.
    ASSERT_NE(row->itemWidget(40), nullptr);
    EXPECT_EQ(row->itemWidget(40)->property("index").toInt(), 40);
    // The first card cannot be centred further than the content's start.
    row->scrollToCentre(0, false);
    EXPECT_EQ(row->scrollOffset(), 0);
    // Clicking an item selects it.
    QTest::mouseClick(row->itemWidget(2), Qt::LeftButton);
    EXPECT_EQ(row->selectedIndex(), 2);
}

TEST_F(CollectionRow, ReloadFromAnItemsHandlerDropsOldItemsLater) {
    row->reloadData();
    // QPointer nulls itself when the widget is destroyed, which is how the test sees the deferred
    // deletion.
    QPointer<QWidget> first = row->itemWidget(0);
    row->onClick = [this](int) { row->reloadData(); };
    QTest::mouseClick(first, Qt::LeftButton);
    EXPECT_TRUE(first);  // still alive inside its own handler's return path
    EXPECT_FALSE(first->isVisible());
    // Flushing deferred deletes destroys the old widget, while the reload has already built a
    // fresh item 0.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(first);
    EXPECT_NE(row->itemWidget(0), nullptr);
}

TEST_F(CollectionRow, MoveSlidesItemsToTheirNewPlaces) {
    testsupport::AnimationDriver driver;
    n = 4;
    row->itemSize = [](int) { return QSize(60, 26); };
    // 60-px cards with 6-px spacing keep all four items in view.
    row->spacing = 6;
    row->reloadData();
    QWidget* a = row->itemWidget(0);
    bool done = false;
    row->moveItem(0, 2, [&] { done = true; });
    // The index maps to the moved widget at once; only its geometry animates.
    EXPECT_EQ(row->itemWidget(2), a);
    // 300 ms covers the slide. By then done has fired and the widget sits at its new rect.
    driver.advance(300);
    EXPECT_TRUE(done);
    EXPECT_EQ(a->geometry(), row->itemRect(2));
}

TEST_F(CollectionRow, APressThatTravelsUpFromAChildActsOnce) {
    // Each item has a child label over part of it, so presses arrive on the child first.
    row->makeItem = [](int) {
        auto* item = new QWidget;
        auto* child = new QLabel("child", item);
        child->setObjectName("child");
        child->setGeometry(10, 10, 100, 40);
        return item;
    };
    row->reloadData();
    int clicks = 0, doubles = 0;
    row->onClick = [&](int) { ++clicks; };
    row->onDoubleClick = [&](QPoint) { ++doubles; };
    auto* child = row->itemWidget(1)->findChild<QWidget*>("child");
    ASSERT_NE(child, nullptr);
    // The press starts on the child, and the row must act on it once, not once per widget it
    // passes through.
    QTest::mouseClick(child, Qt::LeftButton);
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(row->selectedIndex(), 1);
    QTest::mouseDClick(child, Qt::LeftButton);
    EXPECT_EQ(doubles, 1);
}
