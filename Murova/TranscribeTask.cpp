/*
 * Transcribes a whole audio buffer window by window. run checks that every component is present,
 * builds one decoder state that starts with the start-of-transcript token, optionally prefills it,
 * and splits the audio into seek clips. For each clip, runWindow pads one window, computes its
 * log-mel features and encodes them. It then decodes the window through decodeWithFallback and
 * asks the segment seeker for segments and the next seek point, optionally refined by word
 * timestamps. A RunState shared by these three methods carries the options, the decoder state, the
 * seek position and the accumulated segments and tokens. The decoder state is reset to its
 * prefilled length after every window and before every retried attempt, while timings accumulate
 * in timings_ across the run.
 */
#include "Murova/TranscribeTask.h"

#include "Murova/Constants.h"
#include "Murova/TokenSampler.h"
#include "OstrelCore/Logging.h"
#include "OstrelCore/NumberFormat.h"
#include "OstrelCore/NumericCast.h"
#include "platform/core/Json.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>

namespace murova {

using ostrelcore::Logging;
using ostrelcore::formatFixed;
using platform::core::unexpected;

namespace {

// Samples per second of the input audio; seek, window and clip positions are all counted in
// samples at this rate.
constexpr std::int64_t sampleRate = 16000;

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// Wall-clock seconds since the platform's reference date, so that pipelineStart and fullPipeline
// share one scale.
double absoluteNow() { return platform::core::ReferenceDate::secondsSince2001(platform::core::ReferenceDate::now()); }

std::string dateDescription() {
    const std::time_t now = std::time(nullptr);
    std::tm utc{};
    gmtime_r(&now, &utc);
    char text[32];
    // gmtime_r fills a UTC time, so the offset written is always +0000.
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S +0000", &utc);
    return text;
}

// The shortest decimal that reads back as the same half-precision value, with ".0" on
// whole numbers.
std::string describeHalf(Float16 value) {
    const float f = value.toFloat();
    if (!std::isfinite(f)) return std::isnan(f) ? "nan" : (f < 0 ? "-inf" : "inf");
    char text[32];
    // Tries more and more digits until the printed number rounds back to the same half value. E.g.
    // half 0.2 is 0.199951171875, and "0.2" already reads back to it at precision 1.
    for (int precision = 1; precision <= 9; ++precision) {
        std::snprintf(text, sizeof text, "%.*g", precision, static_cast<double>(f));
        float parsed = 0;
        std::from_chars(text, text + std::strlen(text), parsed);
        if (platform::ml::roundToHalf(parsed) == f) break;
    }
    std::string out = text;
    // Added only when the text holds no point, exponent or "n", so 1 becomes "1.0" while "1e+05"
    // stays as it is.
    if (out.find_first_of(".en") == std::string::npos) out += ".0";
    return out;
}

// Three significant digits, always with a point as the decimal separator.
std::string threeDigits(float value) {
    char text[32];
    // to_chars ignores the locale. E.g. 1.23456 gives "1.23" and 12.0 gives "12".
    const auto written = std::to_chars(text, text + sizeof text, value, std::chars_format::general, 3);
    return std::string(text, written.ptr);
}

std::string tokenStrings(const WhisperTokenizer& tokenizer, const std::vector<int>& ids) {
    std::string out = "[";
    for (std::size_t i = 0; i < ids.size(); ++i) {
        if (i > 0) out += ", ";
        // An id the tokenizer cannot name shows as an empty string, so the log line is still
        // written.
        out += "\"" + tokenizer.convertIdToToken(ids[i]).value_or("") + "\"";
    }
    return out + "]";
}

std::string clipList(const std::vector<SeekClip>& clips) {
    std::string out = "[";
    for (std::size_t i = 0; i < clips.size(); ++i) {
        if (i > 0) out += ", ";
        out += "(start: " + std::to_string(clips[i].start) + ", end: " + std::to_string(clips[i].end) + ")";
    }
    return out + "]";
}

void addDecoderTimings(TranscriptionTimings& into, const TranscriptionTimings& from) {
    // The earliest first-token time is kept; every other field is summed.
    into.firstTokenTime = std::min(into.firstTokenTime, from.firstTokenTime);
    into.decodingPredictions += from.decodingPredictions;
    into.decodingFiltering += from.decodingFiltering;
    into.decodingSampling += from.decodingSampling;
    into.decodingKvCaching += from.decodingKvCaching;
    into.decodingNonPrediction += from.decodingNonPrediction;
    into.totalDecodingLoops += from.totalDecodingLoops;
    into.totalKVUpdateRuns += from.totalKVUpdateRuns;
}

// The alignment rows from `firstRow` on, so that row 0 is the start of transcript when a
// previous-text prompt sits before it in the cache.
MLMultiArray rowsFrom(const MLMultiArray& weights, std::int64_t firstRow) {
    const auto& shape = weights.shape();
    // The array comes back as is when there is nothing to drop, when it is not two-dimensional, or
    // when the offset would leave no rows.
    if (firstRow <= 0 || shape.size() != 2 || firstRow >= shape[0]) return weights;
    MLMultiArray shifted({shape[0] - firstRow, shape[1]}, weights.dataType());
    const std::size_t rowBytes = static_cast<std::size_t>(shape[1]) * platform::ml::elementSize(weights.dataType());
    // Copies the remaining rows as one block. E.g. shape [10, 1500] with firstRow 3 gives [7,
    // 1500], holding rows 3 to 9.
    std::memcpy(shifted.mutableData(), static_cast<const unsigned char*>(weights.data()) + static_cast<std::size_t>(firstRow) * rowBytes,
                static_cast<std::size_t>(shape[0] - firstRow) * rowBytes);
    return shifted;
}

// A cache record whose alignment weights are a copy, not the decoder state's array.
std::shared_ptr<DecodingCache> detachedAlignment(const std::shared_ptr<DecodingCache>& cache) {
    // A null cache, or one without alignment weights, is returned as is. Otherwise only the
    // weights are copied, and the key and value caches stay shared.
    if (!cache || !cache->alignmentWeights) return cache;
    const MLMultiArray& weights = *cache->alignmentWeights;
    MLMultiArray copy(weights.shape(), weights.dataType());
    std::memcpy(copy.mutableData(), weights.data(), weights.byteCount());
    return std::make_shared<DecodingCache>(cache->keyCache, cache->valueCache, std::move(copy));
}

class SignpostScope {
public:
    // name_ is a view, so the name must outlive the scope; both uses in this file pass string
    // literals.
    explicit SignpostScope(std::string_view name)
        : name_(name), interval_(Logging::beginSignpost(name, Logging::TranscribeTask::signposter())) {}
    ~SignpostScope() { Logging::endSignpost(name_, interval_, Logging::TranscribeTask::signposter()); }
    SignpostScope(const SignpostScope&) = delete;
    SignpostScope& operator=(const SignpostScope&) = delete;

private:
    std::string_view name_;
    ostrelcore::SignpostInterval interval_;
};

}  // namespace

// Per-run state passed through run, runWindow and decodeWithFallback; it lives only for one call
// of run.
struct TranscribeTask::RunState {
    DecodingOptions options;
    int maxTokenContext = Constants::maxTokenContext;
    std::optional<std::string> detectedLanguage;
    std::vector<TranscriptionSegment> allSegments;
    std::vector<int> allTokens;
    std::shared_ptr<DecodingInputsType> decoderInputs;
    // Cache length after the prefill prompt. Every reset returns the decoder state to this length,
    // so later windows start from the prompt alone.
    int prefilledCacheSize = 0;
    int fallbackCount = 0;
    std::int64_t seek = 0;
    std::int64_t windowSamples = Constants::defaultWindowSamples;
    std::int64_t windowPadding = 0;
    // The window being decoded, counted from 0 in this run; read by the progress wrapper.
    std::shared_ptr<std::atomic<int>> windowId = std::make_shared<std::atomic<int>>(0);
    // Counts the windows begun in this run. Each window stores the current value before
    // incrementing it, so ids run 0, 1, 2 and so on.
    int windowsStarted = 0;

    void resetDecoderInputs() const {
        if (decoderInputs) decoderInputs->reset(prefilledCacheSize, maxTokenContext);
    }
};

// A missing progress object or audio processor is replaced by a default one. The model components
// and tokenizer may still be null here; run checks them.
TranscribeTask::TranscribeTask(TranscriptionTimings currentTimings, std::shared_ptr<Progress> progress,
                               std::shared_ptr<AudioProcessing> audioProcessor, std::shared_ptr<AudioEncoding> audioEncoder,
                               std::shared_ptr<FeatureExtracting> featureExtractor,
                               std::shared_ptr<SegmentSeeking> segmentSeeker, std::shared_ptr<TextDecoding> textDecoder,
                               std::shared_ptr<WhisperTokenizer> tokenizer)
    : timings_(currentTimings),
      progress_(progress ? std::move(progress) : std::make_shared<Progress>()),
      audioEncoder_(std::move(audioEncoder)),
      featureExtractor_(std::move(featureExtractor)),
      segmentSeeker_(std::move(segmentSeeker)),
      textDecoder_(std::move(textDecoder)),
      audioProcessor_(audioProcessor ? std::move(audioProcessor) : std::make_shared<AudioProcessor>()),
      tokenizer_(std::move(tokenizer)) {}

// Hook called with each padded window before feature extraction; here it does nothing.
void TranscribeTask::windowPreprocess(const AudioProcessorOutputType&, std::int64_t, std::int64_t) {}

// Hook over each window's segments before they are reported and kept; here it returns them
// unchanged.
std::vector<TranscriptionSegment> TranscribeTask::windowPostProcess(std::int64_t, std::int64_t,
                                                                    std::vector<TranscriptionSegment> originalSegments) {
    return originalSegments;
}

std::vector<Float16> TranscribeTask::fallbackTemperatures(const DecodingOptions& options) {
    const Float16 start(options.temperature);
    const Float16 increment(options.temperatureIncrementOnFallback);
    std::vector<Float16> temperatures;
    // Gives count + 1 temperatures, each start + i × increment, with every step rounded to half
    // precision. E.g. start 0, increment 0.2 and count 5 give half values near 0, 0.2, 0.4, 0.6,
    // 0.8 and 1.0. A negative count gives an empty list.
    for (int i = 0; i <= options.temperatureFallbackCount; ++i) {
        const Float16 step(increment.toFloat() * Float16(static_cast<float>(i)).toFloat());
        temperatures.push_back(Float16(start.toFloat() + step.toFloat()));
    }
    return temperatures;
}

std::shared_ptr<TranscriptionResult> TranscribeTask::finalizeTranscriptionResult(const std::vector<int>& tokens,
                                                                                 std::vector<TranscriptionSegment> segments,
                                                                                 const std::optional<std::string>& language,
                                                                                 const TranscriptionTimings& timings) {
    std::vector<int> textTokens;
    // Without a tokenizer no token passes the filter and nothing is decoded, so the text is empty.
    const int specialBegin = tokenizer_ ? tokenizer_->specialTokens().specialTokenBegin : 0;
    for (int token : tokens)
        if (token < specialBegin) textTokens.push_back(token);
    std::string_view text;
    const std::string decoded = tokenizer_ ? tokenizer_->decode(textTokens) : std::string();
    // Only spaces and tabs are trimmed, so outer newlines stay in the text.
    text = decoded;
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    // A run with no detected language reports the default language code.
    return std::make_shared<TranscriptionResult>(std::string(text), std::move(segments),
                                                 language.value_or(std::string(Constants::defaultLanguageCode)), timings);
}

TranscribeResult TranscribeTask::run(std::span<const float> audioArray, std::optional<DecodingOptions> decodeOptions,
                                     TranscriptionCallback callback, const platform::core::CancellationToken& cancellation) {
    SignpostScope signpost("TranscribeAudio");
    // Every model component must be present before any timing or logging starts.
    if (!textDecoder_ || !featureExtractor_ || !audioEncoder_ || !segmentSeeker_) {
        return unexpected(WhisperError::modelsUnavailable());
    }
    if (!tokenizer_) return unexpected(WhisperError::tokenizerUnavailable());

    // min keeps an earlier start already set in the timings passed to the constructor.
    timings_.pipelineStart = std::min(timings_.pipelineStart, absoluteNow());
    Logging::debug("Starting pipeline at: " + dateDescription());

    RunState state;
    state.options = decodeOptions.value_or(DecodingOptions());
    // verbose follows the logger, whatever the caller passed: any log level other than none turns
    // it on.
    state.options.verbose = Logging::shared().logLevel() != ostrelcore::LogLevel::none;
    // A window fills the cache past the sample length (the prompt comes first): a reset
    // clears every position.
    state.maxTokenContext = textDecoder_->kvCacheMaxSequenceLength().value_or(Constants::maxTokenContext);
    const DecodingOptions& options = state.options;
    const auto n = static_cast<std::int64_t>(audioArray.size());

    // E.g. 480000 samples with clip timestamps that start at 5 seconds count as 30 − 5 = 25
    // seconds of input.
    timings_.inputAudioSeconds = static_cast<double>(n) / static_cast<double>(sampleRate) -
                                 (options.clipTimestamps.empty() ? 0.0 : static_cast<double>(options.clipTimestamps.front()));

    // Decoder state for the whole run.
    const auto initStart = Clock::now();
    // One decoder state serves the whole run. Each window resets it to the prefilled length
    // instead of building a new one.
    auto prepared = textDecoder_->prepareDecoderInputs({tokenizer_->specialTokens().startOfTranscriptToken});
    if (!prepared) return unexpected(prepared.error());
    state.decoderInputs = prepared.value();
    timings_.decodingInit = secondsSince(initStart);
    Logging::debug("Decoder init time: " + ostrelcore::describeFloat(timings_.decodingInit, false));

    const auto prefillStart = Clock::now();
    if (options.usePrefillPrompt) {
        auto prefilled = textDecoder_->prefillDecoderInputs(state.decoderInputs, options, cancellation);
        if (!prefilled) return unexpected(prefilled.error());
        state.decoderInputs = prefilled.value();
    }
    // The cache length at index 0, or 0 when the decoder state reports none.
    state.prefilledCacheSize = static_cast<int>(state.decoderInputs->cacheLength().value(0).value_or(0));
    timings_.prefill = secondsSince(prefillStart);
    Logging::debug("Prefill time: " + ostrelcore::describeFloat(timings_.prefill, false));
    Logging::debug("Prefill prompt: " + tokenStrings(*tokenizer_, state.decoderInputs->initialPrompt()));

    auto clips = options.prepareSeekClips(n);
    if (!clips) return unexpected(clips.error());
    Logging::debug("Decoding seek clips: " + clipList(clips.value()));
    std::int64_t totalUnits = 0;
    // Progress counts samples: each clip adds its length, and a clip whose end comes before its
    // start adds nothing.
    for (const auto& clip : clips.value()) totalUnits += std::max<std::int64_t>(0, clip.end - clip.start);
    progress_->setTotalUnitCount(totalUnits);
    const auto windowingStart = Clock::now();

    // The clip-time padding in samples, e.g. 1.0 second gives 16000. A value that cannot be
    // truncated to an integer stops the run with an error.
    const auto padding = ostrelcore::checkedTruncate<std::int64_t>(options.windowClipTime * 16000.0f);
    if (!padding) {
        return unexpected(WhisperError::transcriptionFailed("Invalid windowClipTime: " +
                                                            ostrelcore::describeFloat(options.windowClipTime, true)));
    }
    state.windowPadding = *padding;

    for (const auto& clip : clips.value()) {
        // A clip that starts outside the audio holds no window.
        if (clip.start < 0 || clip.start >= n) continue;
        // Progress before this clip. A window's progress is this base plus how far its new seek
        // lies into the clip.
        const std::int64_t startProgress = progress_->completedUnitCount();
        const auto windowSamples = featureExtractor_->windowSamples();
        // The feature extractor's window length when it reports a positive one, else the default.
        state.windowSamples = windowSamples && *windowSamples > 0 ? *windowSamples : Constants::defaultWindowSamples;
        state.seek = clip.start;
        // Windows start only before the last windowPadding samples of the clip and before the end
        // of the audio. E.g. with a clip [0, 480000] and padding 16000, a seek at or past 464000
        // ends the clip.
        while (state.seek < clip.end - state.windowPadding && state.seek < clip.end && state.seek < n) {
            // A successful runWindow always moves state.seek forward, which is what ends this
            // loop.
            auto window = runWindow(state, audioArray, clip.start, clip.end, startProgress, callback, cancellation);
            if (!window) return unexpected(window.error());
        }
    }

    // Marked complete at the end even when clips left parts of the audio out.
    progress_->setCompletedUnitCount(progress_->totalUnitCount());
    timings_.decodingLoop = secondsSince(windowingStart);
    timings_.fullPipeline = absoluteNow() - timings_.pipelineStart;
    return finalizeTranscriptionResult(state.allTokens, std::move(state.allSegments), state.detectedLanguage, timings_);
}

platform::core::Expected<void, ModelStageError> TranscribeTask::runWindow(RunState& state, std::span<const float> audio,
                                                                          std::int64_t clipStart, std::int64_t clipEnd,
                                                                          std::int64_t startProgress,
                                                                          const TranscriptionCallback& callback,
                                                                          const platform::core::CancellationToken& cancellation) {
    const DecodingOptions& options = state.options;
    const auto n = static_cast<std::int64_t>(audio.size());
    const std::int64_t seek = state.seek;
    // The window is bounded by the model's window length, the end of the audio and the end of the
    // clip. E.g. with 480000-sample windows, 500000 samples of audio and seek 480000, it holds
    // 20000 samples.
    const std::int64_t segmentSize = std::min({state.windowSamples, n - seek, clipEnd - seek});
    const std::int64_t windowEnd = seek + segmentSize;
    const float seekSeconds = static_cast<float>(seek) / 16000.0f;
    const float endSeconds = static_cast<float>(windowEnd) / 16000.0f;
    Logging::debug("Decoding Seek: " + std::to_string(seek) + " (" + formatFixed(seekSeconds, 2) + "s)");
    Logging::debug("Decoding Window Size: " + std::to_string(segmentSize) + " (" + formatFixed(endSeconds - seekSeconds, 2) +
                   "s)");

    // Audio.
    auto stepStart = Clock::now();
    const auto window = audio.subspan(static_cast<std::size_t>(seek), static_cast<std::size_t>(segmentSize));
    // padOrTrim brings the window to the model's length from offset 0, so a short tail is padded
    // up to windowSamples.
    const std::shared_ptr<AudioProcessorOutputType> padded = audioProcessor_->padOrTrim(window, 0, state.windowSamples);
    if (!padded) return unexpected(WhisperError::transcriptionFailed("Audio samples are nil"));
    windowPreprocess(*padded, seek, segmentSize);
    timings_.audioProcessing += secondsSince(stepStart);
    timings_.totalAudioProcessingRuns += 1;
    // Cancellation is checked between stages, so a cancelled run stops before the next model call.
    if (cancellation.isCancelled()) return unexpected(cancellationError());

    // Mel spectrogram.
    stepStart = Clock::now();
    auto mel = featureExtractor_->logMelSpectrogram(*padded, cancellation);
    if (!mel) return unexpected(mel.error());
    if (!mel.value()) return unexpected(WhisperError::transcriptionFailed("Mel output is nil"));
    timings_.logmels += secondsSince(stepStart);
    timings_.totalLogmelRuns += 1;
    if (cancellation.isCancelled()) return unexpected(cancellationError());

    // Encoder.
    stepStart = Clock::now();
    auto encoded = audioEncoder_->encodeFeatures(*mel.value(), cancellation);
    if (!encoded) return unexpected(encoded.error());
    if (!encoded.value()) return unexpected(WhisperError::transcriptionFailed("Encoder output is nil"));
    timings_.encoding += secondsSince(stepStart);
    timings_.totalEncodingRuns += 1;

    Logging::info("Decoding " + formatFixed(seekSeconds, 2) + "s - " + formatFixed(endSeconds, 2) + "s");
    // The id is stored before the wrapper is built, and the wrapper reads it at each call. Every
    // progress report therefore carries the id of the window being decoded at that moment.
    state.windowId->store(state.windowsStarted++);
    TranscriptionCallback decodingCallback;
    if (callback) {
        // The wrapper captures the shared atomic, not the RunState, so it stays valid for as long
        // as the callback is held.
        decodingCallback = [callback, windowId = state.windowId](const TranscriptionProgress& progress) -> std::optional<bool> {
            TranscriptionProgress copy = progress;
            copy.windowId = windowId->load();
            return callback(copy);
        };
    }
    if (cancellation.isCancelled()) return unexpected(cancellationError());

    auto decoded = decodeWithFallback(state, *encoded.value(), decodingCallback, cancellation);
    if (!decoded) return unexpected(decoded.error());
    const DecodingResult& result = decoded.value();

    // Segments and the next seek point.
    const auto seekingStart = Clock::now();
    const SpecialTokens& special = tokenizer_->specialTokens();
    // Positions go in as samples at 16000 per second, together with the token ids where timestamps
    // and special tokens begin.
    auto [seekPoint, segments] = segmentSeeker_->findSeekPointAndSegments(
        result, options, static_cast<std::int64_t>(state.allSegments.size()), seek, segmentSize, sampleRate,
        special.timeTokenBegin, special.specialTokenBegin, *tokenizer_);
    // The seek point never falls behind the start of this window.
    std::int64_t newSeek = std::max(seek, seekPoint);

    // Word timestamps need the alignment weights from the decoding cache; without them, the
    // segments pass on unchanged.
    if (options.wordTimestamps && result.cache && result.cache->alignmentWeights) {
        const auto wordsStart = Clock::now();
        // Segment tokens begin at the start of transcript; a previous-text prompt fills the
        // cache rows before it.
        const auto& prompt = state.decoderInputs->initialPrompt();
        const auto sot = std::find(prompt.begin(), prompt.end(), special.startOfTranscriptToken);
        // E.g. a prompt of previous-text tokens with start of transcript at index 3 drops 3 rows.
        // A prompt that lacks the token drops none.
        const std::int64_t promptOffset = sot == prompt.end() ? 0 : static_cast<std::int64_t>(sot - prompt.begin());
        const TranscriptionTimings timingsCopy = timings_;
        auto worded = segmentSeeker_->addWordTimestamps(
            segments.value_or(std::vector<TranscriptionSegment>{}), rowsFrom(*result.cache->alignmentWeights, promptOffset),
            *tokenizer_, seek, segmentSize, Constants::defaultPrependPunctuations, Constants::defaultAppendPunctuations,
            static_cast<float>(static_cast<double>(seek) / 16000.0), options, timingsCopy);
        if (!worded) return unexpected(worded.error());
        timings_.decodingWordTimestamps += secondsSince(wordsStart);
        timings_.totalTimestampAlignmentRuns += 1;
        if (worded.value()) {
            std::vector<TranscriptionSegment> kept;
            for (auto& segment : *worded.value())
                if (segment.start < segment.end) kept.push_back(std::move(segment));
            if (!kept.empty()) {
                // The seek moves to at least the end of the last kept segment, in samples; e.g.
                // 12.5 s gives 200000. An end that cannot be truncated leaves the seek as it was.
                if (auto end = ostrelcore::checkedTruncate<std::int64_t>(kept.back().end * 16000.0f)) {
                    newSeek = std::max(newSeek, *end);
                }
            }
            segments = std::move(kept);
        } else {
            // A null result from the seeker leaves this window with no segments.
            segments = std::nullopt;
        }
        if (options.verbose) {
            Logging::debug("Word timestamps:");
            for (const auto& segment : segments.value_or(std::vector<TranscriptionSegment>{})) {
                for (const auto& word : segment.words.value_or(std::vector<WordTiming>{})) {
                    Logging::debug("[" + threeDigits(word.start) + " -> " + threeDigits(word.end) +
                                   "] prob: " + ostrelcore::describeFloat(word.probability, true) + ", word: " + word.word);
                }
            }
        }
    }

    // maxWindowSeek caps the step from this window's start. If the cap or the seeker leaves the
    // seek where it was, the next line moves it by the whole window, or by 1 sample when the
    // window is empty.
    if (options.maxWindowSeek) newSeek = std::min(newSeek, seek + *options.maxWindowSeek);
    // Every window moves on: a seek point that stays put would decode the same audio again,
    // to the same answer, for ever.
    if (newSeek <= seek) newSeek = seek + std::max<std::int64_t>(segmentSize, 1);

    if (segments) {
        std::vector<TranscriptionSegment> windowSegments = windowPostProcess(seek, segmentSize, std::move(*segments));
        if (options.verbose) {
            Logging::debug("Segments for window:");
            for (const auto& segment : windowSegments) {
                Logging::debug("[" + formatFixed(segment.start, 2) + " --> " + formatFixed(segment.end, 2) + "] " + segment.text);
            }
        }
        // The discovery callback sees the post-processed segments before they are added to the
        // run.
        if (segmentDiscoveryCallback_) segmentDiscoveryCallback_(windowSegments);
        for (const auto& segment : windowSegments)
            for (auto token : segment.tokens) state.allTokens.push_back(static_cast<int>(token));
        state.allSegments.insert(state.allSegments.end(), std::make_move_iterator(windowSegments.begin()),
                                 std::make_move_iterator(windowSegments.end()));
        timings_.decodingWindowing += secondsSince(seekingStart);
        timings_.totalDecodingWindows += 1;
        state.resetDecoderInputs();
        // E.g. a clip starting at 0 whose new seek is 480000 reports 480000 units. The seek is
        // capped at the clip end, so a window never reports progress past its clip.
        progress_->setCompletedUnitCount(startProgress + std::min(clipEnd, newSeek) - clipStart);
    } else {
        // A window without segments leaves no trace, but the next one still starts from the
        // prefilled state.
        state.resetDecoderInputs();
    }

    // run's loop reads this seek, which is always past the old one.
    state.seek = newSeek;
    return {};
}

platform::core::Expected<DecodingResult, ModelStageError> TranscribeTask::decodeWithFallback(
    RunState& state, const AudioEncoderOutputType& encoderOutput, const TranscriptionCallback& callback,
    const platform::core::CancellationToken& cancellation) {
    SignpostScope signpost("Decode");
    // Attempts use these temperatures in order. An empty list makes no attempt and ends in the
    // decodingFailed error below.
    const std::vector<Float16> temperatures = fallbackTemperatures(state.options);
    std::string list = "[";
    for (std::size_t i = 0; i < temperatures.size(); ++i) list += (i > 0 ? ", " : "") + describeHalf(temperatures[i]);
    Logging::debug("Decoding with temperatures " + list + "]");

    const SpecialTokens& special = tokenizer_->specialTokens();

    // The window's language is detected once, greedily, before the first attempt: a hot
    // attempt must not switch the language of a window, and every attempt reuses it.
    DecodingOptions windowOptions = state.options;
    // Detection runs once per window, only for a multilingual model with no fixed language and
    // with detection enabled, using a greedy sampler at temperature 0.
    if (textDecoder_->isModelMultilingual() && !windowOptions.language && windowOptions.detectLanguage) {
        GreedyTokenSampler greedy(Float16(0.0f), special.endToken, state.options);
        auto detected = textDecoder_->detectLanguage(encoderOutput, *state.decoderInputs, greedy, windowOptions,
                                                     Float16(0.0f), cancellation);
        if (detected) {
            windowOptions.language = detected.value().language;
            state.detectedLanguage = detected.value().language;
        } else {
            // A failed detection is not an error: the window decodes with no language, and the
            // run's detected language is cleared.
            windowOptions.language = std::nullopt;
            state.detectedLanguage = std::nullopt;
        }
        // The decoder state is prefilled again with the window's options, the detected language
        // among them.
        if (windowOptions.usePrefillPrompt) {
            auto prefilled = textDecoder_->prefillDecoderInputs(state.decoderInputs, windowOptions, cancellation);
            if (!prefilled) return unexpected(prefilled.error());
            state.decoderInputs = prefilled.value();
        }
        Logging::debug("Prefill prompt updated to: " + tokenStrings(*tokenizer_, state.decoderInputs->initialPrompt()));
        // Only the prediction and sampling times of detection are added to the run's timings.
        if (detected && detected.value().timings) {
            timings_.decodingPredictions += detected.value().timings->decodingPredictions;
            timings_.decodingSampling += detected.value().timings->decodingSampling;
        }
    }

    std::optional<DecodingResult> result;
    // Of the attempts that asked for a fall-back, the most confident one with text.
    std::optional<DecodingResult> bestWithText;
    bool retriedAll = false;
    for (std::size_t i = 0; i < temperatures.size(); ++i) {
        const Float16 temperature = temperatures[i];
        Logging::info("Decoding Temperature: " + describeHalf(temperature));
        const auto attemptStart = Clock::now();
        // Each attempt gets a fresh sampler at its own temperature.
        GreedyTokenSampler sampler(temperature, special.endToken, state.options);
        // Each attempt gets its own copy of the window's options.
        DecodingOptions attempt = windowOptions;

        auto decoded = textDecoder_->decodeText(encoderOutput, *state.decoderInputs, sampler, attempt, callback, cancellation);
        if (!decoded) return unexpected(decoded.error());
        DecodingResult& current = decoded.value();
        // When no language was detected, the first attempt's language stands in.
        if (!state.detectedLanguage) state.detectedLanguage = current.language;
        if (current.timings) addDecoderTimings(timings_, *current.timings);

        const bool retry = current.fallback && current.fallback->needsFallback;
        const std::string reason = current.fallback ? current.fallback->fallbackReason : std::string();
        // An attempt with text replaces the kept one only with a strictly higher average
        // log-probability, so on a tie the earlier attempt stays.
        if (retry && hasText(current) && (!bestWithText || current.avgLogProb > bestWithText->avgLogProb)) {
            bestWithText = current;
            // The cache arrays are the decoder state's, which the next attempt overwrites.
            if (state.options.wordTimestamps) bestWithText->cache = detachedAlignment(current.cache);
        }
        result = std::move(current);
        // retriedAll ends true only when the last attempt made also asked for a fall-back.
        retriedAll = retry;
        if (!retry) break;

        // Holds the index of the last attempt that asked for a fall-back.
        state.fallbackCount = static_cast<int>(i);
        timings_.decodingFallback += secondsSince(attemptStart);
        // The total counts every retry over the whole transcription.
        if (i + 1 < temperatures.size()) timings_.totalDecodingFallbacks += 1;
        // The next attempt starts from the prefilled cache, not from this attempt's tokens.
        state.resetDecoderInputs();
        Logging::info("Fallback #" + std::to_string(i + 1) + " (" + reason + ")");
    }
    // Reached only when the temperature list is empty, since every attempt either sets result or
    // returns an error.
    if (!result) return unexpected(WhisperError::decodingFailed("Decoding failed"));
    // Every attempt asked for a fall-back: the hottest one is the most random, often empty,
    // so the most confident attempt with text stands; the last only when none has text.
    if (retriedAll && bestWithText) {
        Logging::debug("Keeping the attempt at temperature " + ostrelcore::describeFloat(bestWithText->temperature, true) +
                       " (best average log-probability with text)");
        return std::move(*bestWithText);
    }
    // Otherwise returns the accepted attempt, or the last one when every attempt retried and none
    // had text.
    return std::move(*result);
}

bool TranscribeTask::hasText(const DecodingResult& result) const {
    std::vector<int> textTokens;
    const int specialBegin = tokenizer_->specialTokens().specialTokenBegin;
    for (int token : result.tokens)
        if (token < specialBegin) textTokens.push_back(token);
    const std::string text = tokenizer_->decode(textTokens);
    // Text counts when any byte of the decoded non-special tokens is not white space. No text
    // tokens, or only white space, counts as no text.
    return std::any_of(text.begin(), text.end(), [](char c) { return !std::isspace(static_cast<unsigned char>(c)); });
}

}  // namespace murova
