/*
 * Builds a HistoryWindowController over a real store in a temporary folder, with every outside
 * effect swapped for something the test can see or drive. SetUp installs class-wide hooks on
 * HistoryCardView (date clock, reveal clock, player), and TearDown must clear them. make() wires
 * the controller's alerts, window activation, paste, clipboard, screen list and pointer to fields
 * of the fixture. Tests then call controller methods, advance the AnimationDriver, and answer any
 * alert through RecordingAlerts.
 */
#pragma once
// The history strip under test: a store in a temporary folder with a fixed clock, the
// bundle's texts, test time, a player over a simulated output, alerts answered by the test,
// and a recorded paste.
#include "TestSupport.h"
#include "Zeduv/Audio/AudioPlayerService.h"
#include "Zeduv/History/HistoryCardView.h"
#include "Zeduv/History/HistoryCollectionRow.h"
#include "Zeduv/History/HistoryEmptyStateView.h"
#include "Zeduv/History/HistoryWindowController.h"
#include "Zeduv/History/TrashChipView.h"
#include "Zeduv/Interface/VLButton.h"
#include "Zeduv/Interface/VLPillField.h"
#include "Zeduv/Interface/VLFont.h"
#include "kit/TranscriptionHistory.h"
#include "platform/audio/SimulatedPcmSink.h"
#include "platform/core/Defaults.h"
#include "platform/core/Dispatch.h"
#include "support/AnimationDriver.h"
#include "support/QtApp.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace striptest {

// Returns the same instant on every call, so card dates and store timestamps do not depend on when
// the test runs; both HistoryCardView::clock and the store use it.
inline kit::HistoryDate::TimePoint fixedNow() { return platform::core::ReferenceDate::fromSecondsSince2001(803210400.0); }

// Keeps each request and its completion instead of showing a dialog; open stays true from present
// until answer, so isPresenting reports true for any widget while an alert is pending.
class RecordingAlerts : public zeduv::AlertPresenter {
public:
    struct Shown {
        zeduv::AlertRequest request;
        Completion completion;
    };
    void present(QWidget*, const zeduv::AlertRequest& request, Completion completion) override {
        shown.push_back({request, std::move(completion)});
        open = true;
    }
    bool isPresenting(const QWidget*) const override { return open; }
    // Answers the newest alert.
    void answer(int response, const std::string& text = {}) {
        open = false;
        // The completion is copied before it is called because it may present another alert, and
        // the push_back that follows could reallocate shown and leave a reference to back()
        // dangling. At least one alert must already be recorded. Answering again calls the same
        // newest completion again.
        auto c = shown.back().completion;
        c(response, text);
    }
    std::vector<Shown> shown;
    bool open = false;
};

// The simulated output, telling the test each time the player stops it.
class WatchedSink : public platform::audio::SimulatedPcmSink {
public:
    // Holds a pointer to the fixture's std::function rather than a copy, so a handler set or
    // cleared after the sink exists still applies; an empty handler is skipped.
    explicit WatchedSink(const std::function<void()>* onStop) : onStop_(onStop) {}
    void stop() override {
        if (*onStop_) (*onStop_)();
        SimulatedPcmSink::stop();
    }

private:
    const std::function<void()>* onStop_;
};

class StripTest : public ::testing::Test {
protected:
    // The in-memory Defaults turn saveAudioEnabled on before any store or controller reads it.
    // revealClock follows the driver, so reveal timing moves only when a test calls
    // driver.advance.
    void SetUp() override {
        testsupport::offscreenApp();
        zeduv::VLFont::registerFonts();
        platform::core::Dispatch::main().adoptCurrentThread();
        platform::core::Defaults::setStandard(platform::core::Defaults::inMemory());
        platform::core::Defaults::standard().setBool("saveAudioEnabled", true);
        zeduv::HistoryCardView::clock = [] { return fixedNow(); };
        zeduv::HistoryCardView::revealClock = [this] { return driver.now(); };
        player = std::make_unique<zeduv::AudioPlayerService>([this] { return std::make_unique<WatchedSink>(&onPlayerStop); });
        zeduv::HistoryCardView::playerOverride = player.get();
        history = std::make_unique<kit::TranscriptionHistory>(dir.path(), platform::core::Defaults::standard(),
                                                              [] { return fixedNow(); });
    }
    // The controller goes first, while the player and hooks it uses still exist. onPlayerStop is
    // cleared before player->stop, so that final stop reaches no test's handler. The static hooks
    // are reset because they belong to the class and would outlive this fixture.
    void TearDown() override {
        controller.reset();
        onPlayerStop = nullptr;
        player->stop();
        zeduv::HistoryCardView::playerOverride = nullptr;
        zeduv::HistoryCardView::clock = nullptr;
        zeduv::HistoryCardView::revealClock = nullptr;
    }

    // Adds entries (the last one given ends up first, as the store files new ones at the front).
    void add(const std::string& text, std::optional<std::string> raw = std::nullopt, bool audio = false) {
        // With audio, one second's worth of samples at 16000 per second, all 0.1; otherwise an
        // empty vector.
        std::vector<float> samples;
        if (audio) samples.assign(16000, 0.1f);
        history->add(text, samples, raw);
    }

    zeduv::HistoryWindowController& make() {
        controller = std::make_unique<zeduv::HistoryWindowController>(*history);
        auto recording = std::make_unique<RecordingAlerts>();
        // The controller owns the RecordingAlerts; alerts is only a borrowed pointer and is valid
        // until the controller is replaced or reset.
        alerts = recording.get();
        controller->alerts = std::move(recording);
        controller->player = player.get();
        controller->watchesOutsideClicks = false;
        controller->currentWindow = [this] { return previous; };
        controller->activateWindow = [this](const platform::desktop::ActiveWindow& w) {
            activated.push_back(w.window);
            events.push_back("activate@" + std::to_string(driver.now()));
        };
        controller->paste = [this](const std::string& text) {
            pasted.push_back(text);
            events.push_back("paste@" + std::to_string(driver.now()));
        };
        controller->copyToClipboard = [this](const std::string& text) { copied.push_back(text); };
        // Two screens side by side: the second starts at x 1280 and is 1024 x 768. The default
        // mouse point (1500, 300) therefore lies on the second screen.
        controller->screens = [] {
            return std::vector<kit::HistoryStripRules::Screen>{{{0, 0, 1280, 800}, {0, 0, 1280, 800}},
                                                               {{1280, 0, 1024, 768}, {1280, 0, 1024, 768}}};
        };
        controller->pointer = [this] { return mouse; };
        controller->reloadFolderBar();
        controller->reloadCardsCollection();
        return *controller;
    }

    void open() {
        controller->showWindow();
        // Moves test time on by 300, so anything the driver times from the moment of showing has
        // run.
        driver.advance(300);
    }

    std::vector<std::string> texts() const {
        std::vector<std::string> out;
        for (const auto& e : controller->filteredEntries()) out.push_back(e.text);
        return out;
    }

    testsupport::AnimationDriver driver;
    testsupport::TempDir dir;
    std::function<void()> onPlayerStop;  // runs when the player stops its output
    std::unique_ptr<zeduv::AudioPlayerService> player;
    std::unique_ptr<kit::TranscriptionHistory> history;
    std::unique_ptr<zeduv::HistoryWindowController> controller;
    RecordingAlerts* alerts = nullptr;
    // A made-up window with id 42, reported as current when the strip opens. activated records the
    // ids passed back, and events stamps activations and pastes with driver time, so tests can
    // check their order.
    std::optional<platform::desktop::ActiveWindow> previous = platform::desktop::ActiveWindow{42, {}, "gedit", "Gedit"};
    QPoint mouse{1500, 300};
    std::vector<unsigned long> activated;
    std::vector<std::string> pasted, copied, events;
};

}  // namespace striptest
