// Drops on the trash chip and the folder bar as real drag events on a real X display: while a
// drag of this process runs, the events name its source and the drop is taken; outside one
// (another process's drag) they name none and nothing runs. Skipped without a display.
#include "Zeduv/History/HistoryCollectionRow.h"
#include "Zeduv/History/HistoryDragTypes.h"
#include "Zeduv/History/TrashChipView.h"
#include "Zeduv/Interface/VLFont.h"

#include <QCoreApplication>
#include <QDrag>
#include <QDropEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QTimer>

#include <gtest/gtest.h>

namespace {
// Escape, which ends a drag (X11's headers take the event type's name for a macro).
void pressEscape(QObject* to) {
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QCoreApplication::sendEvent(to, &escape);
}
}  // namespace

// Xlib's macros clash with Qt's and GoogleTest's headers: X11 comes after them.
#include "support/DesktopTest.h"

#include <memory>
#include <optional>
#include <utility>

namespace {

class DragSourceDesktop : public testsupport::DesktopTest {
protected:
    void SetUp() override {
        if (!startDesktop({})) GTEST_SKIP() << skipReason;
        zeduv::VLFont::registerFonts();
        card.setData(zeduv::HistoryDragTypes::entryID, "e621e1f8-c36c-495a-93fc-0c247a3e6e5f");
        chip = std::make_unique<zeduv::TrashChipView>();
        chip->onDropEntry = [this](const std::string& id) { dropped.push_back(id); };
        row = std::make_unique<zeduv::HistoryCollectionRow>();
        row->itemCount = [] { return 2; };
        row->itemSize = [](int) { return QSize(80, 28); };
        row->makeItem = [](int) { return new QWidget; };
        row->onDrop = [this](const QMimeData*, QPoint, bool fromThisProcess) {
            rowDrops.push_back(fromThisProcess);
            return fromThisProcess;
        };
        row->setAcceptDrops(true);  // as the strip does for its folder bar
        row->resize(400, 52);
        row->reloadData();
    }
    void TearDown() override {
        chip.reset();
        row.reset();
        DesktopTest::TearDown();
    }

    // The card dragged in and dropped, on the chip and then on the row; whether each drop was
    // taken. (A drop reaches only the widget that took the drag's entry.)
    std::pair<bool, bool> dropCard() { return {dropCardOn(chip.get()), dropCardOn(row->viewport())}; }
    bool dropCardOn(QWidget* target) {
        QDragEnterEvent enter(QPoint(20, 20), Qt::MoveAction, &card, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(target, &enter);
        QDropEvent drop(QPointF(20, 20), Qt::MoveAction, &card, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(target, &drop);
        return drop.isAccepted();
    }

    QMimeData card;
    std::unique_ptr<zeduv::TrashChipView> chip;
    std::unique_ptr<zeduv::HistoryCollectionRow> row;
    std::vector<std::string> dropped;
    std::vector<bool> rowDrops;
};

TEST_F(DragSourceDesktop, OnlyADropDuringADragOfThisProcessIsTaken) {
    EXPECT_EQ(dropCard(), std::make_pair(false, false));
    EXPECT_TRUE(dropped.empty());
    EXPECT_EQ(rowDrops, std::vector<bool>{false});

    // The same events while a drag started by the chip runs; Escape ends the drag.
    std::optional<std::pair<bool, bool>> during;
    auto* drag = new QDrag(chip.get());  // the drag machinery deletes it
    drag->setMimeData(new QMimeData);
    QTimer::singleShot(0, chip.get(), [&] {
        during = dropCard();
        pressEscape(chip.get());
    });
    drag->exec(Qt::MoveAction);
    ASSERT_TRUE(during) << "the drag ended before the drop came";
    EXPECT_EQ(*during, std::make_pair(true, true));
    EXPECT_EQ(dropped, std::vector<std::string>{"E621E1F8-C36C-495A-93FC-0C247A3E6E5F"});
    EXPECT_EQ(rowDrops, (std::vector<bool>{false, true}));
}

}  // namespace
