/*
 * Tests for the history strip controller, run through the StripTest fixture. In most tests, add()
 * queues entries, make() builds the controller and open() shows the strip. Keys reach the
 * controller through handleKey or eventFilter, and cards are reached through the collection row's
 * item widgets. driver.advance moves a controlled clock in milliseconds so that fades, scrolls and
 * delayed pastes can finish. The results are then read back from the recorded pasted, copied,
 * activated and events lists, the fake alerts and the fake player.
 */
#include "StripFixture.h"

#include "Zeduv/App/AlertBox.h"
#include "Zeduv/Foundation/L.h"
#include "Zeduv/History/HistoryCardView.h"
#include "Zeduv/History/HistoryCollectionRow.h"
#include "Zeduv/History/HistoryPlayerStrip.h"
#include "Zeduv/History/HistoryEmptyStateView.h"
#include "Zeduv/History/TrashChipView.h"
#include "Zeduv/Interface/VLButton.h"
#include "Zeduv/Interface/VLPillField.h"

#include <QApplication>
#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPointer>
#include <QTest>

#include <algorithm>

using namespace striptest;

TEST_F(StripTest, OpensOnThePointersScreenSelectingTheFirstCard) {
    add("one");
    add("two");
    make();
    open();
    // Opening the strip sets this exact window geometry, selects card 0 and shows seven keyboard
    // hints in normal mode; opening alone activates nothing.
    EXPECT_EQ(controller->window()->geometry(), QRect(1304, 418, 976, 326));
    EXPECT_EQ(controller->selectedCard(), 0);
    EXPECT_EQ(controller->keyboardHints().size(), 7u);
    EXPECT_EQ(activated.size(), 0u);
    // Escape with an empty search closes; the strip fades out over 0.25 s.
    EXPECT_TRUE(controller->handleKey(Qt::Key_Escape, "\x1b"));
    // 300 ms is longer than the 0.25 s fade, so the strip has finished fading out before
    // visibility is checked.
    driver.advance(300);
    EXPECT_FALSE(controller->window()->isVisible());
}

TEST_F(StripTest, EscapeClearsTheSearchThenCloses) {
    add("apple pie");
    add("banana");
    make();
    open();
    // A letter typed while the field is unfocused starts a search; "p" keeps "apple pie" and drops
    // "banana", which has no p.
    EXPECT_TRUE(controller->handleKey(Qt::Key_P, "p"));
    EXPECT_EQ(controller->searchField()->textField->text(), "p");
    EXPECT_EQ(texts(), std::vector<std::string>{"apple pie"});
    // Backspace edits a non-empty search.
    EXPECT_TRUE(controller->handleKey(Qt::Key_Backspace, "\b"));
    EXPECT_EQ(controller->searchField()->textField->text(), "");
    // "z" matches neither entry, so the filtered list is empty and the empty-state view appears in
    // the window.
    controller->handleKey(Qt::Key_Z, "z");
    EXPECT_TRUE(controller->emptyStateView()->isVisibleTo(controller->window()));
    // The first Escape only clears the non-empty search: both entries come back, card 0 is
    // reselected, editing ends and the window stays open. Only the second Escape closes it.
    EXPECT_TRUE(controller->handleKey(Qt::Key_Escape, "\x1b"));
    EXPECT_EQ(controller->searchField()->textField->text(), "");
    EXPECT_EQ(controller->filteredEntries().size(), 2u);
    EXPECT_EQ(controller->selectedCard(), 0);
    EXPECT_FALSE(controller->isEditingSearch());
    EXPECT_TRUE(controller->window()->isVisible());
    controller->handleKey(Qt::Key_Escape, "\x1b");
    driver.advance(300);
    EXPECT_FALSE(controller->window()->isVisible());
}

TEST_F(StripTest, ChordsTypedOutsideTheSearchFieldWorkAsInIt) {
    add("apple pie");
    add("banana");
    add("cherry");
    make();
    open();
    controller->selectCard(1);
    ASSERT_FALSE(controller->isEditingSearch());
    QWidget* strip = controller->window();
    // Ctrl+V is sent to the strip window, not the field, yet the clipboard text lands in the
    // search. "an" matches only "banana", and the selection resets from card 1 to card 0 after
    // filtering.
    QGuiApplication::clipboard()->setText("an");
    QKeyEvent paste(QEvent::KeyPress, Qt::Key_V, Qt::ControlModifier, "\x16");
    EXPECT_TRUE(controller->eventFilter(strip, &paste));
    EXPECT_EQ(controller->searchField()->textField->text(), "an");
    EXPECT_EQ(texts(), std::vector<std::string>{"banana"});
    EXPECT_EQ(controller->selectedCard(), 0);

    // Select all and type over it, with the field unfocused again.
    strip->setFocus();
    ASSERT_FALSE(controller->isEditingSearch());
    // Ctrl+A followed by a plain letter replaces the whole search: the text becomes "p", not
    // "anp".
    QKeyEvent selectAll(QEvent::KeyPress, Qt::Key_A, Qt::ControlModifier, "\x01");
    EXPECT_TRUE(controller->eventFilter(strip, &selectAll));
    QKeyEvent letter(QEvent::KeyPress, Qt::Key_P, Qt::NoModifier, "p");
    EXPECT_TRUE(controller->eventFilter(strip, &letter));
    EXPECT_EQ(controller->searchField()->textField->text(), "p");
    EXPECT_EQ(texts(), std::vector<std::string>{"apple pie"});
}

TEST_F(StripTest, ArrowsClampAndStartAtTheFirstCard) {
    for (const char* t : {"a", "b", "c"}) add(t);
    make();
    // Before open() nothing is selected. The first arrow selects card 0 instead of moving, Left at
    // 0 stays at 0, and three Rights stop at index 2, the last card.
    EXPECT_EQ(controller->selectedCard(), std::nullopt);
    controller->handleKey(Qt::Key_Left, {});
    EXPECT_EQ(controller->selectedCard(), 0);
    controller->handleKey(Qt::Key_Left, {});
    EXPECT_EQ(controller->selectedCard(), 0);
    controller->handleKey(Qt::Key_Right, {});
    controller->handleKey(Qt::Key_Right, {});
    controller->handleKey(Qt::Key_Right, {});
    EXPECT_EQ(controller->selectedCard(), 2);
    controller->selectCard(std::nullopt);
    // With the selection cleared, Right starts again at card 0 rather than moving from the old
    // index.
    controller->handleKey(Qt::Key_Right, {});
    EXPECT_EQ(controller->selectedCard(), 0);
}

TEST_F(StripTest, TheSelectedCardIsScrolledWhollyIntoView) {
    for (int i = 0; i < 12; ++i) add("entry " + std::to_string(i));
    make();
    open();
    zeduv::HistoryCollectionRow* row = controller->collectionView();
    const QRect view = row->viewport()->rect();
    // A card counts as shown only if it exists, is visible and its whole geometry lies inside the
    // viewport rect, so a partly cut card fails.
    auto shown = [&](int index) {
        QWidget* card = row->itemWidget(index);
        return card && card->isVisible() && view.contains(card->geometry());
    };
    // Rightwards past the visible cards to the last one, then back to the first.
    for (int i = 1; i < 12; ++i) {
        controller->handleKey(Qt::Key_Right, {});
        // 300 ms lets each scroll animation end before the card's position is checked.
        driver.advance(300);
        ASSERT_EQ(controller->selectedCard(), i);
        EXPECT_TRUE(shown(i)) << "card " << i << " at offset " << row->scrollOffset();
    }
    for (int i = 10; i >= 0; --i) {
        controller->handleKey(Qt::Key_Left, {});
        driver.advance(300);
        EXPECT_TRUE(shown(i)) << "card " << i << " at offset " << row->scrollOffset();
    }
    // Keys faster than the scroll: the last one still ends in view.
    for (int i = 0; i < 11; ++i) {
        controller->handleKey(Qt::Key_Right, {});
        // 40 ms per key is shorter than a scroll, so the scrolls overlap; the last target must
        // still end wholly in view.
        driver.advance(40);
    }
    driver.advance(300);
    EXPECT_TRUE(shown(11)) << "at offset " << row->scrollOffset();

    // A click on a card cut by either edge brings it in whole.
    row->setScrollOffset(0);
    driver.advance(10);
    int cut = -1;
    for (int i = 0; i < 12 && cut < 0; ++i)
        if (QWidget* card = row->itemWidget(i); card && !view.contains(card->geometry()) && card->x() < view.right()) cut = i;
    ASSERT_GT(cut, 0);
    // Clicking 20 px into the card hits its visible left end.
    QTest::mouseClick(row->itemWidget(cut), Qt::LeftButton, {}, QPoint(20, 90));
    EXPECT_EQ(controller->selectedCard(), cut);
    driver.advance(300);
    EXPECT_TRUE(shown(cut)) << "card " << cut << " at offset " << row->scrollOffset();
    // Scrolls so the next card begins 100 px before the viewport's left edge, cut on the left; the
    // click at x 200 lands on its visible part.
    row->setScrollOffset(row->itemRect(cut + 1).left() - 100);
    driver.advance(10);
    QTest::mouseClick(row->itemWidget(cut + 1), Qt::LeftButton, {}, QPoint(200, 90));
    driver.advance(300);
    EXPECT_TRUE(shown(cut + 1)) << "leftwards, at offset " << row->scrollOffset();
}

// The row scrolls a cut card into view after the first press of a double click: the double
// click still pastes the card it began on.
TEST_F(StripTest, ADoubleClickOnACutCardPastesThatCard) {
    for (int i = 0; i < 12; ++i) add("entry " + std::to_string(i));
    make();
    open();
    zeduv::HistoryCollectionRow* row = controller->collectionView();
    int cut = -1;
    for (int i = 0; i < 12 && cut < 0; ++i)
        if (QWidget* card = row->itemWidget(i); card && card->geometry().right() > row->viewport()->width()) cut = i;
    ASSERT_GT(cut, 0);
    QWidget* viewport = row->viewport();
    // 12 px inside the viewport's right edge, which still falls within the cut card.
    const QPoint at(viewport->width() - 12, row->itemWidget(cut)->y() + 90);  // the cut card's visible end
    QTest::mouseClick(viewport, Qt::LeftButton, {}, at);
    driver.advance(300);  // scrolled, within the double-click time
    // The first click scrolled the row, so another card now lies under the same point. Without
    // this check the paste below would not show that the double click stays with its first card.
    ASSERT_NE(row->indexAt(row->toContent(at)), std::optional<int>(cut)) << "another card lies under the pointer now";
    QMouseEvent twice(QEvent::MouseButtonDblClick, at, viewport->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(viewport, &twice);
    driver.advance(600);
    // The pasted text must be the cut card's own entry text.
    EXPECT_EQ(pasted, std::vector<std::string>{controller->filteredEntries()[std::size_t(cut)].text});
}

TEST_F(StripTest, UpAndDownSwitchTheVariantEvenWhileEditing) {
    // The second argument gives the entry a raw variant. Down switches the card to it and Up
    // switches back, even while the search is being edited.
    add("Hello there.", std::string("hello there"));
    make();
    open();
    controller->handleKey(Qt::Key_H, "h");
    ASSERT_TRUE(controller->isEditingSearch());
    auto* card = dynamic_cast<zeduv::HistoryCardView*>(controller->collectionView()->itemWidget(0));
    ASSERT_NE(card, nullptr);
    EXPECT_TRUE(controller->handleKey(Qt::Key_Down, {}));
    EXPECT_TRUE(card->isShowingOriginal());
    EXPECT_TRUE(controller->handleKey(Qt::Key_Up, {}));
    EXPECT_FALSE(card->isShowingOriginal());
    // Left and right move the caret while editing; Space types a blank.
    EXPECT_FALSE(controller->handleKey(Qt::Key_Left, {}));
    EXPECT_FALSE(controller->handleKey(Qt::Key_Space, " "));
}

TEST_F(StripTest, WithAnAlertOpenReturnAndEscapeGoToIt) {
    add("a");
    add("b");
    make();
    open();
    // The first click enters trash mode with an empty trash and the second leaves it.
    // Soft-deleting one entry afterwards gives the empty-trash request something to confirm, so an
    // alert opens.
    controller->trashChipClicked();  // empty trash: nothing to ask
    controller->trashChipClicked();
    history->softDelete(controller->filteredEntries()[0].id);
    controller->emptyTrashRequested();
    ASSERT_TRUE(alerts->open);
    QKeyEvent ret(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, "\r");
    // While an alert is open, the filter returns false for Return and Escape so they reach the
    // alert, and nothing is pasted.
    EXPECT_FALSE(controller->eventFilter(controller->window(), &ret));
    QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier, "\x1b");
    EXPECT_FALSE(controller->eventFilter(controller->window(), &esc));
    EXPECT_TRUE(pasted.empty());
    // Answering 1001 closes the alert; the strip then consumes Escape again.
    alerts->answer(1001);
    EXPECT_TRUE(controller->eventFilter(controller->window(), &esc));  // the strip has the keys again
}

TEST_F(StripTest, ForwardDeleteTrashesAndSelectsTheCardInItsPlace) {
    // Entries are shown newest first, so the cards read a, b, c. Delete with no selection trashes
    // card 0 ("a"), selects the card now in its place and counts one item on the trash chip.
    for (const char* t : {"c", "b", "a"}) add(t);
    make();
    open();
    controller->selectCard(std::nullopt);
    controller->handleKey(Qt::Key_Delete, {});
    EXPECT_EQ(texts(), (std::vector<std::string>{"b", "c"}));
    EXPECT_EQ(controller->selectedCard(), 0);
    EXPECT_EQ(controller->trashChip()->count(), 1);
    // Deleting "c", the last card, moves the selection to index 0, the only card left.
    controller->selectCard(1);
    controller->handleKey(Qt::Key_Delete, {});
    EXPECT_EQ(texts(), std::vector<std::string>{"b"});
    EXPECT_EQ(controller->selectedCard(), 0);
    // Backspace with an empty search deletes too; the last card leaves no selection.
    controller->handleKey(Qt::Key_Backspace, "\b");
    EXPECT_TRUE(texts().empty());
    EXPECT_EQ(controller->selectedCard(), std::nullopt);
    EXPECT_TRUE(controller->emptyStateView()->isVisibleTo(controller->window()));
}

TEST_F(StripTest, TrashModeAsksBeforeDeletingForEver) {
    for (const char* t : {"c", "b", "a"}) add(t);
    make();
    // Everything is soft-deleted before trash mode opens, so trash mode lists three cards, selects
    // card 0, shows the empty-trash button and has three hints.
    for (const auto& e : history->allEntries()) history->softDelete(e.id);
    controller->trashChipClicked();
    ASSERT_EQ(controller->filteredEntries().size(), 3u);
    EXPECT_EQ(controller->selectedCard(), 0);
    EXPECT_TRUE(controller->emptyTrashButton()->isVisibleTo(controller->window()));
    EXPECT_EQ(controller->keyboardHints().size(), 3u);
    controller->selectCard(1);
    // In trash mode Backspace does not delete at once; it opens an alert whose buttons are the
    // confirm action and then Cancel.
    controller->handleKey(Qt::Key_Backspace, "\b");
    ASSERT_EQ(alerts->shown.size(), 1u);
    EXPECT_EQ(alerts->shown[0].request.buttons,
              (std::vector<std::string>{zeduv::L("history.trash.permanentDelete.confirm.action"), zeduv::L("alert.cancel")}));
    alerts->answer(1001);  // Cancel
    // After the cancel, all three entries are still in the trash and the selection is unchanged.
    EXPECT_EQ(history->deletedEntries().size(), 3u);
    EXPECT_EQ(controller->selectedCard(), 1);
    controller->handleKey(Qt::Key_Backspace, "\b");
    // Answering 1000 goes ahead: the trash drops to two, and index 1 now selects the card that
    // took the deleted one's place.
    alerts->answer(1000);
    EXPECT_EQ(history->deletedEntries().size(), 2u);
    EXPECT_EQ(controller->selectedCard(), 1);
    // Leaving trash mode selects no card.
    controller->trashChipClicked();
    EXPECT_EQ(controller->selectedCard(), std::nullopt);
    EXPECT_FALSE(controller->trashChip()->isChipSelected());
}

TEST_F(StripTest, PlaybackStopsBeforeDeleteAndRestoreButNotOnEmptyTrash) {
    // The third argument is true for both entries; play() below requires each of them to have an
    // audio URL.
    add("second", std::nullopt, true);
    add("first", std::nullopt, true);
    make();
    const auto entries = controller->filteredEntries();
    // Where the playing entry stood in the store each time the output stopped.
    std::string playingID;
    std::vector<std::string> stops;
    // Records, at every player stop, whether the playing entry was still live, already trashed or
    // gone. This shows whether the stop came before or after the store changed.
    onPlayerStop = [&] {
        const auto has = [&](const std::vector<kit::TranscriptionEntry>& list) {
            return std::any_of(list.begin(), list.end(), [&](const auto& e) { return e.id == playingID; });
        };
        stops.push_back(has(history->deletedEntries()) ? "trashed" : has(history->allEntries()) ? "live" : "gone");
    };
    const auto play = [&](const kit::TranscriptionEntry& entry) {
        const auto url = history->audioURL(entry);
        ASSERT_TRUE(url);
        playingID = entry.id;
        player->play(*url);
        ASSERT_TRUE(player->isPlaying());
        // Clears the list after starting playback, so only stops caused by the action that follows
        // are counted.
        stops.clear();
    };

    play(entries[0]);
    controller->deleteEntry(entries[0]);
    EXPECT_FALSE(player->isPlaying());
    // "live" means the output stopped while the entry was still live, so before it was moved to
    // the trash.
    EXPECT_EQ(stops, std::vector<std::string>{"live"});

    controller->trashChipClicked();
    play(controller->filteredEntries()[0]);
    controller->restoreEntry(controller->filteredEntries()[0]);
    EXPECT_FALSE(player->isPlaying());
    // "trashed" means the restore stopped playback while the entry was still in the trash.
    EXPECT_EQ(stops, std::vector<std::string>{"trashed"});

    // The entry is soft-deleted in the store directly, so reloadCardsCollection is needed for the
    // trash view to list it.
    history->softDelete(entries[1].id);
    controller->reloadCardsCollection();
    play(controller->filteredEntries()[0]);
    controller->emptyTrashRequested();
    alerts->answer(1000);
    EXPECT_TRUE(history->deletedEntries().empty());
    EXPECT_TRUE(player->isPlaying());
    // Emptying the trash leaves playback running and records no stop.
    EXPECT_TRUE(stops.empty());
}

TEST_F(StripTest, RebuildingTheRowStopsTheAudioOfTheCardItDrops) {
    add("second", std::nullopt, true);
    add("first", std::nullopt, true);
    make();
    auto* card = dynamic_cast<zeduv::HistoryCardView*>(controller->collectionView()->itemWidget(0));
    ASSERT_TRUE(card && card->audioURL);
    // Opens the card's player strip and starts playback through its play/pause control.
    card->togglePlayer();
    card->playerStrip()->onPlayPause();
    ASSERT_TRUE(player->isPlaying());
    // A pin, a search keystroke or a move reloads every card.
    controller->reloadCardsCollection();
    // Flushes deferred deletes so the card widgets dropped by the reload are destroyed before the
    // check.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    auto* rebuilt = dynamic_cast<zeduv::HistoryCardView*>(controller->collectionView()->itemWidget(0));
    ASSERT_TRUE(rebuilt);
    // Either the audio stopped, or the card in its place shows it playing.
    EXPECT_FALSE(player->isPlaying() && !rebuilt->playerStrip()->isPlaying()) << "audio plays behind a card offering Play";
}

TEST_F(StripTest, DownThenReturnPastesTheRawTextAfterTheClose) {
    add("Hello there.", std::string("hello there"));
    add("Other card.");
    make();
    open();
    // Card 1 is "Hello there.", the older entry. Down shows its raw variant, so Return pastes
    // "hello there".
    controller->handleKey(Qt::Key_Right, {});
    controller->handleKey(Qt::Key_Down, {});
    const auto start = driver.now();
    // Clearing events first means only the effects of Return are timed: activation 50 ms after it,
    // then the paste 100 ms later, with the strip closed by then.
    events.clear();
    controller->handleKey(Qt::Key_Return, "\r");
    driver.advance(400);
    EXPECT_EQ(pasted, std::vector<std::string>{"hello there"});
    EXPECT_EQ(activated, std::vector<unsigned long>{42});
    EXPECT_EQ(events, (std::vector<std::string>{"activate@" + std::to_string(start + 50),
                                                "paste@" + std::to_string(start + 150)}));
    EXPECT_FALSE(controller->window()->isVisible());
}

TEST_F(StripTest, ACardsPasteActionUsesThatCardAndNoWindowMeansClipboardOnly) {
    add("Second.", std::string("second raw"));
    add("First.", std::string("first raw"));
    make();
    open();
    // Card 1 shows its raw text; the card action of card 0 still pastes card 0's text.
    controller->selectCard(1);
    controller->toggleSelectedCardVariant(true);
    // Card 0's paste action pastes card 0's shown text, "First.", whatever variant the selected
    // card 1 shows.
    controller->pasteEntry(controller->filteredEntries()[0], std::nullopt);
    driver.advance(300);
    EXPECT_EQ(pasted, std::vector<std::string>{"First."});

    // With previous reset there is nothing to activate. The paste then only copies: pasted stays
    // at one item, and copied gets card 1's raw text, "second raw".
    previous.reset();
    open();
    controller->pasteEntry(controller->filteredEntries()[1], std::nullopt);
    driver.advance(300);
    EXPECT_EQ(pasted.size(), 1u);
    EXPECT_EQ(copied, std::vector<std::string>{"second raw"});
}

// Every hint of the row lies wholly inside the visible strip: after the strip opened, and
// after each reload that rebuilds the row while it is on screen.
TEST_F(StripTest, TheHintRowStaysAfterEveryReload) {
    make();
    // The folder and the entries are added after make(), so the folder bar and the cards are
    // reloaded explicitly before opening.
    const kit::Folder work = history->createFolder("Work", 152);
    for (const char* t : {"c", "b", "a"}) add(t);
    controller->reloadFolderBar();
    controller->reloadCardsCollection();
    open();
    auto hintsShown = [&](std::size_t count) {
        // Processing events lets the layout settle before the label geometry is read.
        QCoreApplication::processEvents();
        std::size_t shown = 0;
        for (auto* label : controller->window()->findChildren<QLabel*>()) {
            const auto hints = controller->keyboardHints();
            if (std::find(hints.begin(), hints.end(), label->text()) == hints.end() || !label->isVisible()) continue;
            // A visible region whose bounding rect equals the label's full rect means no part of
            // the hint is clipped.
            EXPECT_EQ(label->visibleRegion().boundingRect(), label->rect()) << label->text().toStdString();
            ++shown;
        }
        return shown == count;
    };
    // The normal views show seven hints after every reload; trash mode shows three.
    EXPECT_TRUE(hintsShown(7));
    controller->selectFolder(work.id);
    EXPECT_TRUE(hintsShown(7)) << "after a folder switch";
    controller->selectFolder(controller->foldersSnapshot()[0].id);
    // Types straight into the search field, unlike the handleKey paths in the other tests.
    QTest::keyClicks(controller->searchField()->textField, "b");
    EXPECT_TRUE(hintsShown(7)) << "after a search";
    controller->searchField()->textField->clear();
    controller->selectCard(0);
    controller->handleKey(Qt::Key_Delete, {});
    EXPECT_TRUE(hintsShown(7)) << "after a trash";
    controller->trashChipClicked();
    EXPECT_TRUE(hintsShown(3)) << "in the trash";
}

// The notice of a model that did not load blocks no window: the open strip goes on taking
// keys from the window system while it is up.
TEST_F(StripTest, AModelNoticeLeavesTheStripItsKeys) {
    for (const char* t : {"c", "b", "a"}) add(t);
    make();
    open();
    // notify shows the message box. No active modal widget means the box blocks no window, so the
    // key sent through the window handle still reaches the strip and moves the selection from 0 to
    // 1.
    QPointer<QMessageBox> notice = zeduv::AlertBox::notify({"Could not load the Base model", "Try again.", {"OK"}});
    ASSERT_TRUE(notice && notice->isVisible());
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    ASSERT_EQ(controller->selectedCard(), 0);
    QTest::keyClick(controller->window()->windowHandle(), Qt::Key_Right);
    EXPECT_EQ(controller->selectedCard(), 1);
    // Deletes the notice through the QPointer so it does not outlive the test.
    delete notice.data();
}
