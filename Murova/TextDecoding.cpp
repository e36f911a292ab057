/*
 * Implements the operations every text decoder shares. It shapes the decoder state from the
 * model's sizes and assembles the forced prompt, optionally seeding the start of the key/value
 * cache from the prefill model. It also copies one step's key, value and alignment slices into the
 * state as raw half-precision bits. The list-form decodeText and detectLanguage wrap the encoder
 * array and forward it to the virtual single-result overloads. prefillDecoderInputs only accepts a
 * state of the concrete DecodingInputs type, such as the one prepareDecoderInputs creates.
 */
#include "Murova/TextDecoding.h"

#include "Murova/FeatureProviders.h"
#include "Murova/MLModelExtensions.h"
#include "Murova/MLMultiArrayExtensions.h"
#include "OstrelCore/Logging.h"

#include <algorithm>
#include <cstring>

namespace murova {

using platform::core::unexpected;
using platform::ml::DataType;

namespace {

// The last `count` entries that are token ids below the special range.
std::vector<int> promptEntries(const std::vector<int>& tokens, std::size_t count, int specialTokenBegin) {
    // Picks the tail window before filtering. With 150 tokens and count 111, start is 39; with 5
    // tokens, start is 0. Special ids in that tail are then dropped, so fewer than count may
    // remain.
    const std::size_t start = tokens.size() > count ? tokens.size() - count : 0;
    std::vector<int> kept;
    for (std::size_t i = start; i < tokens.size(); ++i) {
        if (tokens[i] >= 0 && tokens[i] < specialTokenBegin) kept.push_back(tokens[i]);
    }
    return kept;
}

// Runtime errors pass through unchanged. Any other array error, such as a bad shape or type,
// becomes invalidArgument carrying its description.
ModelStageError arrayError(const MultiArrayError& error) {
    if (const auto* runtime = std::get_if<MLError>(&error)) return *runtime;
    return MLError{MLError::Kind::invalidArgument, describe(error)};
}

// The copies below read 16-bit elements and index dimensions by position, so they need a non-empty
// Float16 array with exactly this many dimensions.
bool isHalfOfRank(const MLMultiArray& array, std::size_t rank) {
    return !array.isEmpty() && array.dataType() == DataType::Float16 && array.shape().size() == rank;
}

}  // namespace

StageResult<std::shared_ptr<DecodingInputs>> TextDecoding::prepareDecoderInputs(const std::vector<int>& prompt) const {
    const auto embedDim = kvCacheEmbedDim();
    if (!embedDim) return unexpected(WhisperError::prepareDecoderInputsFailed("Unable to determine kvCacheEmbedDim"));
    const auto sequenceLength = kvCacheMaxSequenceLength();
    if (!sequenceLength) {
        return unexpected(WhisperError::prepareDecoderInputsFailed("Unable to determine kvCacheMaxSequenceLength"));
    }
    const auto encoderFrames = windowSize();
    if (!encoderFrames) return unexpected(WhisperError::prepareDecoderInputsFailed("Unable to determine encoderOutputDim"));
    auto created = DecodingInputs::create(prompt, *embedDim, *sequenceLength, *encoderFrames);
    // A failure to create the arrays is reported through arrayError, so a runtime error keeps its
    // kind.
    if (!created) return unexpected(arrayError(created.error()));
    return created.value();
}

StageResult<std::shared_ptr<DecodingInputsType>> TextDecoding::prefillDecoderInputs(
    std::shared_ptr<DecodingInputsType> inputs, const std::optional<DecodingOptions>& options, const platform::core::CancellationToken& cancellation) {
    const auto tokenizer = this->tokenizer();
    if (!tokenizer) return unexpected(WhisperError::tokenizerUnavailable("Tokenizer is unavailable"));
    // A state of any other DecodingInputsType implementation cannot be filled and fails here.
    auto* state = dynamic_cast<DecodingInputs*>(inputs.get());
    if (!state) {
        return unexpected(WhisperError::prepareDecoderInputsFailed("Unable to cast decoderInputs to DecodingInputs"));
    }
    const SpecialTokens& special = tokenizer->specialTokens();

    // Example: multilingual, translate, timestamps on, previous text [a, b], prefix [c] gives
    // [startOfPrevious, a, b, startOfTranscript, language, translate, timeTokenBegin, c]. With no
    // options the prompt is just [startOfTranscript].
    std::vector<int> tokens{special.startOfTranscriptToken};
    // These defaults remain for English-only models and when options are absent, and they still
    // feed the prefill task and language arrays.
    int languageToken = special.englishToken;
    int taskToken = special.transcribeToken;
    if (options) {
        if (isModelMultilingual()) {
            // A missing language means "en". An unknown code falls back to englishToken rather
            // than failing, and the same applies to the task token.
            const std::string code = options->language.value_or("en");
            languageToken = tokenizer->convertTokenToId("<|" + code + "|>").value_or(special.englishToken);
            tokens.push_back(languageToken);
            const char* taskText = options->task == DecodingTask::translate ? "<|translate|>" : "<|transcribe|>";
            taskToken = tokenizer->convertTokenToId(taskText).value_or(special.transcribeToken);
            tokens.push_back(taskToken);
        }
        // The first timestamp token opens timestamped decoding; noTimestampsToken turns timestamps
        // off.
        tokens.push_back(options->withoutTimestamps ? special.noTimestampsToken : special.timeTokenBegin);
        if (options->promptTokens) {
            std::vector<int> previous{special.startOfPreviousToken};
            // Keeps at most the last 111 entries before dropping special ids.
            const auto kept = promptEntries(*options->promptTokens, 111, special.specialTokenBegin);
            previous.insert(previous.end(), kept.begin(), kept.end());
            // Previous text goes in front, so the start of transcript is no longer at index 0.
            tokens.insert(tokens.begin(), previous.begin(), previous.end());
        }
        if (options->prefixTokens) {
            const auto kept = promptEntries(*options->prefixTokens, 112, special.specialTokenBegin);
            tokens.insert(tokens.end(), kept.begin(), kept.end());
        }
    }
    state->initialPrompt() = tokens;

    // The prefill path is taken only without previous text, so the start of transcript sits at
    // index 0 and insertAt below comes out 0.
    const bool usePrefillCache = options && options->usePrefillCache && prefillData() && !options->promptTokens;
    if (usePrefillCache) {
        // The task flag is 1 only when the task token differs from transcribe. An English-only
        // model always sends 0.
        auto task = multiArrayFrom({taskToken != special.transcribeToken ? 1 : 0}, 1);
        if (!task) return unexpected(ModelStageError{task.error()});
        auto language = multiArrayFrom({languageToken}, 1);
        if (!language) return unexpected(ModelStageError{language.error()});
        auto cache = prefillKVCache(task.value(), language.value(), cancellation);
        if (!cache) return unexpected(cache.error());
        // With no prefill model loaded, the state goes back with its prompt stored and no cache
        // filled.
        if (!cache.value()) {
            ostrelcore::Logging::error("Unable to prefill cache");
            return inputs;
        }
        state->prefillKeyCache() = *cache.value()->keyCache;
        state->prefillValueCache() = *cache.value()->valueCache;
        const auto start = std::find(tokens.begin(), tokens.end(), special.startOfTranscriptToken);
        const int insertAt = start == tokens.end() ? 0 : static_cast<int>(start - tokens.begin());
        const auto& prefillShape = state->prefillKeyCache().shape();
        // p is the prefill slice's length along the cache's position dimension. It must leave
        // position p inside the mask for the next step to write.
        const std::int64_t p = prefillShape.size() > 3 ? prefillShape[3] : -1;
        if (p < 0 || p >= state->kvCacheUpdateMask().count() ||
            !updateKVCache(state->keyCache(), state->prefillKeyCache(), state->valueCache(), state->prefillValueCache(),
                           insertAt)) {
            return unexpected(WhisperError::prefillFailed("Prefill caches do not fit the decoder's cache"));
        }
        // Example with p = 3: cacheLength becomes 3, positions 0 through 3 of both masks are
        // zeroed, then update mask position 3 is set to 1, so the next step writes at position 3.
        state->cacheLength().setValue(0, static_cast<double>(p));
        for (std::int64_t j = 0; j <= p; ++j) {
            state->kvCacheUpdateMask().setValue(j, 0);
            state->decoderKeyPaddingMask().setValue(j, 0);
        }
        state->kvCacheUpdateMask().setValue(p, 1);
        return inputs;
    }

    // Without prefill, the first step writes cache position 0, and only position 0 of the padding
    // mask is cleared.
    state->kvCacheUpdateMask().setValue(0, 1);
    state->decoderKeyPaddingMask().setValue(0, 0);
    return inputs;
}

StageResult<std::optional<DecodingCache>> TextDecoding::prefillKVCache(const MLMultiArray& task, const MLMultiArray& language,
                                                                       const platform::core::CancellationToken& cancellation) {
    const TextDecoderCachePrefillInput input(task, language);
    const auto stage = prefillData();
    const auto model = stage ? stage->model() : nullptr;
    // A missing prefill model is not an error: the caller gets an empty optional.
    if (!model) return std::optional<DecodingCache>{};
    // Cancellation is checked once, before the prediction; the prediction also receives the token.
    if (cancellation.isCancelled()) return unexpected(ModelStageError{cancellationError()});
    auto predicted = asyncPrediction(*model, input, MLPredictionOptions{cancellation});
    if (!predicted) return unexpected(ModelStageError{predicted.error()});
    const TextDecoderCachePrefillOutput output(predicted.value());
    auto key = output.key_cache_prefill();
    auto value = output.value_cache_prefill();
    // Both prefill outputs are required. A partial output fails instead of leaving half the cache
    // unfilled.
    if (!key || !value) {
        return unexpected(WhisperError::prefillFailed("Prefill model output lacks key_cache_prefill or value_cache_prefill"));
    }
    return std::optional<DecodingCache>{DecodingCache(std::move(key), std::move(value), std::nullopt)};
}

bool TextDecoding::updateKVCache(MLMultiArray& keyTensor, const MLMultiArray& keySlice, MLMultiArray& valueTensor,
                                 const MLMultiArray& valueSlice, int insertAtIndex) {
    if (!isHalfOfRank(keyTensor, 4) || !isHalfOfRank(keySlice, 4) || !isHalfOfRank(valueTensor, 4) ||
        !isHalfOfRank(valueSlice, 4)) {
        return false;
    }
    // Keys and values must share shapes, so the single bounds check on the key arrays also holds
    // for the value arrays.
    if (valueTensor.shape() != keyTensor.shape() || valueSlice.shape() != keySlice.shape()) return false;
    const std::int64_t channels = keyTensor.shape()[1];
    const std::int64_t positions = keySlice.shape()[3];
    // The slice may carry more channels than the cache; only the cache's channels are copied. With
    // S = 448 and L = 3, insertAt 445 fits and 446 fails.
    if (keySlice.shape()[1] < channels || insertAtIndex < 0 || insertAtIndex + positions > keyTensor.shape()[3]) return false;

    const auto& sliceStrides = keySlice.strides();
    const auto& keyStrides = keyTensor.strides();
    const auto& valueStrides = valueTensor.strides();
    // Elements are handled as 16-bit words, so the half-precision bits are copied with no float
    // conversion.
    const auto* keySource = keySlice.dataAs<std::uint16_t>();
    const auto* valueSource = valueSlice.dataAs<std::uint16_t>();
    auto* keyTarget = keyTensor.mutableDataAs<std::uint16_t>();
    auto* valueTarget = valueTensor.mutableDataAs<std::uint16_t>();
    // One step copies a few thousand 2-byte values: a single pass is faster than spreading
    // it over threads.
    for (std::int64_t j = 0; j < channels; ++j) {
        for (std::int64_t k = 0; k < positions; ++k) {
            // Only dimensions 1 and 3 are strided. Dimensions 0 and 2 are used at index 0, which
            // matches the [1, E, 1, ·] layouts.
            const std::int64_t s = j * sliceStrides[1] + k * sliceStrides[3];
            const std::int64_t position = insertAtIndex + k;
            keyTarget[j * keyStrides[1] + position * keyStrides[3]] = keySource[s];
            valueTarget[j * valueStrides[1] + position * valueStrides[3]] = valueSource[s];
        }
    }
    return true;
}

bool TextDecoding::updateAlignmentWeights(MLMultiArray& alignmentTensor, const MLMultiArray& alignmentSlice,
                                          int insertAtIndex) {
    if (!isHalfOfRank(alignmentTensor, 2) || alignmentSlice.isEmpty() || alignmentSlice.dataType() != DataType::Float16 ||
        alignmentSlice.shape().size() < 2) {
        return false;
    }
    // A step at insertAtIndex 0 fills row 1.
    const std::int64_t row = static_cast<std::int64_t>(insertAtIndex) + 1;
    const std::int64_t width = alignmentTensor.shape()[1];
    const auto& sliceStrides = alignmentSlice.strides();
    // Checks that the last element read lies inside the slice. For example, with width 4 and slice
    // stride 2, index 6 must be below the slice's count.
    if (insertAtIndex < 0 || row >= alignmentTensor.shape()[0] || (width - 1) * sliceStrides[1] >= alignmentSlice.count()) {
        return false;
    }
    const auto& strides = alignmentTensor.strides();
    const auto* source = alignmentSlice.dataAs<std::uint16_t>();
    auto* target = alignmentTensor.mutableDataAs<std::uint16_t>();
    // Reads along slice dimension 1 only, using index 0 of any leading dimensions.
    for (std::int64_t i = 0; i < width; ++i) target[row * strides[0] + i * strides[1]] = source[i * sliceStrides[1]];
    return true;
}

StageResult<std::vector<DecodingResult>> TextDecoding::decodeText(const MLMultiArray& encoderOutput, DecodingInputs& inputs,
                                                                  TokenSampling& sampler, const DecodingOptions& options,
                                                                  const TranscriptionCallback& callback,
                                                                  const platform::core::CancellationToken& cancellation) {
    // Wraps the encoder array as a hand-over value and calls the virtual overload an
    // implementation provides. Errors pass through unchanged.
    const MLMultiArrayValue value(encoderOutput);
    auto result = decodeText(static_cast<const AudioEncoderOutputType&>(value), static_cast<DecodingInputsType&>(inputs),
                             sampler, options, callback, cancellation);
    if (!result) return unexpected(result.error());
    return std::vector<DecodingResult>{std::move(result.value())};
}

StageResult<std::vector<DecodingResult>> TextDecoding::detectLanguage(const MLMultiArray& encoderOutput, DecodingInputs& inputs,
                                                                      TokenSampling& sampler, const DecodingOptions& options,
                                                                      Float16 temperature, const platform::core::CancellationToken& cancellation) {
    const MLMultiArrayValue value(encoderOutput);
    // Same forwarding as decodeText: the single language-detection result becomes a one-element
    // list.
    auto result = detectLanguage(static_cast<const AudioEncoderOutputType&>(value), static_cast<DecodingInputsType&>(inputs),
                                 sampler, options, temperature, cancellation);
    if (!result) return unexpected(result.error());
    return std::vector<DecodingResult>{std::move(result.value())};
}

}  // namespace murova
