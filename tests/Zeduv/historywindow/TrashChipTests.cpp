/*
 * Tests TrashChipView on its own in an offscreen application: its badge, opacity, tooltip and size
 * for a range of counts, its colours under selection and drags, its drop handling through
 * onDropEntry, its menu and click callbacks, and a PNG of four chips. entryDrag builds the mime
 * data a card drag carries, an entry id under HistoryDragTypes::entryID. The boolean passed to
 * dragEntered and drop says whether the drag comes from this process; a drop runs the callback
 * only when that flag is set and the id is accepted, and the id arrives in upper case.
 */
#include "Zeduv/History/HistoryDragTypes.h"
#include "Zeduv/History/TrashChipView.h"
#include "Zeduv/Interface/VLFont.h"
#include "support/QtApp.h"
#include "support/RenderPng.h"

#include <QAction>
#include <QDropEvent>
#include <QHBoxLayout>
#include <QMenu>
#include <QMimeData>
#include <QTest>
#include <gtest/gtest.h>

using zeduv::TrashChipView;

namespace {
class TrashChip : public ::testing::Test {
protected:
    void SetUp() override {
        // Each test gets the offscreen application and the registered fonts before it builds a
        // widget, so sizes are measured with those fonts.
        testsupport::offscreenApp();
        zeduv::VLFont::registerFonts();
    }
};

std::unique_ptr<QMimeData> entryDrag(const QByteArray& id) {
    auto mime = std::make_unique<QMimeData>();
    mime->setData(zeduv::HistoryDragTypes::entryID, id);
    return mime;
}
}  // namespace

TEST_F(TrashChip, CountsBadgeOpacityAndTooltip) {
    TrashChipView chip;
    const int emptyWidth = chip.sizeHint().width();
    struct Case {
        long long count;
        bool badge;
        const char* text;
        double opacity;
    } cases[] = {{0, false, "", 0.5}, {1, true, "1", 1.0}, {99, true, "99", 1.0}, {100, true, "99+", 1.0},
                 {1000, true, "99+", 1.0}};
    for (const auto& c : cases) {
        chip.setCount(c.count);
        EXPECT_EQ(chip.badgeVisible(), c.badge) << c.count;
        EXPECT_EQ(chip.badgeText().toStdString(), c.text) << c.count;
        EXPECT_EQ(chip.chipOpacity(), c.opacity) << c.count;
    }
    chip.setCount(0);
    const QString emptyTip = chip.toolTip();
    chip.setCount(3);
    EXPECT_NE(chip.toolTip(), emptyTip);
    EXPECT_TRUE(chip.toolTip().contains("3"));
    // The badge keeps its place while hidden: a count as narrow as the badge's minimum
    // leaves the width as it was.
    chip.setCount(0);
    EXPECT_EQ(chip.sizeHint().width(), emptyWidth);
    chip.setCount(100);
    EXPECT_GT(chip.sizeHint().width(), emptyWidth);
    // The chip's height stays 28 whatever the count.
    EXPECT_EQ(chip.sizeHint().height(), 28);
}

TEST_F(TrashChip, ChromeFollowsSelectionAndDrags) {
    TrashChipView chip;
    chip.setCount(4);
    EXPECT_EQ(chip.pillColor(), TrashChipView::surface3);
    EXPECT_EQ(chip.titleColor(), TrashChipView::textSecondary);
    EXPECT_EQ(chip.badgeFill(), TrashChipView::destructive);
    EXPECT_EQ(chip.badgeTextColor(), TrashChipView::onDestructive);

    // An upper-case id is accepted on entry just as the lower-case one below.
    auto card = entryDrag("E621E1F8-C36C-495A-93FC-0C247A3E6E5F");
    EXPECT_TRUE(chip.dragEntered(card.get(), true));
    EXPECT_EQ(chip.pillColor(), TrashChipView::destructive);
    EXPECT_EQ(chip.badgeFill(), TrashChipView::onDestructive);
    EXPECT_EQ(chip.badgeTextColor(), TrashChipView::badgeSelectedText);
    chip.dragEnded();
    EXPECT_FALSE(chip.isActive());

    // Not a card, or a card from another process: nothing changes.
    QMimeData text;
    text.setText("hello");
    EXPECT_FALSE(chip.dragEntered(&text, true));
    EXPECT_FALSE(chip.dragEntered(card.get(), false));
    EXPECT_FALSE(chip.isActive());

    // Selected (trash shown) stays active across a drag that enters and leaves.
    chip.setChipSelected(true);
    chip.dragEntered(card.get(), true);
    chip.dragEnded();
    EXPECT_TRUE(chip.isActive());
}

TEST_F(TrashChip, DropsRunTheCallbackOnlyForACardOfThisProcess) {
    TrashChipView chip;
    std::vector<std::string> dropped;
    chip.onDropEntry = [&](const std::string& id) { dropped.push_back(id); };
    // An id that does not parse neither activates the chip nor drops.
    auto bad = entryDrag("not-a-uuid");
    chip.dragEntered(bad.get(), true);
    EXPECT_FALSE(chip.drop(bad.get(), true));
    EXPECT_FALSE(chip.isActive());
    auto good = entryDrag("e621e1f8-c36c-495a-93fc-0c247a3e6e5f");
    // A well-formed id from another process is refused and runs nothing.
    EXPECT_FALSE(chip.drop(good.get(), false));
    EXPECT_TRUE(dropped.empty());
    EXPECT_TRUE(chip.drop(good.get(), true));
    // The lower-case id reaches the callback in upper case.
    EXPECT_EQ(dropped, std::vector<std::string>{"E621E1F8-C36C-495A-93FC-0C247A3E6E5F"});
}

TEST_F(TrashChip, ARealDropWithoutADragOfOursIsRefused) {
    // No drag of this process runs, so the events name no source, as another process's drag:
    // the chip refuses the entry, and the drop that follows runs nothing.
    TrashChipView chip;
    chip.resize(chip.sizeHint());
    std::vector<std::string> dropped;
    chip.onDropEntry = [&](const std::string& id) { dropped.push_back(id); };
    auto card = entryDrag("e621e1f8-c36c-495a-93fc-0c247a3e6e5f");
    QDragEnterEvent enter(QPoint(10, 10), Qt::MoveAction, card.get(), Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&chip, &enter);
    // Refusing the enter is what keeps the chip inactive for the drop that follows.
    EXPECT_FALSE(enter.isAccepted());
    EXPECT_FALSE(chip.isActive());
    QDropEvent drop(QPointF(10, 10), Qt::MoveAction, card.get(), Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&chip, &drop);
    EXPECT_FALSE(drop.isAccepted());
    EXPECT_TRUE(dropped.empty());
}

TEST_F(TrashChip, MenuItemEnabledFromOneEntryAndClicks) {
    TrashChipView chip;
    int emptied = 0, clicked = 0;
    chip.onEmptyTrash = [&] { ++emptied; };
    chip.onClick = [&] { ++clicked; };
    // The menu's single action reflects the count at the time makeMenu() is called, so it is built
    // again after the count changes.
    auto menu = chip.makeMenu();
    ASSERT_EQ(menu->actions().size(), 1);
    EXPECT_FALSE(menu->actions()[0]->isEnabled());
    chip.setCount(1);
    menu = chip.makeMenu();
    EXPECT_TRUE(menu->actions()[0]->isEnabled());
    menu->actions()[0]->trigger();
    EXPECT_EQ(emptied, 1);
    // QTest clicks at the widget's centre when no position is given.
    QTest::mouseClick(&chip, Qt::LeftButton);
    EXPECT_EQ(clicked, 1);
}

TEST_F(TrashChip, Render) {
    QWidget host;
    // A fixed dark backdrop, so the picture does not depend on the appearance behind the chips.
    host.setStyleSheet("background: #15122b;");
    host.setAutoFillBackground(true);
    auto* row = new QHBoxLayout(&host);
    for (int i = 0; i < 4; ++i) {
        auto* chip = new TrashChipView;
        // Counts 0, 3, 120 and 7, with only the last chip selected, cover the hidden badge, a
        // plain number, the "99+" cap and the selected look.
        const long long counts[] = {0, 3, 120, 7};
        chip->setCount(counts[i]);
        chip->setChipSelected(i == 3);
        row->addWidget(chip);
    }
    host.resize(480, 48);
    testsupport::renderPng(host, "historywindow", "trash-chip");
}
