/*
 * Runs the text-decoder stage: it steps a decoder model one token at a time over a window's
 * encoder output, filtering and sampling each step's logits until an end token, the length limit,
 * a too-unlikely first token or an early stop from the progress callback. decodeText drives the
 * loop. It may first run all but the last prompt token through a prefill model in one pass. It
 * then forces the rest of the prompt, calls predictLogits, applies the filters from
 * createLogitsFilters, samples, writes each step's cache column and masks into the shared
 * DecodingInputs, and posts progress reports to a serial background executor. detectLanguage runs
 * one step from the start-of-transcript token.
 */
#include "Murova/TextDecoder.h"

#include "Murova/Constants.h"
#include "Murova/FeatureProviders.h"
#include "Murova/MLModelExtensions.h"
#include "Murova/ModelDimensions.h"
#include "Murova/TextUtilities.h"
#include "Murova/TranscriptionResult.h"
#include "OstrelCore/Logging.h"
#include "OstrelCore/NumberFormat.h"
#include "OstrelCore/NumericCast.h"
#include "platform/core/Dispatch.h"
#include "platform/core/Json.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <ctime>
#include <numeric>

namespace murova {

using platform::core::unexpected;
using Clock = std::chrono::steady_clock;

// The decoder's own background thread for progress reports.
struct TextDecoder::ProgressThread {
    // Progress reports posted through progressExecutor_ run here, one after another, off the
    // decoding thread.
    platform::core::SerialExecutor executor;
};

namespace {

// Elapsed time as fractional seconds; for example, 1500 ms gives 1.5.
double secondsBetween(Clock::time_point start, Clock::time_point end) {
    return std::chrono::duration<double>(end - start).count();
}


// "2026-12-14 08:40:00 +0000".
std::string dateDescription() {
    // Current wall-clock time formatted as UTC; used in this file only for the first-token debug
    // log.
    const std::time_t now = std::time(nullptr);
    std::tm utc{};
    gmtime_r(&now, &utc);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S +0000", &utc);
    return text;
}

// Decodes a single token and trims the special-token characters, giving the bare language code
// stored in results and used as a map key.
std::string languageCode(const WhisperTokenizer& tokenizer, int token) {
    return trimmingSpecialTokenCharacters(tokenizer.decode({token}));
}

// Reads one element as an int, with an unreadable element read as 0; a missing cache length
// therefore counts as no prefilled positions.
int intValue(const MLMultiArray& array, std::int64_t index) {
    return static_cast<int>(array.value(index).value_or(0));
}

// The softmax probability of one id over a step's raw logits (before any filter).
float softmaxProbability(const MLMultiArray& logits, int token) {
    // The full vocabulary row is copied out, so each call costs one pass over all logits.
    const std::vector<float> values = logits.toFloats();
    // An id outside the logits gives 0 rather than reading out of range.
    if (token < 0 || static_cast<std::size_t>(token) >= values.size()) return 0.0f;
    // Subtracting the largest logit keeps every exponent at or below 0, so exp cannot overflow.
    // For example, with logits {2, 1, 0} and token 0 the result is 1 / (1 + e^-1 + e^-2) ≈ 0.665.
    const float top = *std::max_element(values.begin(), values.end());
    if (!std::isfinite(top)) return 0.0f;
    double sum = 0.0;
    for (float v : values) sum += std::exp(static_cast<double>(v) - top);
    return static_cast<float>(std::exp(static_cast<double>(values[static_cast<std::size_t>(token)]) - top) / sum);
}

// The mean log-probability of the sampled tokens, logProbs[from...]; none gives 0.
float sampledAverage(const std::vector<float>& logProbs, std::size_t from, std::size_t end) {
    // Clamps the range to the vector, and an empty range gives 0 instead of a division by zero.
    // For example, logProbs {0, 0, -0.5, -1.5} with from 2 gives -2 / 2 = -1.
    if (end > logProbs.size()) end = logProbs.size();
    if (from >= end) return 0.0f;
    const float sum = std::accumulate(logProbs.begin() + static_cast<std::ptrdiff_t>(from),
                                      logProbs.begin() + static_cast<std::ptrdiff_t>(end), 0.0f);
    return sum / static_cast<float>(end - from);
}

// Reports of one window still running on the progress executor.
class PendingReports {
public:
    // Counts reports that have been posted but not yet finished. The window's early-stop flag is
    // removed only after wait() sees the count return to zero, so a late report cannot act on a
    // flag that is already gone.
    void begin() {
        std::lock_guard lock(mutex_);
        ++count_;
    }
    void end() {
        std::lock_guard lock(mutex_);
        // Waiters are woken only when the last outstanding report ends.
        if (--count_ == 0) done_.notify_all();
    }
    void wait() {
        std::unique_lock lock(mutex_);
        // The predicate guards against spurious wakeups and returns at once when no report was
        // ever posted.
        done_.wait(lock, [this] { return count_ == 0; });
    }

private:
    std::mutex mutex_;
    std::condition_variable done_;
    int count_ = 0;
};

}  // namespace

TextDecoder::TextDecoder()
    : earlyStopActor_(std::make_shared<ostrelcore::EarlyStopActor>()), progressThread_(std::make_unique<ProgressThread>()) {
    // The executor lambda holds a raw pointer into progressThread_, which this decoder owns, so
    // progressExecutor_ must not be called once the decoder is destroyed.
    ProgressThread* thread = progressThread_.get();
    progressExecutor_ = [thread](std::function<void()> report) { thread->executor.async(std::move(report)); };
}

TextDecoder::~TextDecoder() = default;

std::shared_ptr<WhisperMLModel> TextDecoder::prefillData() const {
    // Stage references are read and written under stagesMutex_, so the getters hand out a shared
    // owner and never a bare reference to the member.
    std::lock_guard lock(stagesMutex_);
    return prefillData_;
}

void TextDecoder::setPrefillData(std::shared_ptr<WhisperMLModel> prefillData) {
    std::lock_guard lock(stagesMutex_);
    prefillData_ = std::move(prefillData);
}

std::shared_ptr<const LanguageLogitsFilter> TextDecoder::languageLogitsFilter() const {
    std::lock_guard lock(stagesMutex_);
    return languageLogitsFilter_;
}

// Word timestamps need the model to output alignment-head weights; the test is whether that
// output's first dimension can be read.
bool TextDecoder::supportsWordTimestamps() const {
    const auto decoder = model();
    return ModelUtilities::getModelOutputDimension(decoder.get(), "alignment_heads_weights", 0).has_value();
}

// Axis 2 of the logits output is the vocabulary width that the filters and topK validation check
// against; it is nullopt when that dimension cannot be read.
std::optional<int> TextDecoder::logitsSize() const {
    return ModelUtilities::dimensionAsInt(ModelUtilities::getModelOutputDimension(model().get(), "logits", 2));
}

// This and the following size getters each read one fixed axis of a model input's shape, and each
// returns nullopt when that dimension cannot be read.
std::optional<int> TextDecoder::kvCacheEmbedDim() const {
    return ModelUtilities::dimensionAsInt(ModelUtilities::getModelInputDimension(model().get(), "key_cache", 1));
}

std::optional<int> TextDecoder::kvCacheMaxSequenceLength() const {
    return ModelUtilities::dimensionAsInt(ModelUtilities::getModelInputDimension(model().get(), "key_cache", 3));
}

std::optional<int> TextDecoder::windowSize() const {
    return ModelUtilities::dimensionAsInt(ModelUtilities::getModelInputDimension(model().get(), "encoder_output_embeds", 3));
}

std::optional<int> TextDecoder::embedSize() const {
    return ModelUtilities::dimensionAsInt(ModelUtilities::getModelInputDimension(model().get(), "encoder_output_embeds", 1));
}

void TextDecoder::unloadModel() {
    // After the base unload, the prefill stage and the cached language filter are dropped;
    // detectLanguage rebuilds the filter on its next call because it finds none.
    WhisperMLModel::unloadModel();
    std::lock_guard lock(stagesMutex_);
    prefillData_ = nullptr;
    languageLogitsFilter_ = nullptr;
}

// MARK: - Prediction

StageResult<std::shared_ptr<TextDecoderOutputType>> TextDecoder::predictLogits(const TextDecoderInputType& inputs,
                                                                              const platform::core::CancellationToken& cancellation) {
    // Only the multi-array step input is accepted; any other input kind is an error.
    const auto* step = dynamic_cast<const TextDecoderMLMultiArrayInputType*>(&inputs);
    if (!step) return unexpected(WhisperError::transcriptionFailed("Input must be TextDecoderMLMultiArrayInputType"));
    auto output = predictLogits(step->inputIds, step->cacheLength, step->keyCache, step->valueCache, step->kvCacheUpdateMask,
                                step->encoderOutputEmbeds, step->decoderKeyPaddingMask, cancellation);
    if (!output) return unexpected(output.error());
    // With no model loaded, the inner call gives an empty optional, which becomes an output
    // without logits; decodeText and detectLanguage both reject that as a logits failure.
    if (!output.value()) return std::shared_ptr<TextDecoderOutputType>(std::make_shared<TextDecoderMLMultiArrayOutputType>());
    return std::shared_ptr<TextDecoderOutputType>(
        std::make_shared<TextDecoderMLMultiArrayOutputType>(output.value()->logits, output.value()->cache));
}

StageResult<std::optional<TextDecoder::StepOutput>> TextDecoder::predictLogits(
    const MLMultiArray& inputIds, const MLMultiArray& cacheLength, const MLMultiArray& keyCache, const MLMultiArray& valueCache,
    const MLMultiArray& kvCacheUpdateMask, const MLMultiArray& encoderOutputEmbeds, const MLMultiArray& decoderKeyPaddingMask,
    const platform::core::CancellationToken& cancellation) {
    const auto decoder = model();
    if (!decoder) return std::optional<StepOutput>{};
    const TextDecoderInput input(inputIds, cacheLength, keyCache, valueCache, kvCacheUpdateMask, encoderOutputEmbeds,
                                 decoderKeyPaddingMask);
    // Cancellation is checked before the model call and is also passed into the prediction
    // options.
    if (cancellation.isCancelled()) return unexpected(ModelStageError{cancellationError()});
    auto predicted = asyncPrediction(*decoder, input, MLPredictionOptions{cancellation});
    if (!predicted) return unexpected(ModelStageError{predicted.error()});
    const TextDecoderOutput output(predicted.value());
    StepOutput step;
    step.logits = output.logits();
    // The cache holds only this step's key/value updates; decodeText copies them into the full
    // cache at the step's position.
    step.cache = DecodingCache(output.key_cache_updates(), output.value_cache_updates(), output.alignment_heads_weights());
    return std::optional<StepOutput>{std::move(step)};
}

// MARK: - Filters and options

std::vector<std::shared_ptr<LogitsFiltering>> TextDecoder::createLogitsFilters(const DecodingOptions& options,
                                                                               int prefilledIndex, int initialPromptIndex,
                                                                               const WhisperTokenizer& tokenizer) const {
    // Starts from any filters set on the decoder, then appends blank suppression, token
    // suppression and timestamp rules in that order. Each filter receives the previous filter's
    // output, so the order decides which rule acts first.
    std::vector<std::shared_ptr<LogitsFiltering>> filters = logitsFilters_.value_or(std::vector<std::shared_ptr<LogitsFiltering>>{});
    const SpecialTokens& special = tokenizer.specialTokens();
    // The token list the filters see holds the whole prompt until the first sampled token
    // is appended, so the first sampled step is the one that sees initialPromptIndex
    // entries, with or without a prefilled cache.
    (void)prefilledIndex;
    if (options.suppressBlank) filters.push_back(std::make_shared<SuppressBlankFilter>(special, initialPromptIndex));
    std::vector<int> ids;
    // Caller ids are kept only when they are non-negative and below the special range; the
    // prompt-only specials are then added back explicitly.
    for (int id : options.supressTokens) {
        if (id >= 0 && id < special.specialTokenBegin) ids.push_back(id);
    }
    // Tokens that only ever open a prompt are never text: the start, previous-text, task
    // and no-speech tokens (and the language-model start where the vocabulary has one).
    for (int id : {special.startOfTranscriptToken, special.startOfPreviousToken, special.transcribeToken,
                   special.translateToken, special.noSpeechToken}) {
        // A negative id is skipped, and an id already in the list is not added twice.
        if (id >= 0 && std::find(ids.begin(), ids.end(), id) == ids.end()) ids.push_back(id);
    }
    // The start-of-LM token is added only if the tokenizer knows it and it lies in the special
    // range before the time tokens.
    if (const auto startOfLM = tokenizer.convertTokenToId("<|startoflm|>");
        startOfLM && *startOfLM >= special.specialTokenBegin && *startOfLM < special.timeTokenBegin &&
        std::find(ids.begin(), ids.end(), *startOfLM) == ids.end()) {
        ids.push_back(*startOfLM);
    }
    // Ids at or past the model's logits width are removed so that the suppress filter stays within
    // the logits.
    if (const auto size = logitsSize()) std::erase_if(ids, [&](int id) { return id >= *size; });
    filters.push_back(std::make_shared<SuppressTokensFilter>(std::move(ids)));
    // Without timestamps, no timestamp-rule filter is added.
    if (options.withoutTimestamps) return filters;
    std::optional<int> maxInitialTimestampIndex;
    if (options.maxInitialTimestamp) {
        // The limit becomes a time-token index; for example, 1.0 / 0.02 = 50. decodeText runs
        // validateOptions first, which rejects values whose quotient cannot be truncated.
        maxInitialTimestampIndex = ostrelcore::checkedTruncate<int>(*options.maxInitialTimestamp / 0.02f);
    }
    filters.push_back(
        std::make_shared<TimestampRulesFilter>(special, initialPromptIndex, maxInitialTimestampIndex, isModelMultilingual_));
    return filters;
}

platform::core::Expected<void, WhisperError> TextDecoder::validateOptions(const DecodingOptions& options,
                                                                         std::optional<int> vocabularySize) {
    // topK must lie in 1…vocabulary size; when the size is unknown, only the lower bound is
    // checked.
    if (options.topK < 1 || (vocabularySize && options.topK > *vocabularySize)) {
        return unexpected(WhisperError::transcriptionFailed("Invalid topK: " + std::to_string(options.topK)));
    }
    if (options.maxInitialTimestamp &&
        !ostrelcore::checkedTruncate<int>(*options.maxInitialTimestamp / 0.02f).has_value()) {
        return unexpected(WhisperError::transcriptionFailed("Invalid maxInitialTimestamp: " +
                                                            ostrelcore::describe(*options.maxInitialTimestamp)));
    }
    return {};
}

// MARK: - Prompt prefill

StageResult<TextDecoder::PrefilledPrompt> TextDecoder::prefillPrompt(DecodingInputs& inputs, const MLMultiArray& encoderOutput,
                                                                     const std::vector<int>& prompt, int sotIndex,
                                                                     const platform::core::CancellationToken& cancellation) const {
    using Result = PrefilledPrompt;
    // When prefill is skipped, the result is empty rather than an error. That happens if there is
    // no prefill model, the model has no prompt_ids input, the prompt is too short, or the prompt
    // would not fit in the cache. The caller then steps every prompt token.
    const auto stage = prefillData();
    const auto model = stage ? stage->model() : nullptr;
    const std::int64_t slots = inputs.kvCacheUpdateMask().count();
    // For example, a 4-token prompt gives count 3, so positions 0–2 are prefilled and token 3 is
    // stepped. count < 2 skips prompts of at most 2 tokens, and count + 1 must stay below the slot
    // count so the next position still exists.
    const auto count = static_cast<std::int64_t>(prompt.size()) - 1;  // the last token is stepped as usual
    if (!model || !model->modelDescription().input("prompt_ids") || count < 2 || count + 1 >= slots) return Result{};

    MLMultiArray ids({1, count}, MLMultiArrayDataType::Int32);
    for (std::int64_t i = 0; i < count; ++i) ids.setValue(i, prompt[static_cast<std::size_t>(i)]);
    MLDictionaryFeatureProvider input;
    input.set("task", MLMultiArray::fromFloats({1}, MLMultiArrayDataType::Int32, {0.0f}));
    input.set("language", MLMultiArray::fromFloats({1}, MLMultiArrayDataType::Int32, {0.0f}));
    input.set("prompt_ids", ids);
    input.set("encoder_output_embeds", encoderOutput);
    // The start-of-transcript position is passed only when that token lies among the prefilled
    // positions.
    const bool coversStart = sotIndex >= 0 && sotIndex < count;
    if (coversStart)
        input.set("start_of_transcript_position",
                  MLMultiArray::fromFloats({1}, MLMultiArrayDataType::Int32, {static_cast<float>(sotIndex)}));
    if (cancellation.isCancelled()) return unexpected(ModelStageError{cancellationError()});
    auto predicted = asyncPrediction(*model, input, MLPredictionOptions{cancellation});
    if (!predicted) return unexpected(ModelStageError{predicted.error()});
    const auto keys = predicted.value()->multiArray("key_cache_prefill");
    const auto values = predicted.value()->multiArray("value_cache_prefill");
    const auto logits = predicted.value()->multiArray("logits");
    const auto sotLogits = predicted.value()->multiArray("start_of_transcript_logits");
    // When the start of transcript is covered, its logits are required and must be as long as the
    // regular logits.
    if (coversStart && (!sotLogits || !logits || sotLogits->count() != logits->count()))
        return unexpected(WhisperError::prefillFailed("Prefill model gave no logits for the start of transcript"));
    // The key output must have exactly count positions on axis 3. updateKVCache writes them
    // starting at position 0, and its failure is reported like a shape mismatch.
    if (!keys || !values || !logits || keys->shape().size() != 4 || keys->shape()[3] != count ||
        !updateKVCache(inputs.keyCache(), *keys, inputs.valueCache(), *values, 0)) {
        return unexpected(WhisperError::prefillFailed("Prefill model output does not fit the prompt"));
    }
    // The step at count − 1 writes its own position again; earlier positions are final.
    for (std::int64_t j = 0; j < count; ++j) {
        // Every prefilled position is opened for attention; only position count − 1 stays marked
        // for writing.
        inputs.decoderKeyPaddingMask().setValue(j, 0);
        inputs.kvCacheUpdateMask().setValue(j, j == count - 1 ? 1 : 0);
    }
    // Extracts the last prefilled position from a float16 cache read as channels × count. For
    // example, with count 3, channel 2 is read from index 2·3 + 2 = 8.
    auto column = [&](const MLMultiArray& all) {
        const std::int64_t channels = all.shape()[1];
        MLMultiArray one({1, channels, 1, 1}, MLMultiArrayDataType::Float16);
        const auto* from = all.dataAs<std::uint16_t>();
        auto* to = one.mutableDataAs<std::uint16_t>();
        for (std::int64_t c = 0; c < channels; ++c) to[c] = from[c * count + count - 1];
        return one;
    };
    std::optional<MLMultiArray> lastAlignment;
    // Alignment rows 0…count − 2 are written now. The last row is held back and written by the
    // loop's first step, in the same way as the cache column.
    if (const auto alignment = predicted.value()->multiArray("alignment_heads_weights");
        alignment && alignment->shape().size() == 2 && alignment->shape()[0] == count) {
        const std::int64_t width = alignment->shape()[1];
        MLMultiArray row({1, width}, MLMultiArrayDataType::Float16);
        for (std::int64_t j = 0; j < count; ++j) {
            std::copy_n(alignment->dataAs<std::uint16_t>() + j * width, width, row.mutableDataAs<std::uint16_t>());
            if (j < count - 1) updateAlignmentWeights(inputs.alignmentWeights(), row, static_cast<int>(j));
        }
        lastAlignment = row;
    }
    ostrelcore::Logging::debug("Prefilled prompt tokens 0 to " + std::to_string(count - 1) + " in one pass");
    Result result;
    // lastStep has the shape of a normal step output for position count − 1, so the loop's first
    // iteration consumes it instead of calling the decoder.
    result.lastStep = std::make_shared<TextDecoderMLMultiArrayOutputType>(
        *logits, DecodingCache(column(*keys), column(*values), std::move(lastAlignment)));
    if (coversStart) result.startOfTranscriptLogits = *sotLogits;
    return result;
}

// MARK: - Decoding loop

StageResult<DecodingResult> TextDecoder::decodeText(const AudioEncoderOutputType& encoderOutput, DecodingInputsType& inputsType,
                                                    TokenSampling& sampler, const DecodingOptions& options,
                                                    const TranscriptionCallback& callback,
                                                    const platform::core::CancellationToken& cancellation) {
    const auto tokenizer = tokenizer_;
    if (!tokenizer) return unexpected(WhisperError::tokenizerUnavailable("Tokenizer is unavailable"));
    if (auto valid = validateOptions(options, logitsSize()); !valid) return unexpected(valid.error());
    if (inputsType.initialPrompt().empty()) {
        return unexpected(WhisperError::prepareDecoderInputsFailed("The initial prompt is empty"));
    }
    const SpecialTokens& special = tokenizer->specialTokens();
    // The inputs may be of another kind. Such inputs skip the prefill and fail on the first loop
    // step, after the early-stop flag is registered, so cleanup still runs.
    auto* inputs = dynamic_cast<DecodingInputs*>(&inputsType);

    // The number of cache positions already filled when the window begins.
    const int prefilledIndex = intValue(inputsType.cacheLength(), 0);
    const int initialPromptIndex = static_cast<int>(inputsType.initialPrompt().size());
    std::vector<int> currentTokens = inputsType.initialPrompt();
    // Prompt tokens get log-probability 0, so logProbs stays index-aligned with currentTokens.
    std::vector<float> logProbs(currentTokens.size(), 0.0f);
    int nextToken = currentTokens.back();
    const auto filters = createLogitsFilters(options, prefilledIndex, initialPromptIndex, *tokenizer);
    // The first step whose prediction is kept: its token is the first one sampled.
    const int firstSampledIndex = std::max(prefilledIndex, initialPromptIndex - 1);
    // The sample length counts from the first sampled position, so a long prompt does not
    // shorten the text. A step writes its cache position and opens the next one: both must
    // lie in the cache.
    std::int64_t cacheSlots = Constants::maxTokenContext;
    if (inputs) cacheSlots = std::min(inputs->kvCacheUpdateMask().count(), inputs->decoderKeyPaddingMask().count());
    // For example, with firstSampledIndex 3, sampleLength 224 and 448 slots, the result is
    // min(227, 447) = 227 steps. A negative sampleLength counts as 0.
    const int loopCount = static_cast<int>(std::min<std::int64_t>(
        static_cast<std::int64_t>(firstSampledIndex) + std::max(options.sampleLength, 0), cacheSlots - 1));
    // The step fed the start of transcript predicts the no-speech token (the model's verdict
    // on the whole window); when the prefill covers that step, the prefill gives its logits.
    const auto sotPosition = std::find(currentTokens.begin(), currentTokens.end(), special.startOfTranscriptToken);
    // -1 when the prompt has no start-of-transcript token, in which case no step sets the
    // no-speech probability.
    const int sotIndex = sotPosition == currentTokens.end() ? -1 : static_cast<int>(sotPosition - currentTokens.begin());

    TranscriptionTimings totals;
    float noSpeechProb = 0.0f;
    // With a prefill stage that takes the prompt, every forced token but the last goes
    // through the decoder in one pass and the loop starts at the step before the last.
    int loopStart = prefilledIndex;
    std::shared_ptr<TextDecoderMLMultiArrayOutputType> prefilledStep;
    // Prefill is tried only on a fresh cache with DecodingInputs and a multi-array encoder output,
    // and only when the last prompt step lies within loopCount.
    if (const MLMultiArray* encoder = asMultiArray(encoderOutput); inputs && encoder && prefilledIndex == 0 &&
                                                                  initialPromptIndex - 1 < loopCount) {
        const auto prefillStart = Clock::now();
        auto prefilled = prefillPrompt(*inputs, *encoder, currentTokens, sotIndex, cancellation);
        if (!prefilled) return unexpected(prefilled.error());
        if (prefilled.value().lastStep) {
            prefilledStep = std::move(prefilled.value().lastStep);
            // This equals count − 1 in prefillPrompt; for example, a 4-token prompt starts the
            // loop at step 2 with the prefilled output.
            loopStart = initialPromptIndex - 2;
            if (prefilled.value().startOfTranscriptLogits)
                noSpeechProb = softmaxProbability(*prefilled.value().startOfTranscriptLogits, special.noSpeechToken);
            totals.decodingPredictions += secondsBetween(prefillStart, Clock::now());
        }
    }
    ostrelcore::Logging::debug("Running main loop for a maximum of " + std::to_string(loopCount) +
                               " iterations, starting at index " + std::to_string(loopStart));
    // Each window gets its own id, and its flag starts cleared, so a stop from another window
    // cannot end this one.
    const ostrelcore::UUID windowUUID;
    earlyStopActor_->set(false, windowUUID);
    // Reports hold only a weak reference, so a report that runs after the actor is gone does
    // nothing.
    const std::weak_ptr<ostrelcore::EarlyStopActor> registry = earlyStopActor_;
    // Shared so that each posted report keeps the counter alive until it ends.
    const auto pending = std::make_shared<PendingReports>();

    bool hasAlignmentWeights = false;
    bool isFirstTokenLogProbTooLow = false;
    bool endedAtLengthLimit = false;

    // Every return after the flag is registered passes through this, and the error path does so
    // through fail. It waits for outstanding reports before removing the flag.
    auto finishWindow = [&] {
        pending->wait();
        if (!earlyStopActor_->remove(windowUUID)) {
            ostrelcore::Logging::error("Early stop flag not found for window: " + windowUUID.uuidString());
        }
    };
    auto fail = [&](ModelStageError error) -> StageResult<DecodingResult> {
        finishWindow();
        return unexpected(std::move(error));
    };
    auto tokenText = [&](int token) { return tokenizer->decode({token}); };

    for (int tokenIndex = loopStart; tokenIndex < loopCount; ++tokenIndex) {
        const auto stepStart = Clock::now();
        // Prompt positions feed the forced prompt token rather than the sampled one.
        if (tokenIndex < initialPromptIndex) {
            const int promptToken = currentTokens[static_cast<std::size_t>(tokenIndex)];
            // If both the last prompt token and the token predicted at the previous step are
            // timestamps, the prediction replaces that prompt token and is fed instead of it.
            if (tokenIndex == initialPromptIndex - 1 && promptToken >= special.timeTokenBegin &&
                nextToken >= special.timeTokenBegin) {
                currentTokens[static_cast<std::size_t>(tokenIndex)] = nextToken;
                ostrelcore::Logging::debug("Skipping prompt tokenIndex: " + std::to_string(tokenIndex) + ", token: " +
                                           std::to_string(nextToken) + ", text: " + tokenText(nextToken));
            } else {
                nextToken = promptToken;
                ostrelcore::Logging::debug("Forcing prompt tokenIndex: " + std::to_string(tokenIndex) + ", token: " +
                                           std::to_string(nextToken) + ", text: " + tokenText(nextToken));
            }
        }

        if (!inputs) return fail(WhisperError::prepareDecoderInputsFailed("DecodingInputsType must be DecodingInputs"));
        inputs->inputIds().setValue(0, nextToken);
        inputs->cacheLength().setValue(0, tokenIndex);
        // Cache contents are logged for the first four steps after the prefilled positions.
        if (tokenIndex <= prefilledIndex + 3) debugCaches(*inputs, tokenIndex, prefilledIndex);

        const auto predictionStart = Clock::now();
        const MLMultiArray* encoder = asMultiArray(encoderOutput);
        if (!encoder) return fail(WhisperError::prepareDecoderInputsFailed("Input must be MLMultiArray"));
        const TextDecoderMLMultiArrayInputType stepInput(inputs->inputIds(), inputs->cacheLength(), inputs->keyCache(),
                                                         inputs->valueCache(), inputs->kvCacheUpdateMask(), *encoder,
                                                         inputs->decoderKeyPaddingMask());
        // On the first iteration after a prefill, the prefilled output stands in for a decoder
        // call.
        auto predicted = tokenIndex == loopStart && prefilledStep
                             ? StageResult<std::shared_ptr<TextDecoderOutputType>>(std::shared_ptr<TextDecoderOutputType>(prefilledStep))
                             : predictLogits(stepInput, cancellation);
        if (!predicted) return fail(predicted.error());
        const auto* output = dynamic_cast<const TextDecoderMLMultiArrayOutputType*>(predicted.value().get());
        if (!output || !output->logits || output->logits->isEmpty() || output->logits->count() == 0) {
            return fail(WhisperError::decodingLogitsFailed("Unable to decode logits"));
        }
        const auto nonPredictionStart = Clock::now();
        totals.decodingPredictions += secondsBetween(predictionStart, nonPredictionStart);
        // The no-speech probability comes from the raw logits, before any filter can suppress that
        // token.
        if (tokenIndex == sotIndex) noSpeechProb = softmaxProbability(*output->logits, special.noSpeechToken);

        MLMultiArray logits = *output->logits;
        // Filters run in list order, and each sees the prompt plus the predictions kept so far.
        for (const auto& filter : filters) logits = filter->filterLogits(logits, currentTokens);
        const auto samplingStart = Clock::now();
        totals.decodingFiltering += secondsBetween(nonPredictionStart, samplingStart);

        // The sampler receives the whole history and returns an extended one; only its last token
        // and log-probability are used here.
        const SamplingResult sampled = sampler.update(currentTokens, logits, logProbs);
        nextToken = sampled.tokens.back();
        const float nextLogProb = sampled.logProbs.back();
        ostrelcore::Logging::debug("Predicted next tokenIndex: " + std::to_string(tokenIndex + 1) + ", token: " +
                                   std::to_string(nextToken) + ", text: " + tokenText(nextToken));
        totals.decodingSampling += secondsBetween(samplingStart, Clock::now());

        // A prediction made while an earlier prompt token is still to be forced is dropped:
        // it neither ends the window nor counts as its first token.
        const bool predictionIsKept = tokenIndex >= initialPromptIndex - 1;
        // This is tested only on the first sampled step; without a threshold it stays false.
        isFirstTokenLogProbTooLow = tokenIndex == firstSampledIndex && options.firstTokenLogProbThreshold &&
                                    nextLogProb < *options.firstTokenLogProbThreshold;
        const bool ended = predictionIsKept && sampled.completed;
        // A too-unlikely first token ends the window without being appended.
        if (ended || isFirstTokenLogProbTooLow) {
            // The end token is the window's last sampled token: its log-probability counts.
            if (ended) {
                currentTokens.push_back(nextToken);
                logProbs.push_back(nextLogProb);
            }
            const auto end = Clock::now();
            totals.totalDecodingLoops += 1;
            totals.decodingLoop += secondsBetween(stepStart, end);
            totals.decodingNonPrediction += secondsBetween(nonPredictionStart, end);
            break;
        }

        if (predictionIsKept) {
            currentTokens.push_back(nextToken);
            logProbs.push_back(nextLogProb);
        }

        const auto kvStart = Clock::now();
        const auto& cache = output->cache;
        // A missing cache or a failed write fails the window, because later steps would attend to
        // an unfilled position.
        if (!cache || !cache->keyCache || !cache->valueCache ||
            !updateKVCache(inputs->keyCache(), *cache->keyCache, inputs->valueCache(), *cache->valueCache, tokenIndex)) {
            return fail(WhisperError::decodingFailed("Invalid model output"));
        }
        // For example, at step 5 the write mask moves from 5 to 6 and position 6 opens for
        // attention.
        inputs->decoderKeyPaddingMask().setValue(tokenIndex + 1, 0);
        inputs->kvCacheUpdateMask().setValue(tokenIndex, 0);
        inputs->kvCacheUpdateMask().setValue(tokenIndex + 1, 1);
        // The result includes alignment weights only if at least one step wrote them.
        if (cache->alignmentWeights &&
            updateAlignmentWeights(inputs->alignmentWeights(), *cache->alignmentWeights, tokenIndex)) {
            hasAlignmentWeights = true;
        }
        totals.decodingKvCaching += secondsBetween(kvStart, Clock::now());
        totals.totalKVUpdateRuns += 1;

        if (callback) {
            TranscriptionProgress progress;
            progress.timings = totals;
            std::vector<int> shown = currentTokens;
            // Special tokens are dropped from the progress text only; progress.tokens keeps them
            // all.
            if (options.skipSpecialTokens) {
                std::erase_if(shown, [&](int token) { return token >= special.specialTokenBegin; });
            }
            progress.text = tokenizer->decode(shown);
            progress.tokens = currentTokens;
            progress.avgLogprob =
                sampledAverage(logProbs, static_cast<std::size_t>(initialPromptIndex), logProbs.size());
            progress.compressionRatio = TextUtilities::textCompressionRatio(
                *tokenizer, std::span<const int>(currentTokens).subspan(static_cast<std::size_t>(std::max(sotIndex, 0))));
            // An answer to a report on a dropped prompt prediction cannot stop the window.
            const bool mayStop = predictionIsKept;
            // The counter is incremented before posting, so finishWindow's wait cannot miss a
            // report that is already queued.
            pending->begin();
            progressExecutor_([callback, progress = std::move(progress), mayStop, registry, windowUUID, pending] {
                const auto answer = callback(progress);
                // Only an answer equal to false sets the flag.
                if (auto actor = registry.lock(); actor && answer == false && mayStop) {
                    ostrelcore::Logging::debug("Early stopping");
                    actor->set(true, windowUUID);
                }
                pending->end();
            });
        }

        if (tokenIndex == loopStart) {
            ostrelcore::Logging::debug("Found first token at: " + dateDescription());
            // The first-token time is recorded on the loop's first step, as seconds since the
            // platform's reference date.
            totals.firstTokenTime = platform::core::ReferenceDate::secondsSince2001(platform::core::ReferenceDate::now());
        }

        // Reports run asynchronously, so a stop answer may take effect one or more steps after the
        // report it answers.
        const bool stop = earlyStopActor_->get(windowUUID);
        const auto end = Clock::now();
        totals.totalDecodingLoops += 1;
        totals.decodingLoop += secondsBetween(stepStart, end);
        totals.decodingNonPrediction += secondsBetween(nonPredictionStart, end);
        if (stop) break;
        // This is set only when the last allowed step finishes without an end token or a stop.
        if (tokenIndex + 1 == loopCount) endedAtLengthLimit = true;
    }

    finishWindow();

    DecodingResult result;
    if (inputs) {
        // The result exposes the whole key/value caches, including positions filled in earlier
        // windows.
        result.cache = std::make_shared<DecodingCache>(
            inputs->keyCache(), inputs->valueCache(),
            hasAlignmentWeights ? std::optional<MLMultiArray>(inputs->alignmentWeights()) : std::nullopt);
    }
    // The result is sliced from the first start-of-transcript token through the first end token
    // after it. Without an end token, it runs to the last token. For example, [sot, lang, task, a,
    // b, end] gives s = 0 and e = 5.
    const SamplingResult final = sampler.finalize(currentTokens, logProbs);
    const auto start = std::find(final.tokens.begin(), final.tokens.end(), special.startOfTranscriptToken);
    const std::size_t s = start == final.tokens.end() ? 0 : static_cast<std::size_t>(start - final.tokens.begin());
    const auto endOfText = std::find(final.tokens.begin() + static_cast<std::ptrdiff_t>(s), final.tokens.end(), special.endToken);
    const std::size_t e = endOfText == final.tokens.end() ? final.tokens.size() - 1
                                                           : static_cast<std::size_t>(endOfText - final.tokens.begin());
    result.tokens.assign(final.tokens.begin() + static_cast<std::ptrdiff_t>(s),
                         final.tokens.begin() + static_cast<std::ptrdiff_t>(e) + 1);
    std::vector<float> tokenLogProbs(final.logProbs.begin() + static_cast<std::ptrdiff_t>(s),
                                     final.logProbs.begin() + static_cast<std::ptrdiff_t>(e) + 1);
    // The confidence of what was sampled: the tokens after the prompt up to and including the
    // end token (0 when the window was closed without one), as the reference decoder counts.
    result.avgLogProb = sampledAverage(final.logProbs, std::max(s, static_cast<std::size_t>(initialPromptIndex)), e + 1);
    for (std::size_t i = 0; i < result.tokens.size(); ++i) result.tokenLogProbs.push_back({{result.tokens[i], tokenLogProbs[i]}});
    result.compressionRatio = TextUtilities::textCompressionRatio(*tokenizer, result.tokens);
    result.endedAtLengthLimit = endedAtLengthLimit;
    // A greedy sampler reports its own temperature rounded to 3 places; any other sampler reports
    // the option's value.
    if (const auto* greedy = dynamic_cast<const GreedyTokenSampler*>(&sampler)) {
        result.temperature = rounded(greedy->temperature.toFloat(), 3);
    } else {
        result.temperature = options.temperature;
    }

    // A fixed language gets probability 0. Otherwise the first language token in the result is
    // used, with its log-probability, and without one the language falls back to en.
    if (options.language) {
        result.language = *options.language;
        result.languageProbs = {{*options.language, 0.0f}};
    } else {
        const auto& languages = tokenizer->allLanguageTokens();
        const auto found = std::find_if(result.tokens.begin(), result.tokens.end(),
                                        [&](int token) { return languages.contains(token); });
        if (found != result.tokens.end()) {
            result.language = languageCode(*tokenizer, *found);
            const auto index = static_cast<std::size_t>(found - result.tokens.begin());
            result.languageProbs = {{result.language, result.tokenLogProbs[index].at(*found)}};
        } else {
            result.language = "en";
            result.languageProbs = {{"en", 0.0f}};
        }
    }

    result.text = tokenizer->decode(result.tokens);
    ostrelcore::Logging::debug("Completed window: " + result.text);
    result.noSpeechProb = noSpeechProb;
    // The fallback decision weighs the first-token check, the no-speech probability, the
    // compression ratio and the average log-probability together.
    result.fallback = DecodingFallback::decide(options, isFirstTokenLogProbTooLow, result.noSpeechProb, result.compressionRatio,
                                               result.avgLogProb);
    result.timings = totals;
    return result;
}

void TextDecoder::debugCaches(DecodingInputs& inputs, int tokenIndex, int prefillSize) const {
    // This does nothing unless the log level is debug.
    if (ostrelcore::Logging::shared().logLevel() != ostrelcore::LogLevel::debug) return;
    (void)tokenIndex;
    using ostrelcore::formatFixed;
    auto at = [](const MLMultiArray& array, std::int64_t index) { return array.value(index).value_or(0.0); };
    ostrelcore::Logging::debug("--------------- DECODER INPUTS DEBUG ---------------");
    ostrelcore::Logging::debug("Cache Length: " + formatFixed(at(inputs.cacheLength(), 0), 0, 2) +
                               " Input Token: " + formatFixed(at(inputs.inputIds(), 0), 0, 4));
    ostrelcore::Logging::debug("Key Cache | Val Cache | Align Cache | Update Mask | Decoder Mask | Position");
    // The row width of the alignment cache; each logged row shows the first element of that row,
    // or of row 0 when the cache is one-dimensional.
    const std::int64_t alignmentRow = inputs.alignmentWeights().shape().size() > 1 ? inputs.alignmentWeights().shape()[1] : 0;
    // Logs the prefilled positions plus four, capped at the maximum token context.
    const int rows = std::min(prefillSize + 4, Constants::maxTokenContext);
    for (int i = 0; i < rows; ++i) {
        ostrelcore::Logging::debug(formatFixed(at(inputs.keyCache(), i), 6, 9) + " | " +
                                   formatFixed(at(inputs.valueCache(), i), 6, 9) + " | " +
                                   formatFixed(at(inputs.alignmentWeights(), i * alignmentRow), 6, 9) + " | " +
                                   formatFixed(at(inputs.kvCacheUpdateMask(), i), 0, 11) + " | " +
                                   formatFixed(at(inputs.decoderKeyPaddingMask(), i), 0, 12) + " | " + std::to_string(i));
    }
}

// MARK: - Language detection

StageResult<DecodingResult> TextDecoder::detectLanguage(const AudioEncoderOutputType& encoderOutput,
                                                        DecodingInputsType& inputsType, TokenSampling& sampler,
                                                        const DecodingOptions&, Float16, const platform::core::CancellationToken& cancellation) {
    const auto tokenizer = tokenizer_;
    if (!tokenizer) return unexpected(WhisperError::tokenizerUnavailable("Tokenizer is unavailable"));
    const auto vocabularySize = logitsSize();
    if (!vocabularySize) return unexpected(WhisperError::modelsUnavailable("Failed to read logits size from model"));
    const SpecialTokens& special = tokenizer->specialTokens();
    const std::vector<int> tokens{special.startOfTranscriptToken};
    const std::vector<float> logProbs{0.0f};

    // The filter is built once per loaded model and cached under the stage mutex.
    std::shared_ptr<const LanguageLogitsFilter> filter = languageLogitsFilter();
    if (!filter) {
        filter = std::make_shared<const LanguageLogitsFilter>(tokenizer->allLanguageTokens(), *vocabularySize, 0);
        std::lock_guard lock(stagesMutex_);
        languageLogitsFilter_ = filter;
    }

    // A single step at position 0, fed the start-of-transcript token.
    inputsType.inputIds().setValue(0, special.startOfTranscriptToken);
    inputsType.cacheLength().setValue(0, 0);
    const auto start = Clock::now();
    ostrelcore::Logging::debug("Detecting language...");

    const MLMultiArray* encoder = asMultiArray(encoderOutput);
    if (!encoder) return unexpected(WhisperError::prepareDecoderInputsFailed("Input must be MLMultiArray"));
    auto* inputs = dynamic_cast<DecodingInputs*>(&inputsType);
    if (!inputs) return unexpected(WhisperError::prepareDecoderInputsFailed("DecodingInputsType must be DecodingInputs"));
    const TextDecoderMLMultiArrayInputType stepInput(inputs->inputIds(), inputs->cacheLength(), inputs->keyCache(),
                                                     inputs->valueCache(), inputs->kvCacheUpdateMask(), *encoder,
                                                     inputs->decoderKeyPaddingMask());
    auto predicted = predictLogits(stepInput, cancellation);
    if (!predicted) return unexpected(predicted.error());
    const auto* output = dynamic_cast<const TextDecoderMLMultiArrayOutputType*>(predicted.value().get());
    if (!output || !output->logits || output->logits->isEmpty() || output->logits->count() == 0) {
        ostrelcore::Logging::error("Unable to decode logits");
        return unexpected(WhisperError::decodingLogitsFailed("Unable to decode logits from the model output"));
    }
    const double predictionTime = secondsBetween(start, Clock::now());

    // The filter limits the logits to language tokens, so the sampled token is a language.
    const MLMultiArray logits = filter->filterLogits(*output->logits, tokens);
    const auto samplingStart = Clock::now();
    const SamplingResult sampled = sampler.update(tokens, logits, logProbs);
    const int languageToken = sampled.tokens.back();
    const double samplingTime = secondsBetween(samplingStart, Clock::now());

    DecodingResult result;
    const auto& languages = tokenizer->allLanguageTokens();
    // Probabilities are recorded only for sampled tokens that are language tokens, keyed by their
    // decoded code.
    for (std::size_t i = 0; i < sampled.tokens.size(); ++i) {
        if (languages.contains(sampled.tokens[i])) {
            result.languageProbs[languageCode(*tokenizer, sampled.tokens[i])] = sampled.logProbs[i];
        }
    }
    result.language = languageCode(*tokenizer, languageToken);
    // A code outside the supported list falls back to en, while languageProbs keeps the detected
    // one.
    if (Constants::languageCodes().contains(result.language)) {
        ostrelcore::Logging::debug("Detected language: " + result.language);
    } else {
        ostrelcore::Logging::error("Detected language " + result.language + " is not supported, defaulting to en");
        result.language = "en";
    }
    TranscriptionTimings timings;
    timings.decodingPredictions = predictionTime;
    timings.decodingSampling = samplingTime;
    result.timings = timings;
    return result;
}

}  // namespace murova
