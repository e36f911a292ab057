// Re-transcription and re-styling of history entries (operations of HistoryWindowController).
//
// A re-transcription reads the entry's recording on a background thread, transcribes it
// with the user's engine (or the on-device service), cleans the text with the current
// replacement rules, rewrites it with the active AI style when one is selected and writes
// the new fields back on the main thread. A re-style rewrites the entry's raw transcript
// with the active style. Failures only reach the log (a failed re-style also beeps) and
// leave the entry as it was. An entry runs one of the two at a time.
#include "Zeduv/History/HistoryWindowController.h"

#include "Zeduv/Dictation/RecordingCoordinator.h"
#include "kit/TranscriptionHistory.h"

#include "Zeduv/Foundation/L.h"
#include "Zeduv/Engines/CloudAvailability.h"
#include "Zeduv/Engines/LocalModelSource.h"
#include "Zeduv/History/HistoryCardView.h"
#include "Zeduv/History/HistoryCollectionRow.h"
#include "Zeduv/Rewriting/AIStylesService.h"
#include "Zeduv/Rewriting/FormattingService.h"
#include "kit/InsertionPlan.h"
#include "kit/ReplacementRules.h"
#include "kit/TranscriptPostProcessor.h"
#include "kit/Typography.h"
#include "kit/WAVWriter.h"
#include "platform/core/Defaults.h"
#include "platform/core/Dispatch.h"
#include "platform/core/Logging.h"
#include "platform/core/Text.h"

#include <QPointer>

namespace zeduv {

namespace Log = platform::core::Log;
namespace Emoji = platform::core::Emoji;
namespace Dispatch = platform::core::Dispatch;

namespace {

std::string describe(const kit::WAVWriter::WAVError& error) {
    switch (error.kind) {
        case kit::WAVWriter::WAVError::Kind::invalidFile: return "invalidFile: the recording holds no samples";
        case kit::WAVWriter::WAVError::Kind::fileSystem: break;
        case kit::WAVWriter::WAVError::Kind::tooLong: return "tooLong";
    }
    return "the recording cannot be read: " + error.message;
}

// The first `count` user-perceived characters.
std::string prefix(const std::string& text, std::size_t count) {
    std::string out;
    std::size_t n = 0;
    for (const auto& g : platform::core::Text::graphemes(text)) {
        if (n++ == count) break;
        out += g;
    }
    return out;
}

}  // namespace

// --- Shared steps

std::string HistoryWindowController::cleaned(const std::string& text) const {
    const std::vector<kit::ReplacementRule> rules = postProcessor ? postProcessor->rules() : std::vector<kit::ReplacementRule>{};
    return kit::ReplacementRules::apply(kit::Typography::normalizeDashes(text), rules);
}

bool HistoryWindowController::styleWanted() const {
    if (!formattingService) return false;
    const auto id = platform::core::Defaults::standard().string(AIStylesService::selectedStyleKey);
    return id && *id != RecordingCoordinator::noneStyleID;
}

bool HistoryWindowController::entryExists(const std::string& entryID) const {
    for (const auto& e : history_.entries())
        if (e.id == entryID) return true;
    return false;
}

std::string HistoryWindowController::currentEngineDisplayName() const {
    if (!transcriptionService) return {};
    if (cloudAvailability && cloudAvailability->isCloudActive()) return L("history.ind.cloud.tip.title");
    return transcriptionService->modelLabel();
}

// --- Busy indicators

// The card that shows an entry, when it is in the collection now.
HistoryCardView* HistoryWindowController::cardForEntry(const std::string& entryID) const {
    for (std::size_t k = 0; k < filteredEntries_.size(); ++k)
        if (filteredEntries_[k].id == entryID) return cardView(int(k));
    return nullptr;
}

void HistoryWindowController::setRetryIndicator(const std::string& entryID, bool retrying) {
    if (auto* card = cardForEntry(entryID)) card->setRetrying(retrying);
}

void HistoryWindowController::setRestyleIndicator(const std::string& entryID, bool restyling) {
    if (auto* card = cardForEntry(entryID)) card->setRestyling(restyling);
}

// --- Re-transcription

void HistoryWindowController::retryTranscription(const kit::TranscriptionEntry& entry) {
    // Never a path of our own making: the store names the recording, and only when it exists.
    const auto url = history_.audioURL(entry);
    if (!url) return;
    if (!transcriptionService || !transcriptionService->hasRecognizer() || transcriptionService->loading()) {
        Log::event(Emoji::warning, "Cannot retry: model not ready");
        return;
    }
    // One run per entry: a re-style writing back its older source would undo the new text.
    if (retryingIDs.count(entry.id) || restylingIDs.count(entry.id)) return;
    retryingIDs.insert(entry.id);
    setRetryIndicator(entry.id, true);
    Log::event(Emoji::modelSwitch, "Retrying transcription for entry " + entry.id + "...");

    QPointer<HistoryWindowController> self(this);
    Dispatch::background().async([self, entry, path = *url]() mutable {
        auto samples = kit::WAVWriter::read(path);
        Dispatch::main().async([self = std::move(self), entry = std::move(entry), samples = std::move(samples)]() mutable {
            if (!self) return;
            if (!samples)
                self->retryFailed(entry.id, describe(samples.error()));
            else
                self->retryWithSamples(entry, std::move(*samples));
        });
    });
}

void HistoryWindowController::retryWithSamples(const kit::TranscriptionEntry& entry, std::vector<float> samples) {
    auto service = transcriptionService;
    if (!service) {
        retryFailed(entry.id, "no transcription service");
        return;
    }
    const std::string label = service->modelLabel();
    QPointer<HistoryWindowController> self(this);
    TranscribeCompletion done = [self, entry](TranscribeResult result) {
        Dispatch::main().async([self, entry, result = std::move(result)]() mutable {
            if (self) self->retryTranscribed(entry, std::move(result));
        });
    };
    if (transcribe) {
        std::vector<std::string> words = vocabularyWords ? vocabularyWords() : std::vector<std::string>{};
        auto run = transcribe;
        run(std::move(samples), selectedLanguage, std::move(words), label, std::move(done));
        return;
    }
    // The on-device service blocks its caller and applies its own vocabulary.
    Dispatch::detached([service, samples = std::move(samples), language = selectedLanguage, label, done = std::move(done)] {
        auto text = service->transcribe(samples, language);
        if (!text)
            done(platform::core::unexpected(text.error()));
        else
            done(kit::TranscriptionOutcome(std::move(*text), kit::EngineAttribution::local(label)));
    });
}

void HistoryWindowController::retryTranscribed(const kit::TranscriptionEntry& entry, TranscribeResult result) {
    if (!result) {
        retryFailed(entry.id, result.error().description());
        return;
    }
    // A blank result is no transcript: formatted, it would replace good text with " . ".
    const std::string text = platform::core::Text::trimmed(cleaned(result->text));
    if (text.empty()) {
        Log::event(Emoji::warning, "Retry returned empty text");
        retryingIDs.erase(entry.id);
        setRetryIndicator(entry.id, false);
        return;
    }
    const std::string engine = RecordingCoordinator::engineLabel(result->engine);
    const std::string plain = RecordingCoordinator::formatTranscription(text, kit::InsertionPlan::unknown);
    if (!styleWanted()) {
        finishRetry(entry.id, {plain, std::nullopt, std::nullopt, std::nullopt, engine, std::nullopt});
        return;
    }
    const kit::AIStyle style = formattingService->stylesService().activeStyle();
    QPointer<HistoryWindowController> self(this);
    formattingService->format(text, [self, id = entry.id, plain, raw = result->text, engine, style](kit::FormattingResult rewrite) {
        if (!self) return;
        if (rewrite) {
            self->finishRetry(id, {*rewrite, raw, std::string(RecordingCoordinator::styleModelName), style.name, engine, std::nullopt});
            return;
        }
        Log::event(Emoji::warning, "LLM formatting failed during retry: " + std::string(kit::name(rewrite.error())));
        self->finishRetry(id, {plain, raw, std::nullopt, std::nullopt, engine, true});
    });
}

void HistoryWindowController::finishRetry(const std::string& entryID, const EntryRewrite& rewrite) {
    retryingIDs.erase(entryID);
    if (!entryExists(entryID)) {
        // Removed for good while the run went on: nothing is written, and nothing succeeded.
        Log::event(Emoji::warning, "Retry result dropped: entry " + entryID + " no longer exists");
        setRetryIndicator(entryID, false);
        return;
    }
    history_.updateEntry(entryID, rewrite.text, rewrite.rawText, rewrite.formattedByModel, rewrite.formattedByStyle,
                         rewrite.engine, rewrite.formattingFailed);
    reloadFolderBar();
    reloadCardsCollection();
    Log::event(Emoji::modelSwitch, "Retry succeeded: \"" + prefix(rewrite.text, 50) + "\"");
}

void HistoryWindowController::retryFailed(const std::string& entryID, const std::string& why) {
    retryingIDs.erase(entryID);
    setRetryIndicator(entryID, false);
    Log::event(Emoji::failure, "Retry transcription failed: " + why);
}

// --- Re-style

void HistoryWindowController::restyleEntry(const kit::TranscriptionEntry& entry) {
    if (!formattingService) return;
    if (!styleWanted()) {
        Log::event(Emoji::warning, "Cannot re-style: no AI style active");
        return;
    }
    if (restylingIDs.count(entry.id) || retryingIDs.count(entry.id)) return;
    // Nothing to rewrite before the recording has been transcribed.
    if (entry.transcriptionFailed.value_or(false)) return;
    const std::string source = entry.rawText ? *entry.rawText : entry.text;
    const std::string cleanedSource = cleaned(source);
    restylingIDs.insert(entry.id);
    setRestyleIndicator(entry.id, true);

    auto service = formattingService;
    const kit::AIStyle style = service->stylesService().activeStyle();
    QPointer<HistoryWindowController> self(this);
    service->format(cleanedSource, [self, entry, source, cleanedSource, style](kit::FormattingResult result) {
        if (self) self->restyled(entry, source, cleanedSource, style, result);
    });
}

void HistoryWindowController::restyled(const kit::TranscriptionEntry& entry, const std::string& source,
                                       const std::string& cleanedSource, const kit::AIStyle& style,
                                       const kit::FormattingResult& result) {
    if (!result) {
        Log::event(Emoji::warning, "Re-style failed: " + std::string(kit::name(result.error())));
        if (beep) beep();
    } else if (entryExists(entry.id)) {
        const std::string text = RecordingCoordinator::applyPostLLM(*result, cleanedSource, style, kit::InsertionPlan::unknown);
        history_.updateEntry(entry.id, text, source, std::string(RecordingCoordinator::styleModelName), style.name,
                             entry.engine, false);
        reloadCardsCollection();
    }
    restylingIDs.erase(entry.id);
    setRestyleIndicator(entry.id, false);
}

}  // namespace zeduv
