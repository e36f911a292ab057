// The history card: footer geometry, trash state, borders, the loading overlay, the text
// variants, the chips, the context menu and copy.
#include "CardFixture.h"
#include "kit/RetentionPeriod.h"
#include "Zeduv/History/CardGlyphButton.h"
#include "Zeduv/History/CardTextLabel.h"
#include "Zeduv/History/HistoryIndicatorButton.h"
#include "Zeduv/History/HistoryVariantChip.h"
#include "Zeduv/History/SymbolView.h"
#include "Zeduv/History/TextScrollView.h"
#include "Zeduv/History/WordDiff.h"
#include "Zeduv/Interface/HexColor.h"
#include "Zeduv/Interface/KitLabel.h"
#include "Zeduv/Interface/VLCometSpinner.h"
#include "Zeduv/Interface/VLColor.h"

#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QMenu>
#include <QTest>

using namespace zeduv;
using cardstest::CardTest;

namespace {

// x + width is the first column past the widget; QRect::right would be one less.
int right(const QWidget* w) { return w->x() + w->width(); }

QStringList titles(QMenu& menu) {
    QStringList out;
    // Separators appear as "-" so a whole menu compares as one list.
    for (QAction* a : menu.actions()) out << (a->isSeparator() ? QStringLiteral("-") : a->text());
    return out;
}

// The date is fixedNow moved back by calendar days, the same clock the card's hook returns, so the
// days left come out exact. addingCalendarUnits' optional is dereferenced unchecked.
HistoryCardView::TrashState deletedDaysAgo(std::int64_t days, std::optional<std::int64_t> retention) {
    const auto t = kit::addingCalendarUnits(cardstest::fixedNow(), kit::CalendarUnit::day, -days);
    return {kit::HistoryDate::fromTimePoint(*t), retention};
}

}  // namespace

TEST_F(CardTest, FooterGeometryWithAndWithoutAudio) {
    auto plain = makeCard(cardstest::styledEntry());
    // Without audio the footer gap is 7 and the variant chip starts at 7. With audio the gap is 5
    // and the chip starts at 24 + 5.
    EXPECT_EQ(plain->footerGap(), 7);
    EXPECT_TRUE(plain->audioToggleButton()->isHidden());
    EXPECT_TRUE(plain->retranscribeButton()->isHidden());
    EXPECT_EQ(plain->variantChip()->x(), 7);
    EXPECT_EQ(right(plain->countLabel()), plain->restyleButton()->x() - 7);
    EXPECT_EQ(right(plain->restyleButton()), plain->footerRow()->width());
    // On a 270 × 186 card the footer is 24 high, inset 14 on each side and 12 from the bottom (its
    // top is at 150).
    EXPECT_EQ(plain->footerRow()->geometry(), QRect(14, 186 - 12 - 24, 270 - 28, 24));

    auto withAudio = makeCard(cardstest::styledEntry(), dir / "a.wav");
    EXPECT_EQ(withAudio->footerGap(), 5);
    EXPECT_FALSE(withAudio->audioToggleButton()->isHidden());
    EXPECT_EQ(withAudio->variantChip()->x(), 24 + 5);
    EXPECT_EQ(right(withAudio->countLabel()), withAudio->retranscribeButton()->x() - 5);
    EXPECT_EQ(right(withAudio->retranscribeButton()), withAudio->restyleButton()->x() - 5);
    // The text area: 7 above the time label's bottom to 11 below the (closed) strip's top.
    const QRect text = withAudio->textScrollView()->geometry();
    // QRect::bottom() is one less than top + height, hence the + 1 in these checks.
    EXPECT_EQ(text.top(), withAudio->timeLabel()->geometry().bottom() + 1 - 7);
    EXPECT_EQ(text.bottom() + 1, withAudio->footerRow()->y() - 6 + 11);
}

// A trashed card keeps the audio toggle but hides retranscribe and restyle, so the count label
// runs to the footer's width less the gap of 5.
TEST_F(CardTest, TrashedCardWithAudio) {
    auto entry = cardstest::sampleEntry();
    entry.isPinned = true;
    auto card = makeCard(entry, dir / "a.wav", deletedDaysAgo(31, 30));
    EXPECT_FALSE(card->audioToggleButton()->isHidden());
    EXPECT_TRUE(card->retranscribeButton()->isHidden());
    EXPECT_TRUE(card->restyleButton()->isHidden());
    EXPECT_EQ(right(card->countLabel()), card->footerRow()->width() - 5);
    // The trash status line sits 4 below the footer and ends 6 above the card's bottom.
    EXPECT_EQ(card->footerRow()->geometry().bottom() + 1, card->trashStatusLabel()->y() - 4);
    EXPECT_EQ(card->trashStatusLabel()->geometry().bottom() + 1, 186 - 6);
    // In the trash the pin is hidden and the time label sits 6 right of the restore button. Out of
    // the trash it returns to x 14.
    EXPECT_EQ(card->timeLabel()->x(), right(card->restoreButton()) + 6);
    EXPECT_TRUE(card->pinIcon()->isHidden());
    EXPECT_FALSE(card->restoreButton()->isHidden());
    // Deleted 31 days ago under a retention of 30 clamps to 0 days left.
    EXPECT_TRUE(card->trashStatusText().endsWith(QStringLiteral(" \u00b7 0 days left"))) << card->trashStatusText().toStdString();

    card->setTrashState(deletedDaysAgo(31, std::nullopt));
    // With no retention, the dot separator and the days-left part are missing.
    EXPECT_FALSE(card->trashStatusText().contains(QChar(0x00b7)));
    EXPECT_TRUE(card->trashStatusText().startsWith(QStringLiteral("Deleted "))) << card->trashStatusText().toStdString();
    card->setTrashState(deletedDaysAgo(2, 30));
    // Deleted 2 days ago under a retention of 30 leaves 28 days.
    EXPECT_TRUE(card->trashStatusText().endsWith(QStringLiteral("28 days left")));

    // Out of the trash the pin shows again.
    card->setTrashState(std::nullopt);
    EXPECT_FALSE(card->pinIcon()->isHidden());
    EXPECT_EQ(card->timeLabel()->x(), 14);
}

// formattingFailed gives the fail border at half alpha and width 2. Selection overrides it,
// deselecting restores it, and a plain card gets a hairline of width 1.
TEST_F(CardTest, BorderFollowsSelectionAndFailure) {
    auto failed = cardstest::styledEntry();
    failed.formattingFailed = true;
    auto card = makeCard(failed);
    EXPECT_EQ(card->borderColor(), HistoryCardView::cardFailBorder());
    EXPECT_NEAR(card->borderColor().alphaF(), 0.5, 0.01);
    EXPECT_EQ(card->borderColor().rgb(), hexColor("#ff8c5e").rgb());
    EXPECT_EQ(card->borderWidth(), 2);
    card->setCardSelected(true);
    EXPECT_EQ(card->borderColor(), hexColor("#a76cff"));
    EXPECT_EQ(card->borderWidth(), 2);
    card->setCardSelected(false);
    EXPECT_EQ(card->borderColor(), HistoryCardView::cardFailBorder());

    auto plain = makeCard(cardstest::sampleEntry());
    EXPECT_EQ(plain->borderColor(), HistoryCardView::cardHairline());
    EXPECT_EQ(plain->borderWidth(), 1);
}

TEST_F(CardTest, LoadingOverlayCaptionRetranscribingWins) {
    auto card = makeCard(cardstest::sampleEntry());
    EXPECT_TRUE(card->loadingOverlay()->isHidden());
    // With both flags set, the caption is the retranscribing one. Clearing retrying falls back to
    // the restyling caption. Only when both are clear is the overlay hidden and the spinner
    // stopped.
    card->setRetrying(true);
    card->setRestyling(true);
    EXPECT_FALSE(card->loadingOverlay()->isHidden());
    EXPECT_EQ(card->overlayLabel()->text(), QStringLiteral("Re-transcribing…"));
    EXPECT_TRUE(card->cometSpinner()->animations().isAnimating(VLCometSpinner::spinKey));
    // While the overlay shows, restyle is disabled and its tooltip title reads the restyling text.
    // It is enabled again once both flags clear.
    EXPECT_FALSE(card->restyleButton()->isEnabled());
    EXPECT_EQ(card->restyleButton()->tooltipTitle, QStringLiteral("Re-styling…"));
    card->setRetrying(false);
    EXPECT_FALSE(card->loadingOverlay()->isHidden());
    EXPECT_EQ(card->overlayLabel()->text(), QStringLiteral("Re-styling…"));
    card->setRestyling(false);
    EXPECT_TRUE(card->loadingOverlay()->isHidden());
    EXPECT_FALSE(card->cometSpinner()->animations().isAnimating(VLCometSpinner::spinKey));
    EXPECT_TRUE(card->restyleButton()->isEnabled());
}

TEST_F(CardTest, TextVariantsCountsAndPlainUserText) {
    using Kind = kit::HistoryCardText::Kind;
    auto card = makeCard(cardstest::styledEntry());
    ASSERT_TRUE(card->textPresentation());
    // styledEntry starts as a diff with the Formatted chip, and the count covers the final text's
    // characters.
    EXPECT_EQ(card->textPresentation()->kind, Kind::diff);
    EXPECT_TRUE(card->textLabel()->isStyled());
    EXPECT_FALSE(card->variantChip()->isHidden());
    EXPECT_EQ(card->variantChip()->labelText(), QStringLiteral("Formatted"));
    const auto finalCount = kit::HistoryCardText::characterCount(cardstest::styledEntry().text);
    EXPECT_EQ(card->countLabel()->text(), QString::number(finalCount) + " chars");

    // toggleVariant returns true when there is an original to switch to. The count then follows
    // the raw text.
    EXPECT_TRUE(card->toggleVariant(true));
    EXPECT_EQ(card->textPresentation()->kind, Kind::original);
    const auto rawCount = kit::HistoryCardText::characterCount(*cardstest::styledEntry().rawText);
    EXPECT_EQ(card->countLabel()->text(), QString::number(rawCount) + " chars");
    EXPECT_EQ(card->variantChip()->labelText(), QStringLiteral("Original"));
    // The chip's click switches back.
    card->variantChip()->accessibilityPerformPress();
    EXPECT_FALSE(card->isShowingOriginal());

    // A new entry starts on the formatted text again.
    card->toggleVariant(true);
    card->setEntry(cardstest::styledEntry());
    EXPECT_FALSE(card->isShowingOriginal());

    auto failed = cardstest::styledEntry();
    failed.formattingFailed = true;
    card->setEntry(failed);
    // A failed rewrite shows the fallback kind in colour #ff9f0a and can still be toggled to the
    // original.
    EXPECT_EQ(card->textPresentation()->kind, Kind::fallback);
    EXPECT_EQ(card->textLabel()->textColor().rgb(), hexColor("#ff9f0a").rgb());
    EXPECT_TRUE(card->toggleVariant(true));
    EXPECT_EQ(card->textPresentation()->kind, Kind::original);

    // Transcripts are plain text: markup shows as typed.
    auto markup = cardstest::sampleEntry();
    markup.text = "<img src=\"/etc/passwd\"> <b>bold</b> 100%";
    card->setEntry(markup);
    EXPECT_EQ(card->textPresentation()->kind, Kind::styled);
    EXPECT_TRUE(card->variantChip()->isHidden());
    // An entry without rawText has no other variant, so the chip stays hidden and toggleVariant
    // returns false.
    EXPECT_FALSE(card->toggleVariant(true));
    EXPECT_EQ(card->textLabel()->text(), QString::fromStdString(markup.text));
    // The label shows the text as typed, with no styling and no markup interpreted.
    EXPECT_FALSE(card->textLabel()->isStyled());
}

TEST_F(CardTest, WordDiffFormatsHighlightAndStrike) {
    const QFont font = VLFont::system(14);
    // For "hello world" to "Hello world." there are three ranges. The first covers the single
    // changed "H", and the last starts at 11, the final full stop.
    const auto diff = zeduv::WordDiff::attributedString("hello world", "Hello world.", font, Qt::black);
    EXPECT_EQ(diff.text, QStringLiteral("Hello world."));
    ASSERT_EQ(diff.formats.size(), 3);
    EXPECT_EQ(diff.formats[0].length, 1);
    EXPECT_EQ(diff.formats[0].format.background().color(), zeduv::WordDiff::highlightBackground());
    // Dark text (light card) keeps its colour under the wash; light text (dark card) turns white.
    EXPECT_EQ(diff.formats[0].format.foreground().color(), QColor(Qt::black));
    const auto onDark = zeduv::WordDiff::attributedString("hello world", "Hello world.", font, QColor("#f2eefc"));
    EXPECT_EQ(onDark.formats[0].format.foreground().color(), QColor(Qt::white));
    EXPECT_EQ(diff.formats[2].start, 11);
    // The struck run "um so " is 6 characters, and the second range is not struck.
    const auto struck = zeduv::WordDiff::attributedOriginal("um so we go", "We go", font, Qt::black, Qt::gray);
    ASSERT_EQ(struck.formats.size(), 2);
    EXPECT_TRUE(struck.formats[0].format.fontStrikeOut());
    EXPECT_EQ(struck.formats[0].length, 6);
    EXPECT_FALSE(struck.formats[1].format.fontStrikeOut());
}

TEST_F(CardTest, FadeAndWheelPassing) {
    auto card = makeCard(cardstest::sampleEntry());
    const auto& mask = card->textScrollView()->fadeMask();
    ASSERT_TRUE(mask.applied);
    // The second stop is 15 points expressed as a fraction of the scroll view's height.
    EXPECT_FLOAT_EQ(mask.locations[1], static_cast<float>(15.0 / card->textScrollView()->height()));
    EXPECT_TRUE(card->textScrollView()->textFits());
    // The text fits: the area leaves the wheel unaccepted, so Qt hands the (spontaneous) event
    // on to the card row; a long text is scrolled by the area itself.
    auto wheelAccepted = [&] {
        QWheelEvent wheel(QPointF(20, 20), QPointF(20, 20), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        // sendEvent delivers synchronously, so the event's acceptance can be read right
        // afterwards.
        QCoreApplication::sendEvent(card->textScrollView()->viewport(), &wheel);
        return wheel.isAccepted();
    };
    card->show();
    EXPECT_FALSE(wheelAccepted());
    auto longEntry = cardstest::sampleEntry();
    // Six doublings make 64 copies of the text, enough that it no longer fits the card.
    for (int i = 0; i < 6; ++i) longEntry.text += " " + longEntry.text;
    card->setEntry(longEntry);
    EXPECT_FALSE(card->textScrollView()->textFits());
    EXPECT_TRUE(wheelAccepted());
}

// Chips are rebuilt only when the fitted set changes. Relayout and a resize to 270 × 186 keep the
// build count, while a 150-wide card drops the engine chip and rebuilds.
TEST_F(CardTest, ChipsAreBuiltOncePerFittedLayout) {
    auto entry = cardstest::styledEntry();
    auto card = makeCard(entry, std::nullopt, std::nullopt, kit::FolderBadge{"Work", 152});
    // styledEntry with a folder gives three chips, engine first.
    const auto kinds = card->debugVisibleIndicatorKinds();
    ASSERT_EQ(kinds.size(), 3u);
    EXPECT_EQ(kinds[0], "engineOnDevice(model: \"base\")");
    const int builds = card->indicatorBuildCount();
    card->layoutIndicators();
    card->resize(270, 186);
    card->layoutIndicators();
    EXPECT_EQ(card->indicatorBuildCount(), builds);
    // A narrow card: the engine chip goes.
    card->resize(150, 186);
    card->show();
    EXPECT_EQ(card->debugVisibleIndicatorKinds().size(), 2u);
    EXPECT_GT(card->indicatorBuildCount(), builds);

    // The failed-style chip retries the rewrite; the folder chip opens the folder.
    entry.formattingFailed = true;
    entry.folderID = "F0000000-0000-4000-8000-000000000001";
    std::vector<std::string> calls;
    card->onRetryFormatting = [&](const kit::TranscriptionEntry&) { calls.push_back("retry"); };
    card->onOpenFolder = [&](const std::string& id) { calls.push_back(id); };
    card->resize(270, 186);
    card->setEntry(entry);
    // Pressing every chip in order calls onRetryFormatting from the failed-style chip, then
    // onOpenFolder with the entry's folderID.
    for (auto* chip : card->indicatorButtons()) chip->accessibilityPerformPress();
    EXPECT_EQ(calls, (std::vector<std::string>{"retry", "F0000000-0000-4000-8000-000000000001"}));
    for (auto* chip : card->indicatorButtons()) {
        // A chip showing laptopcomputer has no action, so its press reports false.
        if (chip->symbolName() == "laptopcomputer") {
            EXPECT_FALSE(chip->accessibilityPerformPress());
        }
    }
}

// A chip without onClick leaves the press to its parent, so the host counts it. Once onClick is
// set, the chip takes the press, and a release outside it does not click.
TEST_F(CardTest, ChipWithoutActionPassesTheClickToTheCard) {
    struct Host : QWidget {
        int presses = 0;
        void mousePressEvent(QMouseEvent* e) override {
            ++presses;
            e->accept();
        }
    } host;
    host.resize(60, 60);
    auto* chip = new HistoryIndicatorButton(&host);
    chip->configure(kit::HistoryCardIndicator::engineCloud(), false);
    host.show();
    QTest::mouseClick(chip, Qt::LeftButton, {}, QPoint(9, 9));
    EXPECT_EQ(host.presses, 1);
    int clicks = 0;
    chip->onClick = [&] { ++clicks; };
    QTest::mousePress(chip, Qt::LeftButton, {}, QPoint(9, 9));
    QTest::mouseRelease(chip, Qt::LeftButton, {}, QPoint(40, 40));  // released outside
    EXPECT_EQ(clicks, 0);
    QTest::mouseClick(chip, Qt::LeftButton, {}, QPoint(9, 9));
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(host.presses, 1);

    // With the second argument true, a folder chip shows only a dot, while the same flag leaves an
    // engine chip uncollapsed.
    HistoryIndicatorButton folder;
    folder.configure(kit::HistoryCardIndicator::folder("Work", 30), true);
    EXPECT_TRUE(folder.showsDot());
    EXPECT_FALSE(folder.showsGlyph());
    HistoryIndicatorButton engine;
    engine.configure(kit::HistoryCardIndicator::engineOnDevice(""), true);
    EXPECT_FALSE(engine.isCollapsedFolder());
    // An engine chip with an empty model has no tooltip title but still has an accessible name.
    EXPECT_TRUE(engine.tooltipTitle().isEmpty());
    EXPECT_FALSE(engine.accessibleName().isEmpty());
    HistoryIndicatorButton styled;
    styled.configure(kit::HistoryCardIndicator::aiStyle(std::nullopt, "m"), false);
    // An aiStyle chip without a style has no tooltip detail.
    EXPECT_FALSE(styled.tooltipDetail());
    HistoryIndicatorButton incomplete;
    incomplete.configure(kit::HistoryCardIndicator::incomplete(), false);
    EXPECT_TRUE(incomplete.isWarning());
    EXPECT_EQ(incomplete.tooltipTitle(), QStringLiteral("Incomplete"));
}

// Separators count as actions, so index 3 is Unpin here and, in the trash menu, Delete Forever.
// Delete Forever calls onDelete, and Restore calls onRestore.
TEST_F(CardTest, ContextMenusAndCopy) {
    auto pinned = cardstest::styledEntry();
    pinned.isPinned = true;
    auto card = makeCard(pinned);
    std::vector<std::string> raised;
    card->onDelete = [&](const kit::TranscriptionEntry& e) { raised.push_back("delete " + e.id.substr(0, 4)); };
    card->onRestore = [&](const kit::TranscriptionEntry&) { raised.push_back("restore"); };
    card->onTogglePin = [&](const kit::TranscriptionEntry&) { raised.push_back("pin"); };
    auto menu = card->makeMenu();
    ASSERT_TRUE(menu);
    EXPECT_EQ(titles(*menu), (QStringList{"Copy", "Paste", "-", "Unpin", "-", "Move to Trash"}));
    menu->actions()[3]->trigger();

    card->setTrashState(deletedDaysAgo(1, 30));
    auto trashMenu = card->makeMenu();
    EXPECT_EQ(titles(*trashMenu), (QStringList{"Restore", "Copy", "-", "Delete Forever"}));
    trashMenu->actions()[3]->trigger();
    trashMenu->actions()[0]->trigger();
    EXPECT_EQ(raised, (std::vector<std::string>{"pin", "delete E621", "restore"}));

    // Copy writes the shown variant.
    card->toggleVariant(true);
    // Copy takes whichever variant is shown: the raw text while the original is on, and the final
    // text after switching back.
    trashMenu->actions()[1]->trigger();
    EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(), *pinned.rawText);
    card->toggleVariant(false);
    card->copyText();
    EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(), pinned.text);

    // A card that has never been given an entry has no menu.
    HistoryCardView empty;
    EXPECT_FALSE(empty.makeMenu());
}

TEST_F(CardTest, VariantChipConfiguresAndClicks) {
    HistoryVariantChip chip;
    chip.configure(true);
    const QString title = chip.tooltipTitle();
    // Configuring twice with the same value keeps the tooltip. True lights the up arrow in
    // accentSoft; false lights the down arrow and returns the up arrow to the idle colour.
    chip.configure(true);
    EXPECT_EQ(chip.tooltipTitle(), title);
    ASSERT_TRUE(chip.upArrow()->color());
    EXPECT_EQ(chip.upArrow()->color()->dark(), VLColor::accentSoft().dark());
    chip.configure(false);
    EXPECT_NE(chip.tooltipTitle(), title);
    EXPECT_EQ(chip.downArrow()->color()->dark(), VLColor::accentSoft().dark());
    EXPECT_EQ(chip.upArrow()->color()->dark(), VLColor::cardChipArrowIdle().dark());
    EXPECT_EQ(chip.width(), chip.sizeHint().width());
    // Without onClick, a press reports no action. A release outside the chip, at x −5, does not
    // count as a click.
    EXPECT_FALSE(chip.accessibilityPerformPress());
    int clicks = 0;
    chip.onClick = [&] { ++clicks; };
    chip.show();
    QTest::mousePress(&chip, Qt::LeftButton, {}, QPoint(3, 3));
    QTest::mouseRelease(&chip, Qt::LeftButton, {}, QPoint(-5, 3));
    EXPECT_EQ(clicks, 0);
    QTest::mouseClick(&chip, Qt::LeftButton, {}, QPoint(3, 3));
    EXPECT_EQ(clicks, 1);
}
