/*
 * Tests of the strip's folder bar, driven through controller methods rather than real input,
 * except for one sequence of Qt drag events. They cover naming a new folder through the field
 * alert, the choices offered when a folder is deleted, choosing a folder to filter the cards, and
 * live chip reordering with its rollback or commit. They also cover card drops on chips and folder
 * names that must show as plain text. Alert responses follow the fixture's buttons: 1000 is the
 * first, 1001 the second, 1002 the third.
 */
#include "StripFixture.h"

#include "Zeduv/Foundation/L.h"
#include "Zeduv/History/HistoryCollectionRow.h"
#include "Zeduv/History/HistoryDragTypes.h"
#include "Zeduv/History/AlertPresenter.h"
#include "Zeduv/History/HistoryEmptyStateView.h"
#include "support/HostileText.h"

#include <QDropEvent>
#include <QLabel>
#include <QMessageBox>
#include <QMimeData>

using namespace striptest;

namespace {
// Folder names in order, so a whole ordering can be compared in one assertion.
std::vector<std::string> names(const std::vector<kit::Folder>& folders) {
    std::vector<std::string> out;
    for (const auto& f : folders) out.push_back(f.name);
    return out;
}
}  // namespace

TEST_F(StripTest, NewFoldersTakeThePaletteAndTheNameLimit) {
    make();
    // A new store starts with a single folder, the default one.
    ASSERT_EQ(controller->foldersSnapshot().size(), 1u);
    controller->addFolderTapped();
    ASSERT_EQ(alerts->shown.size(), 1u);
    ASSERT_TRUE(alerts->shown[0].request.field);
    // The answer has 45 letters inside spaces: the expected name is trimmed and then cut to 40.
    // The second folder gets hue 263 and becomes the selection, and its empty card list shows the
    // empty-state view.
    alerts->answer(1000, "  " + std::string(45, 'w') + " ");
    ASSERT_EQ(controller->foldersSnapshot().size(), 2u);
    const kit::Folder made = controller->foldersSnapshot()[1];
    EXPECT_EQ(made.name, std::string(40, 'w'));
    EXPECT_EQ(made.hue, 263);
    EXPECT_EQ(controller->selectedFolderID(), made.id);
    EXPECT_EQ(controller->selectedChip(), 1);
    EXPECT_TRUE(controller->emptyStateView()->isVisibleTo(controller->window()));
    // Blank names and Cancel create nothing.
    controller->addFolderTapped();
    // A name that is blank after trimming creates nothing, and neither does 1001 (Cancel). The
    // palette's next hue, 217, has therefore not been used.
    alerts->answer(1000, "   ");
    controller->addFolderTapped();
    alerts->answer(1001, "Work");
    EXPECT_EQ(controller->foldersSnapshot().size(), 2u);
    EXPECT_EQ(controller->nextHueForNewFolder(), 217);
}

TEST_F(StripTest, DeletingAFolderWithLiveEntries) {
    make();
    const kit::Folder work = history->createFolder("Work", 263);
    for (const char* t : {"a", "b", "c"}) {
        add(t);
        // Each add files the entry at the front, so index 0 is always the one just added, and all
        // three end up in Work.
        history->moveEntry(history->allEntries()[0].id, work.id);
    }
    controller->reloadFolderBar();
    // The default folder only informs.
    controller->deleteFolderTapped(controller->foldersSnapshot()[0]);
    ASSERT_EQ(alerts->shown.size(), 1u);
    EXPECT_EQ(alerts->shown[0].request.style, zeduv::AlertRequest::Style::informational);
    EXPECT_EQ(alerts->shown[0].request.buttons.size(), 1u);
    alerts->answer(1000);
    EXPECT_EQ(history->allFolders().size(), 2u);

    controller->deleteFolderTapped(work);
    ASSERT_EQ(alerts->shown.size(), 2u);
    EXPECT_EQ(alerts->shown[1].request.buttons.size(), 3u);
    // The three-button alert names the number of entries at stake, here 3.
    EXPECT_NE(alerts->shown[1].request.message.find('3'), std::string::npos);
    alerts->answer(1001);  // Cancel
    EXPECT_EQ(history->allFolders().size(), 2u);
    // The same pending alert is answered a second time, after the Cancel, to take the first
    // choice.
    alerts->answer(1000);  // to the default folder
    EXPECT_EQ(history->allFolders().size(), 1u);
    EXPECT_EQ(history->allEntries().size(), 3u);
    EXPECT_EQ(*history->allEntries()[0].folderID, history->defaultFolder().id);

    const kit::Folder home = history->createFolder("Home", 217);
    history->moveEntry(history->allEntries()[0].id, home.id);
    controller->reloadFolderBar();
    controller->deleteFolderTapped(home);
    // Home holds one entry; the third choice moves it to the trash, leaving 2 live entries and 1
    // deleted.
    alerts->answer(1002);  // to the trash
    EXPECT_EQ(history->allEntries().size(), 2u);
    EXPECT_EQ(history->deletedEntries().size(), 1u);
}

TEST_F(StripTest, ChoosingAFolderLeavesTheTrashAndFiltersTheCards) {
    make();
    const kit::Folder work = history->createFolder("Work", 152);
    add("filed");
    // "loose" is added last and so sits at index 0; index 1 is "filed", the entry moved to Work.
    add("loose");
    history->moveEntry(history->allEntries()[1].id, work.id);
    controller->reloadFolderBar();
    controller->trashChipClicked();
    controller->selectFolder(work.id);
    EXPECT_FALSE(controller->isTrashSelected());
    EXPECT_EQ(texts(), std::vector<std::string>{"filed"});
    EXPECT_EQ(controller->selectedChip(), 1);
    // Card hues and badges: only the All view shows badges.
    auto* card = dynamic_cast<zeduv::HistoryCardView*>(controller->collectionView()->itemWidget(0));
    ASSERT_NE(card, nullptr);
    EXPECT_EQ(card->cardHue(), 152);
    EXPECT_FALSE(card->folderBadge());
    controller->selectFolder(controller->foldersSnapshot()[0].id);
    // Back in the default view, "filed" is card 1, and it carries a badge naming its folder.
    card = dynamic_cast<zeduv::HistoryCardView*>(controller->collectionView()->itemWidget(1));
    ASSERT_NE(card, nullptr);
    ASSERT_TRUE(card->folderBadge());
    EXPECT_EQ(card->folderBadge()->name, "Work");
}

TEST_F(StripTest, AbandonedChipDragPutsTheOrderBack) {
    make();
    for (const char* n : {"B", "C", "D"}) history->createFolder(n, 38);
    // The default folder is renamed A so the bar reads A, B, C, D.
    history->renameFolder(history->allFolders()[0].id, "A");
    controller->reloadFolderBar();
    ASSERT_EQ(names(controller->foldersSnapshot()), (std::vector<std::string>{"A", "B", "C", "D"}));
    const auto stored = history->allFolders();
    auto mime = controller->folderDragData(0);
    controller->folderDragBegan(0);
    // The marker sits 5 before the dragged chip, 4 inside its top and bottom, 3 wide.
    const QRect chip = controller->folderBar()->itemRect(0);
    EXPECT_TRUE(controller->dropIndicator()->isVisibleTo(controller->window()));
    // Worked example: a chip at x 100, y 10, height 30 puts the marker at (95, 14), 3 wide and 22
    // high.
    EXPECT_EQ(controller->dropIndicator()->geometry(), QRect(chip.x() - 5, chip.y() + 4, 3, chip.height() - 8));
    EXPECT_TRUE(controller->validateFolderBarDrop(mime.get(), std::nullopt, 2, true));
    EXPECT_EQ(names(controller->foldersSnapshot()), (std::vector<std::string>{"B", "A", "C", "D"}));
    // An index past the end, 9, puts A last. Without an accepted drop, dragEnded restores the
    // order the store still holds, and chip 0 stays selected.
    EXPECT_TRUE(controller->validateFolderBarDrop(mime.get(), std::nullopt, 9, true));
    EXPECT_EQ(names(controller->foldersSnapshot()), (std::vector<std::string>{"B", "C", "D", "A"}));
    driver.advance(300);
    controller->dragEnded(true);
    driver.advance(200);
    EXPECT_FALSE(controller->dropIndicator()->isVisibleTo(controller->window()));
    EXPECT_EQ(names(controller->foldersSnapshot()), (std::vector<std::string>{"A", "B", "C", "D"}));
    EXPECT_EQ(history->allFolders(), stored);
    EXPECT_EQ(controller->selectedChip(), 0);

    // Accepted: the live order is stored.
    controller->folderDragBegan(3);
    // The reorder follows the chip passed to folderDragBegan (D, index 3), even though the drag
    // data came from chip 0.
    controller->validateFolderBarDrop(mime.get(), std::nullopt, 0, true);
    EXPECT_TRUE(controller->acceptFolderBarDrop(mime.get(), std::nullopt, true));
    controller->dragEnded(true);
    EXPECT_EQ(names(history->allFolders()), (std::vector<std::string>{"D", "A", "B", "C"}));
}

TEST_F(StripTest, CardDragsOverTheFolderBar) {
    make();
    history->createFolder("Work", 152);
    add("note");
    controller->reloadFolderBar();
    controller->reloadCardsCollection();
    auto card = controller->cardDragData(0);
    ASSERT_TRUE(card);
    // Both types: a card drag (on the chip, not a reorder).
    card->setData(zeduv::HistoryDragTypes::folderID, QByteArray::fromStdString(controller->foldersSnapshot()[0].id));
    EXPECT_TRUE(controller->validateFolderBarDrop(card.get(), 1, 0, true));
    EXPECT_EQ(controller->entryDropTargetIndex(), 1);
    EXPECT_FALSE(controller->validateFolderBarDrop(card.get(), 2, 2, true));  // the add chip
    EXPECT_EQ(controller->entryDropTargetIndex(), std::nullopt);
    EXPECT_FALSE(controller->validateFolderBarDrop(card.get(), 1, 0, false));  // another process
    EXPECT_TRUE(controller->acceptFolderBarDrop(card.get(), 1, true));
    EXPECT_EQ(*history->allEntries()[0].folderID, controller->foldersSnapshot()[1].id);
    EXPECT_EQ(names(history->allFolders()), (std::vector<std::string>{"All", "Work"}));
    // A drop on "All" as real events of another process's drag (they name no source): refused,
    // the entry stays in "Work".
    QWidget* viewport = controller->folderBar()->viewport();
    const QPoint onAll = controller->folderBar()->itemRect(0).center();
    QDragEnterEvent enter(onAll, Qt::MoveAction, card.get(), Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(viewport, &enter);
    QDragMoveEvent move(onAll, Qt::MoveAction, card.get(), Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(viewport, &move);
    EXPECT_FALSE(move.isAccepted());
    EXPECT_EQ(controller->entryDropTargetIndex(), std::nullopt);
    QDropEvent drop(QPointF(onAll), Qt::MoveAction, card.get(), Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(viewport, &drop);
    EXPECT_FALSE(drop.isAccepted());
    EXPECT_EQ(*history->allEntries()[0].folderID, controller->foldersSnapshot()[1].id);
    // No card drags in the trash.
    controller->trashChipClicked();
    // In the trash, card dragging is refused, and so is dragging chip 2.
    EXPECT_FALSE(controller->canDragCard(0));
    EXPECT_FALSE(controller->canDragFolderChip(2));
}

TEST_F(StripTest, FolderNamesShowAsTypedInTheChipTooltipAndTheDefaultFolderAlert) {
    const QString padding = QStringLiteral(" and a name far too long for any chip in the bar");
    int store = 0;
    for (const QString& hostile : testsupport::hostileNames()) {
        const QString name = hostile + padding;
        // The controller holds a reference to the store, so it is destroyed before the store is
        // replaced. Each name gets its own store folder, so folders made for earlier names do not
        // appear.
        controller.reset();
        const std::filesystem::path folderDir = dir.path() / ("store" + std::to_string(store++));
        std::filesystem::create_directories(folderDir);
        history = std::make_unique<kit::TranscriptionHistory>(folderDir, platform::core::Defaults::standard(), [] { return fixedNow(); });
        const kit::Folder folder = history->createFolder(name.toStdString(), 263);
        history->createFolder("Other", 217);
        // Making the hostile name the default means deleting it raises the informational alert
        // that quotes it.
        history->setDefaultFolder(folder.id);
        make();
        open();

        bool tipShowsTheName = false;
        for (int i = 0; i < controller->folderBar()->count(); ++i) {
            QWidget* chip = controller->folderBar()->itemWidget(i);
            // Only chips with a tooltip are checked; at least one of them must show the whole
            // name, padding included.
            if (!chip || chip->toolTip().isEmpty()) continue;
            const testsupport::ShownText tipShown = testsupport::shownAsQtShowsIt(chip->toolTip());
            tipShowsTheName = tipShowsTheName || tipShown.text == name;
            EXPECT_EQ(tipShown.loads, 0) << "chip tooltip";
        }
        EXPECT_TRUE(tipShowsTheName) << "no chip tooltip shows " << name.toStdString();

        controller->deleteFolderTapped(history->defaultFolder());
        ASSERT_FALSE(alerts->shown.empty());
        const zeduv::AlertRequest request = alerts->shown.back().request;
        alerts->answer(1000);
        // The recorded request is replayed through the real MessageBoxAlertPresenter on a
        // throwaway parent, so the label Qt actually builds can be checked.
        // "qt_msgbox_informativelabel" is the object name Qt gives QMessageBox's informative text
        // label.
        QWidget window;
        zeduv::MessageBoxAlertPresenter presenter;
        presenter.present(&window, request, [](int, const std::string&) {});
        auto* box = window.findChild<QMessageBox*>();
        ASSERT_NE(box, nullptr);
        auto* informative = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel"));
        ASSERT_NE(informative, nullptr);
        const testsupport::ShownText alertShown = testsupport::shownBy(*informative);
        EXPECT_TRUE(alertShown.text.contains(name)) << alertShown.text.toStdString();
        EXPECT_EQ(alertShown.loads, 0);
        box->close();
    }
}
