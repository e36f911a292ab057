/*
 * Every card test runs on process-wide state that SetUp installs: the application and fonts, the
 * current thread adopted as the main dispatch queue, in-memory standard defaults, and three static
 * hooks on HistoryCardView (clock, revealClock, playerOverride) pointed at fixedNow and at objects
 * this fixture owns. TearDown stops the player and sets those three hooks back to null, so no hook
 * still points into a finished test's driver or player. makeCard sets a card's plain fields and
 * trash state before setEntry, and the retry, restyle, folder and pin state after it.
 */
#pragma once
// A history card under test: fixed clock, test time for animations and timers, the bundle's
// texts, a player over a simulated output, and sample entries.
#include "TestSupport.h"
#include "Zeduv/Audio/AudioPlayerService.h"
#include "Zeduv/History/HistoryCardView.h"
#include "Zeduv/Interface/VLFont.h"
#include "platform/audio/AudioTestSupport.h"
#include "platform/audio/SimulatedPcmSink.h"
#include "platform/core/Defaults.h"
#include "platform/core/Dispatch.h"
#include "support/AnimationDriver.h"
#include "support/QtApp.h"

#include <gtest/gtest.h>

#include <memory>

namespace cardstest {

// 2026-06-15 10:00 UTC.
inline kit::HistoryDate::TimePoint fixedNow() { return platform::core::ReferenceDate::fromSecondsSince2001(803210400.0); }

// Its timestamp is fixedNow's seconds-since-2001 value less 7200, so it lies two hours before the
// fixed clock. Engine "base" resolves to the on-device engine chip.
inline kit::TranscriptionEntry sampleEntry() {
    kit::TranscriptionEntry e;
    e.id = "E621E1F8-C36C-495A-93FC-0C247A3E6E5F";
    e.text = "Let's meet on Thursday at ten to go over the launch plan and the budget.";
    e.timestamp = kit::HistoryDate{803210400.0 - 2 * 3600};
    e.engine = "base";
    return e;
}

// A rawText that differs from text makes HistoryCardText choose the diff variant. The model and
// style equal the active names that makeCard sets.
inline kit::TranscriptionEntry styledEntry() {
    auto e = sampleEntry();
    e.rawText = "um lets meet on thursday at ten to go over the launch plan and budget";
    e.formattedByModel = "openai/gpt-oss-120b";
    e.formattedByStyle = "Email";
    return e;
}

class CardTest : public ::testing::Test {
protected:
    void SetUp() override {
        testsupport::offscreenApp();
        zeduv::VLFont::registerFonts();
        platform::core::Dispatch::main().adoptCurrentThread();
        platform::core::Defaults::setStandard(platform::core::Defaults::inMemory());
        zeduv::HistoryCardView::clock = [] { return fixedNow(); };
        // The lambda captures this, so the hook reads this fixture's driver until TearDown clears
        // it.
        zeduv::HistoryCardView::revealClock = [this] { return driver.now(); };
        player = std::make_unique<zeduv::AudioPlayerService>(
            [] { return std::make_unique<platform::audio::SimulatedPcmSink>(); });
        zeduv::HistoryCardView::playerOverride = player.get();
        // Written into the per-test temp dir at 16000 samples per second. The view tests pass
        // a.wav as a card's audioURL.
        testsupport::writeWav(dir / "a.wav", testsupport::sine(440, 16000, 3.0, 0.3f), 16000);
        testsupport::writeWav(dir / "b.wav", testsupport::sine(660, 16000, 3.0, 0.3f), 16000);
    }
    void TearDown() override {
        // Playback stops while player still exists, before its pointer is withdrawn from the
        // static hook.
        player->stop();
        zeduv::HistoryCardView::playerOverride = nullptr;
        zeduv::HistoryCardView::clock = nullptr;
        zeduv::HistoryCardView::revealClock = nullptr;
    }

    // A card filled as the history window fills it.
    std::unique_ptr<zeduv::HistoryCardView> makeCard(const kit::TranscriptionEntry& entry,
                                                     std::optional<std::filesystem::path> audio = std::nullopt,
                                                     std::optional<zeduv::HistoryCardView::TrashState> trash = std::nullopt,
                                                     std::optional<kit::FolderBadge> folder = std::nullopt) {
        auto card = std::make_unique<zeduv::HistoryCardView>();
        // Retrying and restyling start false, so every new card begins with the loading overlay
        // hidden.
        card->setCardHue(263);
        card->audioURL = audio;
        card->activeStyleName = "Email";
        card->activeModelName = "openai/gpt-oss-120b";
        card->currentEngineName = "base";
        card->setTrashState(trash);
        card->canRestyle = true;
        card->setEntry(entry);
        card->setRetrying(false);
        card->setRestyling(false);
        card->setFolderBadge(folder);
        card->setPinned(entry.isPinned);
        return card;
    }

    // Members are destroyed in reverse order: player first, then dir, then driver.
    testsupport::AnimationDriver driver;
    testsupport::TempDir dir;
    std::unique_ptr<zeduv::AudioPlayerService> player;
};

}  // namespace cardstest
