/*
 * Connects the history strip to the application. `wireHistoryWindow` builds one toggle, shared by
 * the tray's right click and the history hot key. The toggle makes the controller on first use,
 * refreshes it through `supplyHistoryWindow` before each showing, and closes it when it is already
 * visible. `supplyHistoryWindow` copies the application's services into the strip and builds its
 * transcribe callback with `makeHistoryTranscribe`, which runs on a detached thread and completes
 * on the main queue. Application objects are reached only through weak pointers inside the
 * callbacks, so a late call gets an empty answer instead of a dead object.
 */
#include "Zeduv/App/HistoryWindowWiring.h"

#include "Zeduv/App/App.h"
#include "Zeduv/History/HistoryWindowController.h"
#include "Zeduv/Dictation/HotkeyManager.h"
#include "Zeduv/Engines/TranscriptionServiceSource.h"
#include "Zeduv/Menu/StatusTray.h"
#include "kit/TranscriptionLanguageStore.h"
#include "platform/core/Dispatch.h"

#include <memory>

namespace zeduv {

namespace Dispatch = platform::core::Dispatch;

HistoryTranscribe makeHistoryTranscribe(std::weak_ptr<const kit::TranscriptionRouter> router,
                                        std::function<bool()> isCloudActive,
                                        std::function<std::function<void()>()> takePendingAlert) {
    return [router, isCloudActive, takePendingAlert](std::vector<float> samples, std::string language,
                                                     std::vector<std::string> words, std::string label,
                                                     std::function<void(kit::TranscriptionRouter::Result)> completion) {
        // The router is looked up at each call. If it is gone, the completion runs at once on the
        // caller's thread with an empty local result.
        auto live = router.lock();
        if (!live) {
            completion(kit::TranscriptionOutcome({}, kit::EngineAttribution::local({})));
            return;
        }
        // Decided on the calling thread before the run starts. Without an `isCloudActive`
        // callback, the local engine is used.
        const auto choice = isCloudActive && isCloudActive() ? kit::TranscriptionEngineChoice::cloud
                                                             : kit::TranscriptionEngineChoice::local;
        // Each run works on its own copy of the router.
        Dispatch::detached([copy = *live, samples = std::move(samples), language = std::move(language),
                            words = std::move(words), choice, label = std::move(label), takePendingAlert,
                            completion = std::move(completion)] {
            // Runs off the main thread on the moved-in samples, language and words.
            auto result = copy.transcribe(samples, language, words, choice, label);
            Dispatch::main().async([result = std::move(result), takePendingAlert, completion] {
                // The alert is taken and shown before the completion. Taking it empties the
                // coordinator's slot, so a later run never shows it again.
                if (takePendingAlert)
                    if (auto alert = takePendingAlert()) alert();
                completion(result);
            });
        });
    };
}

void supplyHistoryWindow(HistoryWindowController& strip, App& app) {
    const auto& coordinator = app.recordingCoordinator();
    // Null when the application has no service, so the strip sees the absence instead of a wrapper
    // around nothing.
    strip.transcriptionService =
        app.transcriptionService() ? std::make_shared<TranscriptionServiceSource>(app.transcriptionService()) : nullptr;
    strip.formattingService = coordinator ? coordinator->formattingService : nullptr;
    strip.cloudAvailability = app.cloudAvailability();
    strip.postProcessor = coordinator ? coordinator->postProcessor : nullptr;
    // Weak, so the stored words callback does not keep the vocabulary alive; once the vocabulary
    // is gone, it returns an empty list.
    std::weak_ptr<Vocabulary> vocabulary = coordinator ? coordinator->vocabulary : nullptr;
    strip.vocabularyWords = [vocabulary] {
        auto words = vocabulary.lock();
        return words ? words->wordsInUse() : std::vector<std::string>{};
    };
    // The language chosen now (the stored one, else the store's default: the system's language
    // or "auto"), until the next showing.
    strip.selectedLanguage = app.transcriptionLanguages().selectedLanguage();
    std::weak_ptr<CloudAvailability> availability = app.cloudAvailability();
    std::weak_ptr<RecordingCoordinator> weakCoordinator = coordinator;
    strip.transcribe = makeHistoryTranscribe(
        app.transcriptionRouter(),
        [availability] {
            auto a = availability.lock();
            return a && a->isCloudActive();
        },
        [weakCoordinator]() -> std::function<void()> {
            auto c = weakCoordinator.lock();
            if (!c || !c->pendingCloudKeyAlert) return {};
            auto alert = std::move(c->pendingCloudKeyAlert);
            // A moved-from `std::function` is left in an unspecified state, so the slot is cleared
            // explicitly.
            c->pendingCloudKeyAlert = nullptr;
            return alert;
        });
}

void wireHistoryWindow(App& app) {
    auto history = app.transcriptionHistory();
    if (!history) return;
    // Shared by every copy of the toggle, so the tray and the hot key act on one controller.
    auto holder = std::make_shared<std::unique_ptr<HistoryWindowController>>();
    // The hooks belong to the application's tray and hot keys, which the application outlives.
    App* owner = &app;
    auto toggle = [owner, history, holder] {
        auto& controller = *holder;
        if (controller && controller->isVisible()) {
            // Closing keeps the controller for reuse; only the first showing constructs it.
            controller->closeWindow();
            return;
        }
        if (!controller) controller = std::make_unique<HistoryWindowController>(*history);
        // Runs on every showing, including the first, before the reloads and the show.
        supplyHistoryWindow(*controller, *owner);
        controller->reloadFolderBar();
        controller->reloadCardsCollection();
        controller->showWindow();
    };
    if (StatusTray* tray = app.statusTray()) tray->onRightClick = toggle;
    // Each assignment replaces whatever hook was set before.
    if (const auto& hotkeys = app.hotkeyManager()) hotkeys->onHistoryToggle = toggle;  // Super+Shift+H
}

}  // namespace zeduv
