#pragma once
// The default text-decoding stage over the decoder model with a key/value cache: decodes a
// window token by token (prompt forcing, one prediction per token, the logits filters, the
// sampler, cache and alignment updates, progress and early stop) and detects the spoken
// language from one step.
#include "Murova/TextDecoding.h"
#include "OstrelCore/EarlyStopActor.h"

#include <functional>
#include <memory>
#include <mutex>

namespace murova {

class TextDecoder : public TextDecoding, public WhisperMLModel {
public:
    // Runs one progress report off the decoding thread.
    using ProgressExecutor = std::function<void(std::function<void()>)>;

    TextDecoder();
    ~TextDecoder() override;

    std::shared_ptr<WhisperTokenizer> tokenizer() const override { return tokenizer_; }
    void setTokenizer(std::shared_ptr<WhisperTokenizer> tokenizer) override { tokenizer_ = std::move(tokenizer); }
    std::shared_ptr<WhisperMLModel> prefillData() const override;
    void setPrefillData(std::shared_ptr<WhisperMLModel> prefillData) override;
    bool isModelMultilingual() const override { return isModelMultilingual_; }
    void setIsModelMultilingual(bool multilingual) override { isModelMultilingual_ = multilingual; }
    std::optional<std::vector<std::shared_ptr<LogitsFiltering>>> logitsFilters() const override { return logitsFilters_; }
    void setLogitsFilters(std::optional<std::vector<std::shared_ptr<LogitsFiltering>>> filters) override {
        logitsFilters_ = std::move(filters);
    }

    // Read from the loaded model's description; absent (false) while no model is loaded.
    bool supportsWordTimestamps() const override;
    std::optional<int> logitsSize() const override;
    std::optional<int> kvCacheEmbedDim() const override;
    std::optional<int> kvCacheMaxSequenceLength() const override;
    std::optional<int> windowSize() const override;
    std::optional<int> embedSize() const override;

    // Drops the model, the prefill stage and the stored language filter.
    void unloadModel() override;

    // One prediction of the decoder model. The input must be a
    // TextDecoderMLMultiArrayInputType; with no model loaded the output holds nothing.
    StageResult<std::shared_ptr<TextDecoderOutputType>> predictLogits(
        const TextDecoderInputType& inputs, const platform::core::CancellationToken& cancellation = platform::core::CancellationToken::none()) override;
    struct StepOutput {
        std::optional<MLMultiArray> logits;
        std::optional<DecodingCache> cache;
    };
    // The same from the seven arrays; nothing when no model is loaded.
    StageResult<std::optional<StepOutput>> predictLogits(const MLMultiArray& inputIds, const MLMultiArray& cacheLength,
                                                         const MLMultiArray& keyCache, const MLMultiArray& valueCache,
                                                         const MLMultiArray& kvCacheUpdateMask,
                                                         const MLMultiArray& encoderOutputEmbeds,
                                                         const MLMultiArray& decoderKeyPaddingMask,
                                                         const platform::core::CancellationToken& cancellation = platform::core::CancellationToken::none());

    // Decodes one window. Up to options.sampleLength tokens are sampled after the prompt, as
    // far as the cache holds them; the result's average log-probability covers the sampled
    // tokens with the end token, and its no-speech probability comes from the step fed the
    // start of transcript (0 when the prefill covered that step).
    using TextDecoding::decodeText;
    using TextDecoding::detectLanguage;
    StageResult<DecodingResult> decodeText(const AudioEncoderOutputType& encoderOutput, DecodingInputsType& inputs,
                                           TokenSampling& sampler, const DecodingOptions& options,
                                           const TranscriptionCallback& callback = {},
                                           const platform::core::CancellationToken& cancellation = platform::core::CancellationToken::none()) override;
    StageResult<DecodingResult> detectLanguage(const AudioEncoderOutputType& encoderOutput, DecodingInputsType& inputs,
                                               TokenSampling& sampler, const DecodingOptions& options,
                                               Float16 temperature, const platform::core::CancellationToken& cancellation = platform::core::CancellationToken::none()) override;

    // The window's filter chain: the configured filters, then suppress-blank (at the first
    // sampled step), suppressed tokens (the options' ids in [0, specialTokenBegin) and always
    // the prompt-only special tokens) and, with timestamps, the timestamp rules.
    // maxInitialTimestamp must be valid (see validateOptions).
    std::vector<std::shared_ptr<LogitsFiltering>> createLogitsFilters(const DecodingOptions& options, int prefilledIndex,
                                                                      int initialPromptIndex,
                                                                      const WhisperTokenizer& tokenizer) const;

    // Refuses options that cannot drive a window: topK outside 1...vocabularySize (when the
    // vocabulary is known) and a maxInitialTimestamp that is not finite or whose index does
    // not fit an integer (transcriptionFailed).
    static platform::core::Expected<void, WhisperError> validateOptions(const DecodingOptions& options,
                                                                        std::optional<int> vocabularySize);

    // The registry of this decoder's window stop flags.
    ostrelcore::EarlyStopActor& earlyStopActor() { return *earlyStopActor_; }
    // The language filter kept from the first detection (null before it).
    std::shared_ptr<const LanguageLogitsFilter> languageLogitsFilter() const;

    // Where progress reports run; by default a background thread of the decoder's own, so
    // a slow callback never holds up decoding. A window waits for its reports before it
    // returns, so a callback never outlives the call that was given it.
    void setProgressExecutor(ProgressExecutor executor) { progressExecutor_ = std::move(executor); }

private:
    void debugCaches(DecodingInputs& inputs, int tokenIndex, int prefillSize) const;
    // The forced prompt but its last token through the prefill stage in one pass, when that
    // stage takes a prompt ("prompt_ids"): fills the cache positions and alignment rows of
    // tokens 0 … n−2, prepares the masks for position n−2, and gives the output the step at
    // n−2 would have given, so decoding goes on from there. Absent when there is no such
    // stage or the prompt is too short to gain from it. When the pass covers the start of
    // transcript (at sotIndex), it also gives that step's logits, which the loop never sees.
    struct PrefilledPrompt {
        std::shared_ptr<TextDecoderMLMultiArrayOutputType> lastStep;
        std::optional<MLMultiArray> startOfTranscriptLogits;
    };
    StageResult<PrefilledPrompt> prefillPrompt(DecodingInputs& inputs, const MLMultiArray& encoderOutput,
                                               const std::vector<int>& prompt, int sotIndex,
                                               const platform::core::CancellationToken& cancellation) const;

    std::shared_ptr<WhisperTokenizer> tokenizer_;
    mutable std::mutex stagesMutex_;
    std::shared_ptr<WhisperMLModel> prefillData_;
    std::shared_ptr<const LanguageLogitsFilter> languageLogitsFilter_;
    bool isModelMultilingual_ = false;
    std::optional<std::vector<std::shared_ptr<LogitsFiltering>>> logitsFilters_{std::vector<std::shared_ptr<LogitsFiltering>>{}};
    std::shared_ptr<ostrelcore::EarlyStopActor> earlyStopActor_;
    struct ProgressThread;
    std::unique_ptr<ProgressThread> progressThread_;
    ProgressExecutor progressExecutor_;
};

}  // namespace murova
