// TranscriptionService: turning one recording into text with the loaded recognizer.
#include "Zeduv/Engines/TranscriptionService.h"

#include "Murova/AudioChunker.h"
#include "Murova/NonSpeechTokens.h"
#include "OstrelCore/NumberFormat.h"
#include "kit/HallucinationMatcher.h"
#include "kit/VocabularyBudget.h"
#include "platform/core/Logging.h"

#include <numeric>

namespace zeduv {

using platform::core::Log::line;
using platform::core::unexpected;

namespace {

// Every recognizer failure shares the "local" domain and the recognizer code, so only the message
// tells them apart.
kit::TranscriptionError recognizerError(const std::string& message) {
    return {"local", static_cast<int>(LocalTranscriptionFailure::recognizer), message};
}

// A cancellation becomes the kit's cancelled error rather than a recognizer failure, so callers
// can tell a user's stop from a decoding fault.
kit::TranscriptionError fromStageError(const murova::ModelStageError& error) {
    if (murova::isCancellation(error)) return kit::TranscriptionError::cancelled();
    return recognizerError(murova::describe(error));
}

// Example: {"alpha", "beta"} with ", " gives "alpha, beta"; an empty list gives an empty string.
std::string joined(const std::vector<std::string>& words, const std::string& separator) {
    std::string out;
    for (std::size_t i = 0; i < words.size(); ++i) {
        if (i > 0) out += separator;
        out += words[i];
    }
    return out;
}

// Only logs and changes nothing. For each result it logs the mean avgLogprob over its segments (0
// when it has none), then every segment with special tokens stripped from its text.
void logResults(const std::vector<std::shared_ptr<murova::TranscriptionResult>>& results) {
    for (std::size_t i = 0; i < results.size(); ++i) {
        const auto segments = results[i]->segments();
        double sum = 0;
        for (const auto& s : segments) sum += s.avgLogprob;
        const double mean = segments.empty() ? 0.0 : sum / static_cast<double>(segments.size());
        line("📊 Result[" + std::to_string(i) + "]: segments=" + std::to_string(segments.size()) +
             ", avgLogprob=" + ostrelcore::formatFixed(mean, 3));
        for (std::size_t j = 0; j < segments.size(); ++j) {
            const auto& s = segments[j];
            line("   Segment[" + std::to_string(j) + "]: noSpeech=" + ostrelcore::formatFixed(s.noSpeechProb, 2) +
                 ", logprob=" + ostrelcore::formatFixed(s.avgLogprob, 3) + ", text=\"" +
                 kit::HallucinationMatcher::removeSpecialTokens(s.text) + "\"");
        }
    }
}

}  // namespace

kit::TranscriptionError TranscriptionService::notInitializedError() {
    return {"local", static_cast<int>(LocalTranscriptionFailure::notInitialized), "No local model is loaded"};
}

murova::DecodingOptions TranscriptionService::decodingOptions(const std::string& language,
                                                              const murova::WhisperTokenizer* tokenizer) {
    // Only the exact string "auto" turns on detection and leaves the language unset; any other
    // value is passed on as the forced language.
    const bool detect = language == "auto";
    // Speech never starts with a blank or ends before it begins, and brackets, music notes
    // and quotes are what a model invents over sound that is not speech.
    std::optional<std::vector<int>> nonSpeech;
    // Without a tokenizer the non-speech ids cannot be looked up, so only the blank rule applies.
    if (tokenizer) nonSpeech = murova::nonSpeechTokens(*tokenizer);
    // Temperature starts at 0, with up to 5 fallback steps of 0.2. promptTokens is left empty for
    // transcribe to fill from the vocabulary. VAD chunking is asked for here, and
    // transcribeWithRepair turns it off for windows it has already cut.
    return murova::DecodingOptions(murova::DecodingOptionsArguments{
        .verbose = false,
        .task = murova::DecodingTask::transcribe,
        .language = detect ? std::nullopt : std::optional<std::string>(language),
        .temperature = 0.0f,
        .temperatureIncrementOnFallback = 0.2f,
        .temperatureFallbackCount = 5,
        .sampleLength = 224,
        .topK = 5,
        .usePrefillPrompt = true,
        .usePrefillCache = true,
        .detectLanguage = detect,
        .skipSpecialTokens = false,
        .withoutTimestamps = false,
        .wordTimestamps = false,
        .maxInitialTimestamp = std::nullopt,
        .maxWindowSeek = std::nullopt,
        .clipTimestamps = {},
        .windowClipTime = 1.0f,
        .promptTokens = std::nullopt,
        .prefixTokens = std::nullopt,
        .suppressBlank = true,
        .supressTokens = std::move(nonSpeech),
        .compressionRatioThreshold = 2.4f,
        .logProbThreshold = -1.0f,
        .firstTokenLogProbThreshold = -1.5f,
        .noSpeechThreshold = 0.6f,
        .concurrentWorkerCount = std::nullopt,
        .chunkingStrategy = murova::ChunkingStrategy::vad,
    });
}

std::optional<std::vector<int>> TranscriptionService::promptTokens(const std::vector<std::string>& wordsInUse,
                                                                   const murova::WhisperTokenizer* tokenizer) {
    // Returns none rather than an empty list, so the caller sets no prompt at all.
    if (wordsInUse.empty() || !tokenizer) return std::nullopt;
    // Example: {"alpha", "beta"} encodes the text " alpha, beta".
    const auto tokens = tokenizer->encode(" " + joined(wordsInUse, ", "));
    const int specialBegin = tokenizer->specialTokens().specialTokenBegin;
    std::vector<int> kept;
    for (int token : tokens) {
        // Ids at or above the tokenizer's special-token start are dropped, so the prompt carries
        // no control tokens. The result can be an empty list if every id was special.
        if (token < specialBegin) kept.push_back(token);
    }
    return kept;
}

platform::core::Expected<LocalTranscript, kit::TranscriptionError> TranscriptionService::transcribe(
    const std::vector<float>& audioBuffer, const std::string& language, const platform::core::CancellationToken& cancel) {
    // The recognizer taken here serves the whole call, whatever loads meanwhile.
    const auto recognizer = this->recognizer();
    if (!recognizer) return unexpected(notInitializedError());
    // The recognizer check comes first. With a model loaded, an empty buffer returns an empty
    // transcript of zero windows without decoding anything.
    if (audioBuffer.empty()) return LocalTranscript{"", 0, 0};

    // Works on a copy, so padding never touches the caller's buffer.
    std::vector<float> audio = audioBuffer;
    // Example: a 1.2 s clip at 16 kHz (19200 samples) is zero-padded to 32000 samples, two
    // seconds; longer audio is left as it is.
    if (audio.size() < static_cast<std::size_t>(minPaddedSamples)) {
        line("🔇 Padding short audio: " + std::to_string(audio.size()) + " → " + std::to_string(minPaddedSamples) +
             " samples");
        audio.resize(minPaddedSamples, 0.0f);
    }

    const auto tokenizer = recognizer->tokenizer();
    auto options = decodingOptions(language, tokenizer.get());
    // Only the words the vocabulary budget puts in use are prompted, taken from the locked
    // snapshot of the vocabulary.
    const auto words = kit::VocabularyBudget::split(vocabularyWords()).inUse;
    if (auto prompt = promptTokens(words, tokenizer.get())) {
        options.promptTokens = std::move(prompt);
        line("📖 Using vocabulary prompt: " + joined(words, ", "));
    }

    LocalTranscript transcript;
    // The repair step fills in windowCount and lostWindows on transcript; the text is set further
    // down.
    auto results = transcribeWithRepair(audio, options, *recognizer, transcript, cancel);
    if (!results) return unexpected(results.error());

    logResults(*results);
    // An empty result array is only logged. It yields empty text, not an error, unless windows
    // were lost.
    if (results->empty()) line("⚠️ Murova returned empty results array");

    // Segments of every window are flattened in result order, so the hallucination filter sees the
    // whole recording at once.
    std::vector<kit::TranscriptSegment> segments;
    for (const auto& result : *results) {
        for (const auto& segment : result->segments()) {
            segments.push_back({segment.text, segment.noSpeechProb, segment.avgLogprob});
        }
    }
    // The local rules of the process-wide phrase set decide which segments survive and how they
    // are joined into text.
    transcript.text = hallucinationFilter_->local().filter(segments);
    // Lost windows and no text from the others: the speech may all be in the lost ones, so
    // this is a failure the caller keeps the recording for, not a silent recording.
    if (transcript.incomplete() && transcript.text.empty()) {
        return unexpected(recognizerError(std::to_string(transcript.lostWindows) + " of " +
                                          std::to_string(transcript.windowCount) +
                                          " window(s) could not be decoded and the others gave no text"));
    }
    // Some windows were lost but others gave text, so the call still succeeds. The gap shows only
    // in this log and in incomplete() for the caller.
    if (transcript.incomplete()) {
        line("⚠️ Transcript incomplete: " + std::to_string(transcript.lostWindows) + " of " +
             std::to_string(transcript.windowCount) + " window(s) could not be decoded and are missing from the text");
    }
    return transcript;
}

platform::core::Expected<std::vector<std::shared_ptr<murova::TranscriptionResult>>, kit::TranscriptionError>
TranscriptionService::transcribeWithRepair(const std::vector<float>& audio, const murova::DecodingOptions& options,
                                           LocalRecognizer& recognizer, LocalTranscript& transcript,
                                           const platform::core::CancellationToken& cancel) {
    using Results = std::vector<std::shared_ptr<murova::TranscriptionResult>>;
    // Decodes the whole buffer in one call and leaves chunking to the recognizer. windowCount is
    // reset to 1 and lostWindows stays 0, because a failure here fails the call.
    auto whole = [&]() -> platform::core::Expected<Results, kit::TranscriptionError> {
        transcript.windowCount = 1;
        auto outcome = recognizer.transcribe(audio, options, cancel);
        if (!outcome) return unexpected(fromStageError(outcome.error()));
        return outcome.value();
    };

    // A recognizer that reports no window size is treated as 480000 samples, 30 s at 16 kHz. Audio
    // up to that length skips chunking entirely.
    const int windowSamples = recognizer.windowSamples().value_or(defaultWindowSamples);
    if (audio.size() <= static_cast<std::size_t>(windowSamples)) return whole();

    murova::VADAudioChunker chunker(windowPaddingSamples, recognizer.voiceActivityDetector());
    // The detector-driven chunker cuts the audio into windows using windowPaddingSamples as
    // padding; a chunking error becomes a recognizer error.
    auto chunked = chunker.chunkAll(audio, windowSamples, options);
    if (!chunked) return unexpected(recognizerError(chunked.error().message()));
    const auto& windows = chunked.value();
    // Fewer than two windows leaves nothing to parallelise, so the whole-buffer path is used
    // instead.
    if (windows.size() < 2) return whole();
    // Checked before the concurrent pass, so a cancel that arrives during chunking does not start
    // decoding.
    if (cancel.isCancelled()) return unexpected(kit::TranscriptionError::cancelled());

    // arrays and offsets run parallel to windows, with index i of each describing window i; the
    // repair loop and the final seek update depend on this.
    std::vector<std::vector<float>> arrays;
    std::vector<std::int64_t> offsets;
    for (const auto& window : windows) {
        arrays.push_back(window.audioSamples);
        offsets.push_back(window.seekOffsetIndex);
    }

    // The windows are chunks already: the recognizer must decode each as it is, not chunk
    // it again.
    auto firstOptions = options;
    firstOptions.clipTimestamps.clear();
    firstOptions.chunkingStrategy = murova::ChunkingStrategy::none;
    // When the store has learned a cap, it limits how many windows decode at once; otherwise
    // concurrentWorkerCount stays unset.
    if (const auto cap = adaptiveConcurrency_.cap()) {
        firstOptions.concurrentWorkerCount = *cap;
        line("🧠 First pass capped at " + std::to_string(*cap) + " concurrent windows (device-learned)");
    }
    auto results = recognizer.transcribeWithOptions(arrays, std::vector<murova::DecodingOptions>(windows.size(), firstOptions),
                                                    offsets, cancel);
    // One outcome per window; a short answer counts its missing windows as failed.
    results.resize(windows.size(), platform::core::unexpected(murova::ModelStageError(murova::WhisperError::transcriptionFailed(
                                        "The recognizer gave no result for this window"))));
    // A cancel during the first pass returns before any repair, and the partial results are
    // discarded.
    if (cancel.isCancelled()) return unexpected(kit::TranscriptionError::cancelled());

    std::vector<std::size_t> failed;
    for (std::size_t i = 0; i < results.size(); ++i) {
        // Failed indexes are collected in window order, so retried outcomes map back to the right
        // windows.
        if (!results[i]) failed.push_back(i);
    }
    // This count is taken before repair shrinks the failed list, so the concurrency store learns
    // only from the concurrent first pass.
    const int firstPassFailures = static_cast<int>(failed.size());

    if (!failed.empty()) {
        line("🔧 Repair: " + std::to_string(firstPassFailures) + "/" + std::to_string(windows.size()) +
             " window(s) failed the concurrent pass — re-decoding serially");
        auto repairOptions = options;
        repairOptions.clipTimestamps.clear();
        repairOptions.chunkingStrategy = murova::ChunkingStrategy::none;
        // Repair passes run with a single worker, unlike the first pass.
        repairOptions.concurrentWorkerCount = 1;
        // Example: with repairAttempts at 2, windows that fail the concurrent pass get at most two
        // serial passes. Each pass retries only the windows still failing after the previous one.
        for (int attempts = 1;; ++attempts) {
            std::vector<std::vector<float>> retryArrays;
            std::vector<std::int64_t> retryOffsets;
            for (auto index : failed) {
                retryArrays.push_back(arrays[index]);
                retryOffsets.push_back(offsets[index]);
            }
            auto retried = recognizer.transcribeWithOptions(
                retryArrays, std::vector<murova::DecodingOptions>(failed.size(), repairOptions), retryOffsets, cancel);
            if (cancel.isCancelled()) return unexpected(kit::TranscriptionError::cancelled());
            std::vector<std::size_t> stillFailing;
            for (std::size_t k = 0; k < failed.size(); ++k) {
                // If the retry answers with fewer outcomes, windows it did not cover keep their
                // earlier failure and count as still failing.
                if (k < retried.size()) results[failed[k]] = std::move(retried[k]);
                if (!results[failed[k]]) stillFailing.push_back(failed[k]);
            }
            if (stillFailing.empty()) {
                line("✅ Repair recovered all windows");
                failed.clear();
                break;
            }
            // After the last allowed attempt, the windows still failing stay as failures in
            // results and become lostWindows.
            if (attempts == repairAttempts) {
                line("⚠️ Repair exhausted: " + std::to_string(stillFailing.size()) + " window(s) still failing after " +
                     std::to_string(repairAttempts) + " serial attempts — they will be dropped");
                failed = std::move(stillFailing);
                break;
            }
            failed = std::move(stillFailing);
        }
    }

    // Reached only past the concurrent pass, so whole-buffer decodes, chunking errors and
    // cancelled calls teach the store nothing.
    adaptiveConcurrency_.record(static_cast<int>(windows.size()), firstPassFailures);
    transcript.windowCount = static_cast<int>(windows.size());
    transcript.lostWindows = static_cast<int>(failed.size());
    // The per-window outcomes, failures included, are handed with the windows to the library's
    // seek-offset update, and its return value becomes this function's result.
    return murova::AudioChunking::updateSeekOffsetsForResults(results, windows);
}

}  // namespace zeduv
