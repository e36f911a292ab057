// The Whisper stages against an independent numpy forward pass on the random checkpoint.
#include "TestSupport.h"

#include "platform/ml/ComputePool.h"
#include "platform/ml/CpuFeatures.h"
#include "platform/ml/Model.h"
#include "platform/ml/Safetensors.h"
#include "platform/ml/WhisperStageModels.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <thread>

using namespace platform::ml;

namespace {

// Loads folder/<name>.mlmodelc and throws with the load's message on failure, so a test that needs
// the stage stops with the reason.
std::shared_ptr<Model> loadStage(const std::filesystem::path& folder, const char* name) {
    auto model = Model::load(folder / (std::string(name) + ".mlmodelc"));
    if (!model) throw std::runtime_error(model.error().message);
    return model.value();
}

// Runs a prediction with a single input and returns the named output; a failed prediction is
// thrown with its message.
MultiArray predictOne(const Model& model, const char* inputName, const MultiArray& in, const char* outputName) {
    DictionaryFeatureProvider provider;
    provider.set(inputName, in);
    auto result = model.prediction(provider);
    if (!result) throw std::runtime_error(result.error().message);
    return *result.value()->multiArray(outputName);
}

// A binary16 array of the given shape with every element set to value.
MultiArray halfArrayOf(Shape shape, float value) {
    MultiArray a(std::move(shape), DataType::Float16);
    for (std::int64_t i = 0; i < a.count(); ++i) a.setValue(i, value);
    return a;
}

// Largest |a - b| / (abs + rel·|b|); at most 1 means within tolerance.
double worstRatio(const std::vector<float>& a, const std::vector<float>& b, double abs, double rel) {
    double worst = 0;
    for (std::size_t i = 0; i < a.size(); ++i)
        worst = std::max(worst, std::fabs(double(a[i]) - double(b[i])) / (abs + rel * std::fabs(double(b[i]))));
    return worst;
}

// The decoder's cache length: the checkpoint's max_target_positions.
constexpr int slots = 448;

// A decoder state like the recognizer's: caches, one-hot update mask, additive padding mask.
struct DecoderState {
    // The caches are [1, width, 1, slots] binary16, so element e of slot s sits at e·slots + s;
    // the update mask marks the slot the next step writes, and the padding mask is added to the
    // attention scores.
    MultiArray keyCache, valueCache, updateMask, paddingMask;
    explicit DecoderState(std::int64_t width)
        : keyCache({1, width, 1, slots}, DataType::Float16),
          valueCache({1, width, 1, slots}, DataType::Float16),
          updateMask({1, slots}, DataType::Int32),
          paddingMask({1, slots}, DataType::Float16) {
        // Only slot 0 starts open; adding -10000 to a score leaves every other slot with no weight
        // once the softmax is taken.
        for (int i = 0; i < slots; ++i) paddingMask.setValue(i, i == 0 ? 0.0 : -10000.0);
        updateMask.setValue(0, 1);
    }
    // A step's inputs: `token` at cache position `position` against `embeds`.
    DictionaryFeatureProvider input(int token, int position, const MultiArray& embeds) const {
        // Caches and masks are passed as they stand, so the step sees every slot that advance has
        // written so far.
        DictionaryFeatureProvider in;
        in.set("input_ids", MultiArray::fromFloats({1}, DataType::Int32, {float(token)}));
        in.set("cache_length", MultiArray::fromFloats({1}, DataType::Int32, {float(position)}));
        in.set("key_cache", keyCache);
        in.set("value_cache", valueCache);
        in.set("kv_cache_update_mask", updateMask);
        in.set("encoder_output_embeds", embeds);
        in.set("decoder_key_padding_mask", paddingMask);
        return in;
    }
    // Writes a step's key/value into slot `slot` and opens the next slot.
    void advance(const MultiArray& keys, const MultiArray& values, int slot) {
        // width is the element count of one step's update, [1, 4, 1, 1] here, so 4.
        const std::int64_t width = keys.count();
        auto* k = keyCache.mutableDataAs<std::uint16_t>();
        auto* v = valueCache.mutableDataAs<std::uint16_t>();
        for (std::int64_t e = 0; e < width; ++e) {
            // Copies raw binary16 bits into column slot of each element's row, with no conversion.
            k[e * slots + slot] = keys.dataAs<std::uint16_t>()[e];
            v[e * slots + slot] = values.dataAs<std::uint16_t>()[e];
        }
        // Moves the one-hot mark to slot + 1 and unmasks that slot, so after advance(…, 0) the
        // next step reads slots 0 and 1, its own position included.
        updateMask.setValue(slot, 0);
        updateMask.setValue(slot + 1, 1);
        paddingMask.setValue(slot + 1, 0.0);
    }
};

class WhisperRuntimeTest : public ::testing::Test {
protected:
    // The model folder is built once for the whole suite and removed after its last test; every
    // TEST_F reaches it through folder_.
    static void SetUpTestSuite() { folder_ = new std::filesystem::path(mltest::makeTinyModelFolder()); }
    static void TearDownTestSuite() {
        // Removing the folder deletes its link to the shared checkpoint, not the checkpoint
        // itself.
        std::filesystem::remove_all(*folder_);
        delete folder_;
    }
    static std::filesystem::path* folder_;
};
std::filesystem::path* WhisperRuntimeTest::folder_ = nullptr;

TEST_F(WhisperRuntimeTest, DescriptionsCarryTheStageContract) {
    const auto mel = loadStage(*folder_, "MelSpectrogram");
    const auto encoder = loadStage(*folder_, "AudioEncoder");
    const auto decoder = loadStage(*folder_, "TextDecoder");
    // 480,000 input samples, 3000 mel frames of 80 bins, and 1500 encoder positions of width 4,
    // the d_model of config.json.
    EXPECT_EQ(mel->modelDescription().input("audio")->multiArrayConstraint->shape, (Shape{480000}));
    EXPECT_EQ(mel->modelDescription().output("melspectrogram_features")->multiArrayConstraint->shape, (Shape{1, 80, 1, 3000}));
    EXPECT_EQ(encoder->modelDescription().output("encoder_output_embeds")->multiArrayConstraint->shape, (Shape{1, 4, 1, 1500}));
    const auto& d = decoder->modelDescription();
    // One decoder layer of width 4 gives four cache rows; the 448 slots come from
    // max_target_positions.
    EXPECT_EQ(d.input("key_cache")->multiArrayConstraint->shape, (Shape{1, 4, 1, 448}));
    EXPECT_EQ(d.input("kv_cache_update_mask")->multiArrayConstraint->dataType, DataType::Int32);
    // Logits cover the whole vocabulary, 51865 from config.json; each step's cache update is one
    // slot wide.
    EXPECT_EQ(d.output("logits")->multiArrayConstraint->shape, (Shape{1, 1, 51865}));
    EXPECT_EQ(d.output("key_cache_updates")->multiArrayConstraint->shape, (Shape{1, 4, 1, 1}));
    ASSERT_NE(d.output("alignment_heads_weights"), nullptr);
    // Dimension 1 of the alignment weights spans the 1500 encoder positions.
    EXPECT_EQ(dimension(d.output("alignment_heads_weights"), 1), 1500);
    // Prompt handling belongs to the prefill stage, so the decoder has no prefill input.
    EXPECT_EQ(d.input("prefill"), nullptr);
}

TEST_F(WhisperRuntimeTest, StagesMatchTheNumpyReference) {
    if (!mltest::referenceAvailable()) GTEST_SKIP() << "Debian's python3-numpy is not installed";
    const auto melModel = loadStage(*folder_, "MelSpectrogram");
    const auto encoderModel = loadStage(*folder_, "AudioEncoder");
    const auto decoderModel = loadStage(*folder_, "TextDecoder");
    const auto work = mltest::makeTempDir("zeduv-ml-reference");

    std::vector<float> audio = mltest::readWav16(std::filesystem::path(ZEDUV_SHARED_DATA) / "speech/jfk_16k_mono.wav");
    // The clip is padded with zeros to the fixed 480,000-sample input.
    audio.resize(480000, 0.0f);
    const MultiArray features = predictOne(*melModel, "audio", MultiArray::fromFloats({480000}, DataType::Float32, audio),
                                           "melspectrogram_features");
    // Stage outputs are binary16 even though the audio goes in as float32.
    ASSERT_EQ(features.dataType(), DataType::Float16);
    const MultiArray embeds = predictOne(*encoderModel, "melspectrogram_features", features, "encoder_output_embeds");
    ASSERT_EQ(embeds.dataType(), DataType::Float16);

    const std::vector<float> melOurs = features.toFloats();
    const std::vector<float> channels = embeds.toFloats();  // [4, 1500]
    // Transposed from channel-major to time-major: channel c of frame t moves from c·1500 + t to
    // t·4 + c.
    std::vector<float> encoderOurs(channels.size());        // [1500, 4]
    for (int t = 0; t < 1500; ++t)
        for (int c = 0; c < 4; ++c) encoderOurs[t * 4 + c] = channels[c * 1500 + t];

    // Prompt-like tokens, then text and a timestamp.
    const std::vector<std::int32_t> tokens = {50258, 50259, 50359, 50364, 440, 1029, 13, 51865 - 1, 7};
    DecoderState state(4);
    std::vector<float> logitsOurs, alignmentOurs;
    // Steps one token at a time: step i passes cache_length i, and advance then stores its key and
    // value in slot i for the later steps.
    for (std::size_t i = 0; i < tokens.size(); ++i) {
        DictionaryFeatureProvider in;
        in.set("input_ids", MultiArray::fromFloats({1}, DataType::Int32, {float(tokens[i])}));
        in.set("cache_length", MultiArray::fromFloats({1}, DataType::Int32, {float(i)}));
        in.set("key_cache", state.keyCache);
        in.set("value_cache", state.valueCache);
        in.set("kv_cache_update_mask", state.updateMask);
        in.set("encoder_output_embeds", embeds);
        in.set("decoder_key_padding_mask", state.paddingMask);
        auto out = decoderModel->prediction(in);
        ASSERT_TRUE(out) << out.error().message;
        const auto logits = out.value()->multiArray("logits")->toFloats();
        const auto alignment = out.value()->multiArray("alignment_heads_weights")->toFloats();
        // Logits and alignment rows are appended step by step, 9 × 51865 logits in all.
        logitsOurs.insert(logitsOurs.end(), logits.begin(), logits.end());
        alignmentOurs.insert(alignmentOurs.end(), alignment.begin(), alignment.end());
        state.advance(*out.value()->multiArray("key_cache_updates"), *out.value()->multiArray("value_cache_updates"),
                      static_cast<int>(i));
    }

    // The audio, this runtime's own mel and encoder outputs and the tokens go to the work folder
    // as raw arrays in native byte order for the script.
    mltest::writeFile(work / "audio.f32", audio.data(), audio.size() * 4);
    mltest::writeFile(work / "mel_in.f32", melOurs.data(), melOurs.size() * 4);
    mltest::writeFile(work / "encoder_in.f32", encoderOurs.data(), encoderOurs.size() * 4);
    mltest::writeFile(work / "tokens.i32", tokens.data(), tokens.size() * 4);
    const std::string command = "/usr/bin/python3 " + mltest::referenceScript() + " " + folder_->string() + " " + work.string();
    // The script must exit with 0; mel.f32, encoder.f32, logits.f32 and alignment.f32, read below,
    // come from it.
    ASSERT_EQ(std::system(command.c_str()), 0) << command;

    // Tolerances: the outputs are binary16 (relative step 2^-11 ≈ 4.9e-4), and the runtime
    // sums in float32 where the reference sums in float64.
    const auto melRef = mltest::readFloats(work / "mel.f32");
    ASSERT_EQ(melRef.size(), melOurs.size());
    // A reference value of 1 allows a difference of up to 2e-3 + 1e-3 = 3e-3.
    EXPECT_LE(worstRatio(melOurs, melRef, 2e-3, 1e-3), 1.0) << "log-mel spectrogram";

    const auto encoderRef = mltest::readFloats(work / "encoder.f32");
    ASSERT_EQ(encoderRef.size(), encoderOurs.size());
    EXPECT_LE(worstRatio(encoderOurs, encoderRef, 1e-3, 1e-3), 1.0) << "encoder output";

    const auto logitsRef = mltest::readFloats(work / "logits.f32");
    ASSERT_EQ(logitsRef.size(), logitsOurs.size());
    // Every one of the nine stepped predictions, built through the cache, is held to the
    // reference's logits.
    EXPECT_LE(worstRatio(logitsOurs, logitsRef, 1e-4, 1e-3), 1.0) << "cached decoding against the full forward pass";

    const auto alignmentRef = mltest::readFloats(work / "alignment.f32");
    ASSERT_EQ(alignmentRef.size(), alignmentOurs.size());
    // The absolute floor of 1e-6 makes this check almost purely relative.
    EXPECT_LE(worstRatio(alignmentOurs, alignmentRef, 1e-6, 1e-3), 1.0) << "alignment weights";

    // The whole prompt in one prefill pass: the prediction after its last token, and the
    // alignment rows, against the reference and against stepping token by token.
    const auto prefillModel = loadStage(*folder_, "TextDecoderContextPrefill");
    DictionaryFeatureProvider prefillIn;
    prefillIn.set("task", MultiArray::fromFloats({1}, DataType::Int32, {0}));
    prefillIn.set("language", MultiArray::fromFloats({1}, DataType::Int32, {50259}));
    // The same nine tokens as one [1, 9] array, with the audio embeds and a start position of 0.
    MultiArray promptIds({1, static_cast<std::int64_t>(tokens.size())}, DataType::Int32);
    for (std::size_t i = 0; i < tokens.size(); ++i) promptIds.setValue(static_cast<std::int64_t>(i), tokens[i]);
    prefillIn.set("prompt_ids", promptIds);
    prefillIn.set("encoder_output_embeds", embeds);
    prefillIn.set("start_of_transcript_position", MultiArray::fromFloats({1}, DataType::Int32, {0}));
    auto prefilled = prefillModel->prediction(prefillIn);
    ASSERT_TRUE(prefilled) << prefilled.error().message;
    const std::size_t vocab = 51865, n = tokens.size();
    const auto prefillLogits = prefilled.value()->multiArray("logits")->toFloats();
    // The last 51865 reference logits are the prediction after the final token.
    const std::vector<float> lastRef(logitsRef.end() - static_cast<std::ptrdiff_t>(vocab), logitsRef.end());
    const std::vector<float> lastStepped(logitsOurs.end() - static_cast<std::ptrdiff_t>(vocab), logitsOurs.end());
    EXPECT_LE(worstRatio(prefillLogits, lastRef, 1e-4, 1e-3), 1.0) << "prefill against the reference";
    EXPECT_LE(worstRatio(prefillLogits, lastStepped, 1e-4, 1e-3), 1.0) << "prefill against stepping";
    const auto firstLogits = prefilled.value()->multiArray("start_of_transcript_logits")->toFloats();
    // With the start position at 0, the start logits must match the reference's first row, the
    // prediction after token 0.
    const std::vector<float> firstRef(logitsRef.begin(), logitsRef.begin() + static_cast<std::ptrdiff_t>(vocab));
    EXPECT_LE(worstRatio(firstLogits, firstRef, 1e-4, 1e-3), 1.0) << "prefill's prediction after the first token";
    const auto prefillAlignment = prefilled.value()->multiArray("alignment_heads_weights")->toFloats();
    EXPECT_LE(worstRatio(prefillAlignment, alignmentRef, 1e-6, 1e-3), 1.0) << "prefill alignment weights";
    const MultiArray keys = *prefilled.value()->multiArray("key_cache_prefill");
    const MultiArray values = *prefilled.value()->multiArray("value_cache_prefill");
    // Prefill caches hold only the prompt's n slots: element e of slot s lies at e·n + s, against
    // e·448 + s in the stepped cache.
    ASSERT_EQ(keys.shape(), (Shape{1, 4, 1, static_cast<std::int64_t>(n)}));
    ASSERT_EQ(values.shape(), keys.shape());
    for (std::size_t e = 0; e < 4; ++e)
        for (std::size_t slot = 0; slot < n; ++slot) {
            const auto at = static_cast<std::int64_t>(e * n + slot);
            const auto cached = static_cast<std::int64_t>(e * slots + slot);
            // Both sides are binary16 reached along different paths, so each pair may differ by
            // 2e-3 of the stepped value plus 1e-4.
            EXPECT_NEAR(*keys.value(at), *state.keyCache.value(cached), 2e-3 * std::fabs(*state.keyCache.value(cached)) + 1e-4)
                << "key " << e << " at " << slot;
            EXPECT_NEAR(*values.value(at), *state.valueCache.value(cached),
                        2e-3 * std::fabs(*state.valueCache.value(cached)) + 1e-4)
                << "value " << e << " at " << slot;
        }
    std::filesystem::remove_all(work);
}

TEST_F(WhisperRuntimeTest, PrefillStageLoadsAndAnswersTheRecognizersCall) {
    // The recognizer asks with task and language only: without the audio the prefill gives
    // caches of no positions, and the decoder forces the prompt itself.
    const auto prefill = loadStage(*folder_, "TextDecoderContextPrefill");
    const auto& d = prefill->modelDescription();
    // The stage name is kept in the description's metadata.
    EXPECT_EQ(d.metadata.at("stage"), "TextDecoderContextPrefill");
    ASSERT_NE(d.input("task"), nullptr);
    ASSERT_NE(d.input("prompt_ids"), nullptr);
    // prompt_ids is optional, which lets the call below carry only task and language.
    EXPECT_TRUE(d.input("prompt_ids")->isOptional);
    DictionaryFeatureProvider in;
    in.set("task", MultiArray::fromFloats({1}, DataType::Int32, {0}));
    in.set("language", MultiArray::fromFloats({1}, DataType::Int32, {50259}));
    auto out = prefill->prediction(in);
    ASSERT_TRUE(out) << out.error().message;
    // With no prompt, both caches have zero positions.
    EXPECT_EQ(out.value()->multiArray("key_cache_prefill")->shape(), (Shape{1, 4, 1, 0}));
    EXPECT_EQ(out.value()->multiArray("value_cache_prefill")->shape(), (Shape{1, 4, 1, 0}));

    // A prompt without the audio, an empty one, one past the cache, a token outside the
    // vocabulary and a start-of-transcript position outside the prompt are refused.
    const MultiArray embeds = halfArrayOf({1, 4, 1, 1500}, 0.5f);
    // Cases: a prompt without audio; no ids; 449 ids, one more than the 448 cache slots; id 51865,
    // equal to vocab_size; a start position of 2 in a two-token prompt whose positions are 0 and
    // 1. A sotPosition of -1 means none is passed.
    const struct {
        std::vector<float> ids;
        bool withAudio;
        float sotPosition = -1.0f;
    } refused[] = {{{50258}, false},
                   {{}, true},
                   {std::vector<float>(449, 440.0f), true},
                   {{50258, 51865}, true},
                   {{50258, 50259}, true, 2.0f}};
    for (const auto& r : refused) {
        DictionaryFeatureProvider bad;
        bad.set("task", MultiArray::fromFloats({1}, DataType::Int32, {0}));
        bad.set("language", MultiArray::fromFloats({1}, DataType::Int32, {50259}));
        bad.set("prompt_ids", MultiArray::fromFloats({1, static_cast<std::int64_t>(r.ids.size())}, DataType::Int32, r.ids));
        if (r.withAudio) bad.set("encoder_output_embeds", embeds);
        if (r.sotPosition >= 0) bad.set("start_of_transcript_position", MultiArray::fromFloats({1}, DataType::Int32, {r.sotPosition}));
        auto refusedOut = prefill->prediction(bad);
        ASSERT_FALSE(refusedOut) << r.ids.size() << " ids";
        // Each must fail as an invalid argument rather than as a failure inside the model.
        EXPECT_EQ(refusedOut.error().kind, MLError::Kind::invalidArgument);
    }
}

TEST_F(WhisperRuntimeTest, PredictionsRefuseBadInputs) {
    const auto decoder = loadStage(*folder_, "TextDecoder");
    const auto encoder = loadStage(*folder_, "AudioEncoder");
    DecoderState state(4);
    const MultiArray embeds({1, 4, 1, 1500}, DataType::Float16);
    // One step's inputs against the fresh state, with token and position free to vary.
    auto inputs = [&](float token, float position) {
        DictionaryFeatureProvider in;
        in.set("input_ids", MultiArray::fromFloats({1}, DataType::Int32, {token}));
        in.set("cache_length", MultiArray::fromFloats({1}, DataType::Int32, {position}));
        in.set("key_cache", state.keyCache);
        in.set("value_cache", state.valueCache);
        in.set("kv_cache_update_mask", state.updateMask);
        in.set("encoder_output_embeds", embeds);
        in.set("decoder_key_padding_mask", state.paddingMask);
        return in;
    };
    // A valid call comes first, so the refusals below come from the changed values alone.
    EXPECT_TRUE(decoder->prediction(inputs(50258, 0)));
    const struct {
        float token, position;
    } outside[] = {{-1, 0}, {51865, 0}, {50258, -1}, {50258, 448}};
    for (const auto& c : outside) {
        auto r = decoder->prediction(inputs(c.token, c.position));
        ASSERT_FALSE(r) << c.token << " at " << c.position;
        EXPECT_EQ(r.error().kind, MLError::Kind::invalidArgument);
    }
    auto missing = inputs(50258, 0);
    // A key cache of 200 slots instead of 448; the error must name the input.
    missing.set("key_cache", MultiArray({1, 4, 1, 200}, DataType::Float16));
    auto wrongShape = decoder->prediction(missing);
    ASSERT_FALSE(wrongShape);
    EXPECT_NE(wrongShape.error().message.find("key_cache"), std::string::npos);

    DictionaryFeatureProvider empty;
    // With no inputs at all, the error names melspectrogram_features, the input the encoder needs.
    auto noInput = encoder->prediction(empty);
    ASSERT_FALSE(noInput);
    EXPECT_NE(noInput.error().message.find("melspectrogram_features"), std::string::npos);

    PredictionOptions cancelled;
    cancelled.cancellation = platform::core::CancellationToken();
    // The token is cancelled before the call, so the prediction fails with the cancelled kind.
    cancelled.cancellation.cancel();
    auto r = decoder->prediction(inputs(50258, 0), cancelled);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().kind, MLError::Kind::cancelled);
}

TEST_F(WhisperRuntimeTest, CrossAttentionFollowsChangesToTheEncoderOutput) {
    // The cross-attention keys are kept with the encoder output; writing into that array
    // must make the next step see the new contents.
    const auto decoder = loadStage(*folder_, "TextDecoder");
    DecoderState state(4);
    // 6000 = 4 × 1500 values, all 0.5.
    MultiArray embeds = MultiArray::fromFloats({1, 4, 1, 1500}, DataType::Float16, std::vector<float>(6000, 0.5f));
    auto step = [&](const MultiArray& e) {
        const DictionaryFeatureProvider in = state.input(50258, 0, e);
        return decoder->prediction(in).value()->multiArray("logits")->toFloats();
    };
    const auto first = step(embeds);
    // The same inputs twice give the same bits.
    EXPECT_EQ(step(embeds), first);
    auto* h = embeds.mutableDataAs<std::uint16_t>();
    // Writes new binary16 bits into the same array in place, values -3 to 3 in a cycle of seven.
    for (int i = 0; i < 6000; ++i) h[i] = Float16(static_cast<float>(i % 7) - 3.0f).bits;
    const auto changed = step(embeds);
    // The step must see the new contents rather than keys kept from the first call.
    EXPECT_NE(changed, first);
    const MultiArray copy = MultiArray::fromFloats({1, 4, 1, 1500}, DataType::Float16, embeds.toFloats());
    // A separate array with the same contents gives the same logits, so the result depends on the
    // values, not on which array holds them.
    EXPECT_EQ(step(copy), changed);
}

TEST_F(WhisperRuntimeTest, AWindowAfterAnotherGivesTheBitsOfFreshStages) {
    // The stages keep their working memory from one window to the next, and the encoder, the
    // cross-attention keys and values and the prompt pass share one scratch: nothing of the
    // window before, nor of the stage before, may show in the next.
    auto melOf = [](float phase) {
        std::vector<float> mel(80 * 3000);
        for (std::size_t i = 0; i < mel.size(); ++i) mel[i] = std::cos(0.01f * float(i) + phase);
        return MultiArray::fromFloats({1, 80, 1, 3000}, DataType::Float16, mel);
    };
    struct Stages {
        std::shared_ptr<Model> encoder, decoder, prefill;
    };
    // One window's bits: the encoder output, the prefill's logits and key cache for a three-token
    // prompt, then the decoder's first step, all in one vector for an exact comparison.
    auto window = [](const Stages& s, const MultiArray& mel) {
        const MultiArray embeds = predictOne(*s.encoder, "melspectrogram_features", mel, "encoder_output_embeds");
        std::vector<float> bits = embeds.toFloats();
        DictionaryFeatureProvider prompt;
        prompt.set("task", MultiArray::fromFloats({1}, DataType::Int32, {0}));
        prompt.set("language", MultiArray::fromFloats({1}, DataType::Int32, {50259}));
        prompt.set("prompt_ids", MultiArray::fromFloats({1, 3}, DataType::Int32, {50258, 50259, 50359}));
        prompt.set("encoder_output_embeds", embeds);
        // The prefill reads the same embeds that the decoder step below uses.
        const auto passed = s.prefill->prediction(prompt).value();
        for (const char* name : {"logits", "key_cache_prefill"}) {
            const auto values = passed->multiArray(name)->toFloats();
            bits.insert(bits.end(), values.begin(), values.end());
        }
        // A fresh state in each window, so only the stages themselves could carry anything over.
        DecoderState state(4);
        const DictionaryFeatureProvider in = state.input(50258, 0, embeds);
        const auto logits = s.decoder->prediction(in).value()->multiArray("logits")->toFloats();
        bits.insert(bits.end(), logits.begin(), logits.end());
        return bits;
    };
    const auto load = [&] {
        return Stages{loadStage(*folder_, "AudioEncoder"), loadStage(*folder_, "TextDecoder"),
                      loadStage(*folder_, "TextDecoderContextPrefill")};
    };
    std::vector<float> fresh;
    {
        const Stages stages = load();
        fresh = window(stages, melOf(1.0f));
    }
    const Stages stages = load();
    // A window with other contents runs first and leaves its working memory behind.
    const auto before = window(stages, melOf(0.0f));
    // The two inputs must give different bits, or the equality below would prove nothing.
    ASSERT_NE(before, fresh);
    // Bitwise equality with the fresh run.
    EXPECT_EQ(window(stages, melOf(1.0f)), fresh);
}

TEST_F(WhisperRuntimeTest, AnEncoderLoadedOnOneKernelPathRunsOnAnother) {
    // The encoder lays its weights out at load for the kernels of that moment; a path chosen
    // afterwards must still give what an encoder loaded on it gives.
    std::vector<float> mel(80 * 3000);
    for (std::size_t i = 0; i < mel.size(); ++i) mel[i] = std::sin(0.003f * float(i));
    const MultiArray features = MultiArray::fromFloats({1, 80, 1, 3000}, DataType::Float16, mel);
    const auto embedsOf = [&](const Model& encoder) {
        return predictOne(encoder, "melspectrogram_features", features, "encoder_output_embeds").toFloats();
    };
    // Restore's destructor puts this path back on any exit, including a failed check or the skip.
    const cpu::KernelPath widest = cpu::widestPath();
    struct Restore {
        cpu::KernelPath path;
        ~Restore() { cpu::setKernelPath(path); }
    } restore{widest};
    std::vector<cpu::KernelPath> paths{cpu::KernelPath::avx512, cpu::KernelPath::avx2, cpu::KernelPath::portable};
    // Keeps only paths whose value is not below the widest one's, so no path wider than the
    // processor offers is ever set.
    std::erase_if(paths, [&](cpu::KernelPath p) { return static_cast<int>(p) < static_cast<int>(widest); });
    // Two paths are needed to load on one and run on another.
    if (paths.size() < 2) GTEST_SKIP() << "this processor has the portable path only";
    for (const cpu::KernelPath loadedOn : paths)
        for (const cpu::KernelPath runOn : paths) {
            if (loadedOn == runOn) continue;
            cpu::setKernelPath(runOn);
            // The reference result: an encoder both loaded and run on runOn.
            const auto expected = embedsOf(*loadStage(*folder_, "AudioEncoder"));
            cpu::setKernelPath(loadedOn);
            // Loaded on loadedOn, so its weights are laid out for that path, then run after
            // switching to runOn.
            const auto encoder = loadStage(*folder_, "AudioEncoder");
            cpu::setKernelPath(runOn);
            // Exact equality: the layout chosen at load must not change the result.
            EXPECT_EQ(embedsOf(*encoder), expected)
                << "loaded on " << cpu::kernelPathName(loadedOn) << ", run on " << cpu::kernelPathName(runOn);
        }
}

TEST_F(WhisperRuntimeTest, TheAvx512AndAvx2PathsAgreeWithinOneBinary16Step) {
    // The two paths sum in lanes of different widths, so their results may differ in the last
    // place: every mel value, encoder output and logit of one lies within 2^-9 · max(|a|, |b|, 1)
    // of the other's (at base size the largest difference measured is 2^-10 of that), and
    // both pick the same tokens.
    if (cpu::widestPath() != cpu::KernelPath::avx512) GTEST_SKIP() << "this processor has no AVX-512 path to compare with AVX2";
    struct Restore {
        // Puts the widest path back however the test ends.
        ~Restore() { cpu::setKernelPath(cpu::widestPath()); }
    } restore;
    std::vector<float> audio = mltest::readWav16(std::filesystem::path(ZEDUV_SHARED_DATA) / "speech/jfk_16k_mono.wav");
    audio.resize(480000, 0.0f);
    struct Outputs {
        std::vector<float> mel, embeds, logits;
        std::vector<int> tokens;
    };
    const auto run = [&](cpu::KernelPath path) {
        // setKernelPath returns the path in effect, which must be the one requested.
        EXPECT_EQ(cpu::setKernelPath(path), path);
        // Stages are loaded after the switch, so each lays out its weights for that path.
        const auto mel = loadStage(*folder_, "MelSpectrogram");
        const auto encoder = loadStage(*folder_, "AudioEncoder");
        const auto decoder = loadStage(*folder_, "TextDecoder");
        Outputs out;
        const MultiArray features =
            predictOne(*mel, "audio", MultiArray::fromFloats({480000}, DataType::Float32, audio), "melspectrogram_features");
        const MultiArray embeds = predictOne(*encoder, "melspectrogram_features", features, "encoder_output_embeds");
        out.mel = features.toFloats();
        out.embeds = embeds.toFloats();
        DecoderState state(4);
        int token = 50258;
        // Eight greedy steps starting from token 50258: the argmax of each step's logits becomes
        // the next token.
        for (int i = 0; i < 8; ++i) {
            const auto step = decoder->prediction(state.input(token, i, embeds)).value();
            const auto logits = step->multiArray("logits")->toFloats();
            // max_element returns the first of equal largest values, so a tie picks the lowest id.
            token = static_cast<int>(std::max_element(logits.begin(), logits.end()) - logits.begin());
            out.tokens.push_back(token);
            out.logits.insert(out.logits.end(), logits.begin(), logits.end());
            state.advance(*step->multiArray("key_cache_updates"), *step->multiArray("value_cache_updates"), i);
        }
        return out;
    };
    const Outputs wide = run(cpu::KernelPath::avx512), narrow = run(cpu::KernelPath::avx2);
    const auto worst = [](const std::vector<float>& a, const std::vector<float>& b) {
        double w = 0.0;
        for (std::size_t i = 0; i < a.size(); ++i)
            w = std::max(w, std::fabs(double(a[i]) - double(b[i])) / std::max({std::fabs(double(a[i])), std::fabs(double(b[i])), 1.0}));
        return w;
    };
    constexpr double bound = 1.0 / 512;
    EXPECT_LE(worst(wide.mel, narrow.mel), bound) << "log-mel spectrogram";
    EXPECT_LE(worst(wide.embeds, narrow.embeds), bound) << "encoder output";
    EXPECT_LE(worst(wide.logits, narrow.logits), bound) << "logits";
    // Identical token choices show that the small differences never change an argmax.
    EXPECT_EQ(wide.tokens, narrow.tokens);
}

TEST_F(WhisperRuntimeTest, ConcurrentPredictionsAgreeAndStayWithinTheCores) {
    // Sixteen windows at once, as the recognizer's batches run them: each gets the result
    // it gets alone (and on one thread), and no more predictions run at once than there are
    // cores.
    ModelConfiguration wide;
    // 64 threads are asked for whatever the core count; the shared budget checked at the end is
    // what must cap concurrent work.
    wide.threadCount = 64;
    // Both models are shared by every run below.
    const auto decoder = Model::load(*folder_ / "TextDecoder.mlmodelc", wide).value();
    const auto encoder = Model::load(*folder_ / "AudioEncoder.mlmodelc", wide).value();
    auto features = [](int seed) {
        std::vector<float> v(80 * 3000);
        for (std::size_t i = 0; i < v.size(); ++i) v[i] = std::sin(0.001f * float(i) * float(seed + 1));
        return MultiArray::fromFloats({1, 80, 1, 3000}, DataType::Float16, v);
    };
    ModelConfiguration single;
    single.threadCount = 1;
    // A decoder limited to one thread, used for the same-bits check.
    const auto oneThread = Model::load(*folder_ / "TextDecoder.mlmodelc", single).value();
    // Encodes the seed's features, then runs three decoder steps on tokens 50258 + seed + i and
    // returns all their logits.
    auto run = [&](int seed, const Model* stepper = nullptr) {
        const Model& decoderUsed = stepper ? *stepper : *decoder;
        const MultiArray embeds = predictOne(*encoder, "melspectrogram_features", features(seed), "encoder_output_embeds");
        DecoderState state(4);
        std::vector<float> all;
        for (int i = 0; i < 3; ++i) {
            DictionaryFeatureProvider in;
            in.set("input_ids", MultiArray::fromFloats({1}, DataType::Int32, {float(50258 + seed + i)}));
            in.set("cache_length", MultiArray::fromFloats({1}, DataType::Int32, {float(i)}));
            in.set("key_cache", state.keyCache);
            in.set("value_cache", state.valueCache);
            in.set("kv_cache_update_mask", state.updateMask);
            in.set("encoder_output_embeds", embeds);
            in.set("decoder_key_padding_mask", state.paddingMask);
            auto out = decoderUsed.prediction(in).value();
            const auto logits = out->multiArray("logits")->toFloats();
            all.insert(all.end(), logits.begin(), logits.end());
            state.advance(*out->multiArray("key_cache_updates"), *out->multiArray("value_cache_updates"), i);
        }
        return all;
    };
    std::vector<std::vector<float>> alone, together(16);
    // Each seed's result run alone, one after another, before any concurrency.
    for (int s = 0; s < 16; ++s) alone.push_back(run(s));
    std::vector<std::thread> threads;
    // Sixteen threads share the encoder and decoder; each has its own DecoderState and writes only
    // its own entry of together.
    for (int s = 0; s < 16; ++s) threads.emplace_back([&, s] { together[s] = run(s); });
    for (auto& t : threads) t.join();
    // Bitwise: running at once must not change any result.
    for (int s = 0; s < 16; ++s) EXPECT_EQ(together[s], alone[s]) << s;
    // One thread gives the same bits as all of them.
    EXPECT_EQ(run(3, oneThread.get()), alone[3]);
    // The shared budget's high-water mark may not exceed the cores, and once every thread has
    // joined nothing may remain in use.
    EXPECT_LE(ComputeBudget::shared().peakInUse(), coreCount());
    EXPECT_EQ(ComputeBudget::shared().inUse(), 0);
}

TEST_F(WhisperRuntimeTest, HalfPrecisionCheckpointsLoadToTheSameNetwork) {
    // The same checkpoint stored as F16: the runtime rounds the decoder's matrices to
    // binary16 anyway, so its logits differ only by the encoder's rounded weights.
    const auto source = Safetensors::open(*folder_ / "model.safetensors").value();
    const auto half = mltest::makeTempDir("zeduv-ml-f16");
    std::string header = "{", data;
    // Each tensor is read as binary16 bits and appended, and its header entry points at the bytes
    // just added: a first tensor of 8 values gets [0, 16], and the next starts at 16.
    for (const auto& [name, info] : source.tensors()) {
        const auto bits = source.halves(name, info.shape).value();
        std::string shape;
        for (auto dim : info.shape) shape += (shape.empty() ? "" : ",") + std::to_string(dim);
        // header.size() is above 1 once an entry follows the opening brace, so entries are joined
        // by commas.
        header += (header.size() > 1 ? "," : "") + std::string("\"") + name + "\":{\"dtype\":\"F16\",\"shape\":[" + shape +
                  "],\"data_offsets\":[" + std::to_string(data.size()) + "," + std::to_string(data.size() + 2 * bits.size()) + "]}";
        data.append(reinterpret_cast<const char*>(bits.data()), 2 * bits.size());
    }
    header += "}";
    {
        std::ofstream out(half / "model.safetensors", std::ios::binary);
        // The same layout as the test checkpoint: an 8-byte length, the header, then the data.
        const std::uint64_t n = header.size();
        out.write(reinterpret_cast<const char*>(&n), 8);
        out << header << data;
    }
    // Configs are copied unchanged, so only the checkpoint differs between the two folders.
    std::filesystem::copy_file(*folder_ / "config.json", half / "config.json");
    std::filesystem::copy_file(*folder_ / "generation_config.json", half / "generation_config.json");
    // Stage folders for the F16 checkpoint, next to the copied configs.
    ASSERT_TRUE(writeStageFolders(half));

    std::vector<float> mel(80 * 3000);
    for (std::size_t i = 0; i < mel.size(); ++i) mel[i] = std::cos(0.01f * float(i));
    const MultiArray features = MultiArray::fromFloats({1, 80, 1, 3000}, DataType::Float16, mel);
    auto logitsOf = [&](const std::filesystem::path& folder) {
        const MultiArray embeds = predictOne(*loadStage(folder, "AudioEncoder"), "melspectrogram_features", features,
                                             "encoder_output_embeds");
        DecoderState state(4);
        const DictionaryFeatureProvider in = state.input(50258, 0, embeds);
        // Each folder loads its own encoder and decoder and runs one decoder step from a fresh
        // state.
        return loadStage(folder, "TextDecoder")->prediction(in).value()->multiArray("logits")->toFloats();
    };
    const auto full = logitsOf(*folder_);
    const auto rounded = logitsOf(half);
    // A looser bound than elsewhere, 1e-3 absolute plus 1e-2 relative, because the encoder's
    // weights are rounded here.
    EXPECT_LE(worstRatio(rounded, full, 1e-3, 1e-2), 1.0);
    std::filesystem::remove_all(half);
}

TEST(WhisperModelFolder, LoadFailuresNameTheProblem) {
    const auto folder = mltest::makeTempDir("zeduv-ml-broken");
    // No folder, no manifest, a foreign manifest, the prefill stage, no checkpoint.
    EXPECT_EQ(Model::load(folder / "AudioEncoder.mlmodelc").error().kind, MLError::Kind::modelNotFound);
    std::filesystem::create_directories(folder / "Empty.mlmodelc");
    // A folder with no manifest counts as not found.
    EXPECT_EQ(Model::load(folder / "Empty.mlmodelc").error().kind, MLError::Kind::modelNotFound);
    std::filesystem::create_directories(folder / "Foreign.mlmodelc");
    // A manifest of another format is invalid rather than missing.
    std::ofstream(folder / "Foreign.mlmodelc/manifest.json") << R"({"format": "other", "stage": "AudioEncoder"})";
    EXPECT_EQ(Model::load(folder / "Foreign.mlmodelc").error().kind, MLError::Kind::modelInvalid);
    // A valid prefill manifest, but with no checkpoint or configs in the parent folder the load
    // reports not found.
    ASSERT_TRUE(writeStageManifest(folder / "TextDecoderContextPrefill.mlmodelc", WhisperStage::textDecoderContextPrefill));
    EXPECT_EQ(Model::load(folder / "TextDecoderContextPrefill.mlmodelc").error().kind, MLError::Kind::modelNotFound)
        << "the prefill stage reads the checkpoint like the decoder";
    ASSERT_TRUE(writeStageFolders(folder));
    // Stage folders now exist but config.json does not, and the message must name it.
    auto noConfig = Model::load(folder / "AudioEncoder.mlmodelc");
    ASSERT_FALSE(noConfig);
    EXPECT_NE(noConfig.error().message.find("config.json"), std::string::npos);
    // A config whose head count does not divide the width.
    std::ofstream(folder / "config.json") << R"({"d_model": 4, "decoder_attention_heads": 3, "decoder_ffn_dim": 4,
      "decoder_layers": 1, "encoder_attention_heads": 2, "encoder_ffn_dim": 4, "encoder_layers": 1, "vocab_size": 10})";
    // Three heads cannot split a width of 4, so the load fails as invalid.
    EXPECT_EQ(Model::load(folder / "TextDecoder.mlmodelc").error().kind, MLError::Kind::modelInvalid);
    std::filesystem::remove_all(folder);
}

TEST(WhisperModelFolder, AsyncLoadGivesTheSameModel) {
    const auto folder = mltest::makeTinyModelFolder();
    // loadAsync returns a future; get waits until the load has finished.
    auto future = Model::loadAsync(folder / "MelSpectrogram.mlmodelc");
    auto model = future.get();
    ASSERT_TRUE(model);
    // The loaded stage is the one asked for, as its metadata shows.
    EXPECT_EQ(model.value()->modelDescription().metadata.at("stage"), "MelSpectrogram");
    std::filesystem::remove_all(folder);
}

}  // namespace
