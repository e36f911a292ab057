#pragma once
// The text-decoding stage: its interface, and the operations every implementation shares:
// creating the decoder state for a prompt, building the prefill prompt (previous text, start
// of transcript, language, task, first timestamp or no-timestamps, prefix) and optionally
// filling the start of the key/value cache from the prefill model, and copying one step's
// keys, values and alignment weights into the state.
//
// Operations block their thread (model predictions run on it); errors are the recognizer's
// own or the runtime's, passed on unchanged. A cancelled token stops an operation before its
// next prediction with the runtime's cancellation error.
#include "Murova/DecodingCache.h"
#include "Murova/DecodingInputs.h"
#include "Murova/DecodingOptions.h"
#include "Murova/DecodingResult.h"
#include "Murova/LogitsFilters.h"
#include "Murova/ModelStageError.h"
#include "Murova/StageHandOver.h"
#include "Murova/TextDecoderStepTypes.h"
#include "Murova/TokenSampler.h"
#include "Murova/TranscriptionProgress.h"
#include "Murova/WhisperMLModel.h"
#include "Murova/WhisperTokenizer.h"
#include "platform/core/CancellationToken.h"
#include "platform/core/Expected.h"

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace murova {

// Called after every decoding step that continues the window; answering false asks the
// window to stop, true or nothing means go on.
using TranscriptionCallback = std::function<std::optional<bool>(const TranscriptionProgress&)>;

template <typename T>
using StageResult = platform::core::Expected<T, ModelStageError>;

class TextDecoding {
public:
    virtual ~TextDecoding() = default;

    virtual std::shared_ptr<WhisperTokenizer> tokenizer() const = 0;
    virtual void setTokenizer(std::shared_ptr<WhisperTokenizer> tokenizer) = 0;
    // The prefill stage, a TextDecoderContextPrefill when present.
    virtual std::shared_ptr<WhisperMLModel> prefillData() const = 0;
    virtual void setPrefillData(std::shared_ptr<WhisperMLModel> prefillData) = 0;
    virtual bool isModelMultilingual() const = 0;
    virtual void setIsModelMultilingual(bool multilingual) = 0;
    virtual bool supportsWordTimestamps() const = 0;
    virtual std::optional<int> logitsSize() const = 0;
    // Filters placed first in every window's chain.
    virtual std::optional<std::vector<std::shared_ptr<LogitsFiltering>>> logitsFilters() const = 0;
    virtual void setLogitsFilters(std::optional<std::vector<std::shared_ptr<LogitsFiltering>>> filters) = 0;
    virtual std::optional<int> kvCacheEmbedDim() const = 0;
    virtual std::optional<int> kvCacheMaxSequenceLength() const = 0;
    virtual std::optional<int> windowSize() const = 0;
    virtual std::optional<int> embedSize() const = 0;

    // One decoder prediction; null when the implementation gives nothing.
    virtual StageResult<std::shared_ptr<TextDecoderOutputType>> predictLogits(const TextDecoderInputType& inputs,
                                                                              const platform::core::CancellationToken& cancellation = platform::core::CancellationToken::none()) = 0;

    // Decodes one window from the prepared state.
    virtual StageResult<DecodingResult> decodeText(const AudioEncoderOutputType& encoderOutput, DecodingInputsType& inputs,
                                                   TokenSampling& sampler, const DecodingOptions& options,
                                                   const TranscriptionCallback& callback = {},
                                                   const platform::core::CancellationToken& cancellation = platform::core::CancellationToken::none()) = 0;
    // One decoder step from the start of transcript, restricted to language tokens.
    virtual StageResult<DecodingResult> detectLanguage(const AudioEncoderOutputType& encoderOutput, DecodingInputsType& inputs,
                                                       TokenSampling& sampler, const DecodingOptions& options,
                                                       Float16 temperature, const platform::core::CancellationToken& cancellation = platform::core::CancellationToken::none()) = 0;

    // A new state for the prompt: arrays shaped from kvCacheEmbedDim (E),
    // kvCacheMaxSequenceLength (S) and windowSize (W). Fails with prepareDecoderInputsFailed
    // when one of the three cannot be read, checked in that order.
    StageResult<std::shared_ptr<DecodingInputs>> prepareDecoderInputs(const std::vector<int>& prompt) const;

    // Stores the window's prompt in the state and, when the options ask for it, a prefill
    // model is loaded and no previous-text prompt is given, fills the first cache positions
    // from the prefill model. Prompt and prefix ids outside [0, specialTokenBegin) are
    // dropped. Gives the same state object.
    StageResult<std::shared_ptr<DecodingInputsType>> prefillDecoderInputs(std::shared_ptr<DecodingInputsType> inputs,
                                                                           const std::optional<DecodingOptions>& options,
                                                                           const platform::core::CancellationToken& cancellation = platform::core::CancellationToken::none());

    // Runs the prefill model once; nothing when no prefill model is loaded.
    StageResult<std::optional<DecodingCache>> prefillKVCache(const MLMultiArray& task, const MLMultiArray& language,
                                                             const platform::core::CancellationToken& cancellation = platform::core::CancellationToken::none());

    // Copies every position of the [1, E, 1, L] slices into the [1, E, 1, S] caches from
    // cache position insertAtIndex on, as raw half-precision values. Gives false, and copies
    // nothing, when the arrays are not half precision of those layouts or the positions do
    // not fit.
    static bool updateKVCache(MLMultiArray& keyTensor, const MLMultiArray& keySlice, MLMultiArray& valueTensor,
                              const MLMultiArray& valueSlice, int insertAtIndex);
    // Copies one step's W alignment weights into row insertAtIndex + 1 of the [S, W] array.
    // Gives false, and copies nothing, when the row or the slice does not fit.
    static bool updateAlignmentWeights(MLMultiArray& alignmentTensor, const MLMultiArray& alignmentSlice, int insertAtIndex);

    // The list forms: the single result as a one-element list.
    StageResult<std::vector<DecodingResult>> decodeText(const MLMultiArray& encoderOutput, DecodingInputs& inputs,
                                                        TokenSampling& sampler, const DecodingOptions& options,
                                                        const TranscriptionCallback& callback = {},
                                                        const platform::core::CancellationToken& cancellation = platform::core::CancellationToken::none());
    StageResult<std::vector<DecodingResult>> detectLanguage(const MLMultiArray& encoderOutput, DecodingInputs& inputs,
                                                            TokenSampling& sampler, const DecodingOptions& options,
                                                            Float16 temperature, const platform::core::CancellationToken& cancellation = platform::core::CancellationToken::none());
};

}  // namespace murova
