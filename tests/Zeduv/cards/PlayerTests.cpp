// The card's inline player: one open at a time, the reveal and height animation, play, pause
// and resume over the shared player, seeking, deselection, and the strip's own rules.
#include "CardFixture.h"
#include "Zeduv/History/CardGlyphButton.h"
#include "Zeduv/History/HistoryCollectionViewItem.h"
#include "Zeduv/History/HistoryPlayerStrip.h"
#include "Zeduv/History/SquareIconButton.h"
#include "Zeduv/History/WaveformView.h"
#include "Zeduv/Interface/VLTooltipController.h"

#include <QKeyEvent>
#include <QTest>

#include <cstdlib>

using namespace zeduv;
using cardstest::CardTest;
namespace Dispatch = platform::core::Dispatch;
using namespace std::chrono_literals;

// Only one card's player may be open at a time. Opening B closes A, stops the shared player and
// clears its URL, and the static currentlyExpandedCard tracks whichever card is open.
TEST_F(CardTest, OpeningOnePlayerClosesTheOtherAndStopsIt) {
    auto a = makeCard(cardstest::sampleEntry(), dir / "a.wav");
    auto entryB = cardstest::sampleEntry();
    // A separate id so that B is a different entry from A.
    entryB.id = "0B000000-0000-4000-8000-000000000002";
    auto b = makeCard(entryB, dir / "b.wav");
    a->togglePlayer();
    EXPECT_TRUE(a->isPlayerExpanded());
    EXPECT_EQ(HistoryCardView::currentlyExpandedCard(), a.get());
    a->playerStrip()->onPlayPause();
    EXPECT_TRUE(player->isPlaying());
    EXPECT_TRUE(a->playerStrip()->isPlaying());

    b->togglePlayer();
    EXPECT_FALSE(a->isPlayerExpanded());
    EXPECT_TRUE(b->isPlayerExpanded());
    EXPECT_EQ(HistoryCardView::currentlyExpandedCard(), b.get());
    EXPECT_FALSE(player->isPlaying());
    // An empty currentURL means the stop also unloaded A's recording, not only paused it.
    EXPECT_FALSE(player->currentURL());
    EXPECT_FALSE(a->playerStrip()->isPlaying());

    // The animations run out: A's strip hides, B's is 40 high and fully revealed.
    driver.advance(400);
    EXPECT_TRUE(a->playerStrip()->isHidden());
    EXPECT_EQ(a->playerHeight(), 0);
    EXPECT_EQ(b->playerHeight(), 40);
    EXPECT_EQ(b->currentReveal(), 1.0);
    EXPECT_EQ(b->playerStrip()->height(), 40);

    // Destroying the open card clears the static pointer, so it never refers to a freed card.
    b.reset();  // a released card is no longer the open one
    EXPECT_EQ(HistoryCardView::currentlyExpandedCard(), nullptr);
}

// Reveal runs linearly over 180 ms: after 50 ms it is about 50/180 ≈ 0.28, within 0.2 to 0.35,
// allowing for one 1/60 s tick of lag. Height follows an easing curve that starts fast, so by then
// it is already past half of 40.
TEST_F(CardTest, RevealAndHeightAnimateOnTheCurve) {
    auto card = makeCard(cardstest::sampleEntry(), dir / "a.wav");
    card->togglePlayer();
    EXPECT_FALSE(card->playerStrip()->isHidden());
    driver.advance(50);
    EXPECT_GT(card->currentReveal(), 0.2);
    EXPECT_LT(card->currentReveal(), 0.35);  // linear: 50 / 180 (one 1/60 s tick behind at most)
    EXPECT_GT(card->playerHeight(), 40 * 0.5);  // the curve starts fast
    EXPECT_LT(card->playerHeight(), 40);
    driver.advance(200);
    EXPECT_EQ(card->currentReveal(), 1.0);
    EXPECT_EQ(card->playerHeight(), 40);
    // Closing runs both values back to zero, and the strip hides only once the animation has
    // ended.
    card->togglePlayer();
    driver.advance(200);
    EXPECT_EQ(card->currentReveal(), 0.0);
    EXPECT_TRUE(card->playerStrip()->isHidden());

    ::setenv("ZEDUV_REDUCE_MOTION", "1", 1);
    card->togglePlayer();
    ::setenv("ZEDUV_REDUCE_MOTION", "0", 1);
    EXPECT_EQ(card->playerHeight(), 40);
    EXPECT_EQ(card->currentReveal(), 1.0);
    EXPECT_FALSE(card->playerStrip()->isHidden());
}

// The keyboard toggle needs audio. A card without an audio path stays closed, while one with a
// path opens and then closes.
TEST_F(CardTest, SpaceWithoutAudioDoesNothing) {
    auto card = makeCard(cardstest::sampleEntry());
    card->togglePlayerFromKeyboard();
    EXPECT_FALSE(card->isPlayerExpanded());
    auto withAudio = makeCard(cardstest::sampleEntry(), dir / "a.wav");
    withAudio->togglePlayerFromKeyboard();
    EXPECT_TRUE(withAudio->isPlayerExpanded());
    withAudio->togglePlayerFromKeyboard();
    EXPECT_FALSE(withAudio->isPlayerExpanded());
}

TEST_F(CardTest, PlayPausesThenResumesAndSeeks) {
    auto card = makeCard(cardstest::sampleEntry(), dir / "a.wav");
    card->togglePlayer();
    HistoryPlayerStrip* strip = card->playerStrip();
    strip->onPlayPause();
    ASSERT_TRUE(player->isPlaying());
    EXPECT_EQ(strip->playButton()->symbol(), "pause.fill");
    // The length becomes known asynchronously, so the main dispatch queue runs until it is set or
    // 3 s pass.
    ASSERT_TRUE(Dispatch::main().runUntil([&] { return card->audioDuration() > 0; }, 3000ms));
    EXPECT_DOUBLE_EQ(card->audioDuration(), 3.0);
    EXPECT_TRUE(strip->timeText().endsWith(QStringLiteral(" / 0:03")));

    strip->onPlayPause();
    EXPECT_FALSE(player->isPlaying());
    EXPECT_FALSE(strip->isPlaying());
    EXPECT_EQ(strip->playButton()->symbol(), "play.fill");
    // The position at pause is kept so resume can be told from a restart, since a restart would go
    // back below it.
    const double pausedAt = player->player()->currentTime();

    strip->onPlayPause();
    EXPECT_TRUE(player->isPlaying());
    EXPECT_GE(player->player()->currentTime(), pausedAt);  // resumed, not restarted

    // Seeking: the shared player moves and reports at once.
    strip->waveform()->onSeek(0.5);
    EXPECT_NEAR(player->player()->currentTime(), 1.5, 0.05);
    EXPECT_NEAR(strip->waveform()->progress(), 0.5, 0.02);
    const double before = player->player()->currentTime();
    // A NaN fraction is ignored, leaving the position where it was.
    strip->waveform()->onSeek(std::nan(""));
    EXPECT_NEAR(player->player()->currentTime(), before, 0.05);

    // Closing the player stops playback and resets the strip.
    card->togglePlayer();
    EXPECT_FALSE(player->currentURL());
    EXPECT_EQ(strip->timeText(), QStringLiteral("0:00 / 0:03"));
    EXPECT_EQ(strip->waveform()->progress(), 0.0);
}

// The length is known before any play, both in the strip's "0:00 / total" and in the audio
// button's tooltip detail. A missing file shows 0:00.
TEST_F(CardTest, TheRecordingsLengthShowsBeforeTheFirstPlay) {
    // 75.5 s of sine at 16 kHz, expected to show as 1:15: the half second is dropped, not rounded
    // up.
    testsupport::writeWav(dir / "long.wav", testsupport::sine(440, 16000, 75.5, 0.3f), 16000);
    struct Case {
        std::optional<std::filesystem::path> audio;
        QString time, duration;
    } cases[] = {{dir / "a.wav", "0:00 / 0:03", "0:03"},
                 {dir / "long.wav", "0:00 / 1:15", "1:15"},
                 {dir / "missing.wav", "0:00 / 0:00", "0:00"}};
    // One card shows the entries in turn, as a reused item does.
    auto card = makeCard(cardstest::sampleEntry());
    // The same card is reused for every case, so each setEntry must replace the previous length;
    // opening the player must leave the text as it was.
    for (const Case& c : cases) {
        card->audioURL = c.audio;
        card->setEntry(cardstest::sampleEntry());
        EXPECT_EQ(card->playerStrip()->timeText(), c.time) << c.audio->string();
        EXPECT_TRUE(card->audioToggleButton()->tooltipDetail.contains(c.duration)) << card->audioToggleButton()->tooltipDetail.toStdString();
        card->togglePlayer();
        EXPECT_EQ(card->playerStrip()->timeText(), c.time) << "opened";
        card->togglePlayer();
    }
    EXPECT_FALSE(player->isPlaying());
}

// A file that cannot be opened leaves the shared player idle and the button on play.fill.
TEST_F(CardTest, AFileThatCannotBeOpenedLeavesPlay) {
    auto card = makeCard(cardstest::sampleEntry(), dir / "missing.wav");
    card->togglePlayer();
    card->playerStrip()->onPlayPause();
    EXPECT_FALSE(player->isPlaying());
    EXPECT_FALSE(card->playerStrip()->isPlaying());
    EXPECT_EQ(card->playerStrip()->playButton()->symbol(), "play.fill");
}

TEST_F(CardTest, DeselectingClosesThePlayerAndReuseDropsTooltips) {
    HistoryCollectionViewItem item;
    EXPECT_STREQ(HistoryCollectionViewItem::identifier, "HistoryCollectionViewItem");
    // Calling loadView again returns the same card rather than building another, as the next
    // checks confirm.
    HistoryCardView* card = item.loadView();
    ASSERT_EQ(card, item.cardView());
    EXPECT_EQ(item.loadView(), card);
    card->audioURL = dir / "a.wav";
    card->setEntry(cardstest::sampleEntry());
    item.setSelected(true);
    EXPECT_EQ(card->borderColor(), HistoryCardView::cardAccent());
    card->togglePlayer();
    card->playerStrip()->onPlayPause();
    EXPECT_TRUE(player->isPlaying());
    // Deselecting does three things at once: it closes the player, stops playback and drops the
    // border back to the hairline colour.
    item.setSelected(false);
    EXPECT_FALSE(card->isPlayerExpanded());
    EXPECT_FALSE(player->isPlaying());
    EXPECT_EQ(card->borderColor(), HistoryCardView::cardHairline());

    // The card is shown so the tooltip controller will schedule one for its restyle button;
    // prepareForReuse must then cancel that pending tooltip.
    card->show();
    VLTooltipController::shared().scheduleShow(card->restyleButton(), "Re-style", "detail", VLTooltipEdge::above, 0.4);
    EXPECT_EQ(VLTooltipController::shared().pendingOwner(), static_cast<QWidget*>(card->restyleButton()));
    item.prepareForReuse();
    EXPECT_FALSE(VLTooltipController::shared().hasPending());
}

TEST_F(CardTest, StripTimesBarsAndKeys) {
    HistoryPlayerStrip strip;
    strip.resize(242, 40);
    strip.show();
    EXPECT_EQ(strip.timeText(), QStringLiteral("0:00 / 0:00"));
    // setProgress takes a fraction, a position and a length. Half of 60 s marks 17 of the 34 bars
    // as played and shows "0:30 / 1:00"; the last bar ends on the waveform's right edge.
    strip.setProgress(0.5, 30, 60);
    auto bars = strip.waveform()->bars();
    ASSERT_EQ(bars.size(), 34u);
    int played = 0;
    for (const auto& bar : bars) played += bar.played ? 1 : 0;
    EXPECT_EQ(played, 17);
    EXPECT_EQ(strip.timeText(), QStringLiteral("0:30 / 1:00"));
    EXPECT_NEAR(bars.back().rect.right(), strip.waveform()->width(), 1e-9);

    // A partial reveal draws fewer, fainter, shorter bars: at 0.25 it draws 17 bars at alpha 0.5,
    // each 0.675 of its full height. A reveal of 0 draws none.
    strip.setReveal(0.25);
    bars = strip.waveform()->bars();
    ASSERT_EQ(bars.size(), 17u);
    EXPECT_DOUBLE_EQ(bars[0].alpha, 0.5);
    EXPECT_NEAR(bars[0].rect.height(), 0.675 * strip.waveform()->heights()[0] * strip.waveform()->height(), 1e-9);
    strip.setReveal(0);
    EXPECT_TRUE(strip.waveform()->bars().empty());
    strip.setReveal(1);

    // Pressing play changes nothing until the owner answers.
    int presses = 0;
    // Play is only a callback; the strip does not flip to playing on a press and waits for its
    // owner to call setPlaying.
    strip.onPlayPause = [&] { ++presses; };
    QTest::mouseClick(strip.playButton(), Qt::LeftButton);
    EXPECT_EQ(presses, 1);
    EXPECT_FALSE(strip.isPlaying());

    std::vector<double> seeks;
    strip.onSeek = [&](double f) { seeks.push_back(f); };
    // At 58 of 60 s the Right arrow's step is clamped to 1.0, and at 2 s the Left arrow's step is
    // clamped to 0.0. A click at x equal to the width seeks nothing, and a click at x 0 seeks 0.0,
    // giving three seeks in all.
    strip.setProgress(58.0 / 60.0, 58, 60);
    QTest::keyClick(strip.waveform(), Qt::Key_Right);
    strip.setProgress(2.0 / 60.0, 2, 60);
    QTest::keyClick(strip.waveform(), Qt::Key_Left);
    WaveformView* wave = strip.waveform();
    QTest::mouseClick(wave, Qt::LeftButton, {}, QPoint(wave->width(), 5));  // the right edge: no seek
    QTest::mouseClick(wave, Qt::LeftButton, {}, QPoint(0, 5));
    ASSERT_EQ(seeks.size(), 3u);
    EXPECT_DOUBLE_EQ(seeks[0], 1.0);
    EXPECT_DOUBLE_EQ(seeks[1], 0.0);
    EXPECT_DOUBLE_EQ(seeks[2], 0.0);

    // With no length the arrows are consumed and do nothing.
    strip.setProgress(0, 0, 0);
    // With a zero length the arrow key is still accepted, so it does not reach parent widgets, but
    // no seek is sent.
    QKeyEvent right(QEvent::KeyPress, Qt::Key_Right, Qt::NoModifier);
    QCoreApplication::sendEvent(wave, &right);
    EXPECT_TRUE(right.isAccepted());
    EXPECT_EQ(seeks.size(), 3u);
    // A NaN fraction and position with an infinite length are shown as "0:00 / 0:00" with progress
    // 0.
    strip.setProgress(std::nan(""), std::nan(""), std::numeric_limits<double>::infinity());
    EXPECT_EQ(strip.timeText(), QStringLiteral("0:00 / 0:00"));
    EXPECT_EQ(wave->progress(), 0.0);

    // One entry always shows its bars; a zero id shows the default ones.
    wave->reseed("00000000-0000-0000-1111-222222222222");
    // Bar heights are seeded from the entry id, so the same id always yields the same heights and
    // the first one can be pinned.
    EXPECT_NEAR(wave->heights()[0], 0.9608, 1e-9);
}
