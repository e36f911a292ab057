// Stage loading, feature providers, dimensions from descriptions, and the mel and encoder
// stages on the random-weight checkpoint.
#include "Murova/AudioEncoder.h"
#include "Murova/FeatureExtractor.h"
#include "Murova/FeatureProviders.h"
#include "Murova/MLModelExtensions.h"
#include "Murova/ModelDimensions.h"
#include "Murova/WhisperMLModel.h"
#include "platform/ml/StageManifest.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;
using namespace murova;
using platform::ml::DataType;

namespace {

// A model folder over the shared random checkpoint (d_model 4, one layer each side).
fs::path modelFolder(bool withAlignmentHeads) {
    // Each call makes its own temp folder, so the fixture folder and the second folder in the
    // dimensions test never collide.
    std::string pattern = (fs::temp_directory_path() / "zeduv-stages-XXXXXX").string();
    const fs::path folder = mkdtemp(pattern.data());
    // The config sets tiny sizes: d_model 4 is the embed size checked later. vocab_size 51865 is
    // the logits width the decoder description is expected to report.
    std::ofstream(folder / "config.json") << R"({"d_model": 4, "decoder_attention_heads": 2, "decoder_ffn_dim": 4,
      "decoder_layers": 1, "encoder_attention_heads": 2, "encoder_ffn_dim": 4, "encoder_layers": 1, "vocab_size": 51865})";
    // Whether this file exists decides if the built decoder has an alignment_heads_weights output;
    // the dimensions test checks both cases.
    if (withAlignmentHeads) std::ofstream(folder / "generation_config.json") << R"({"alignment_heads": [[0, 1]]})";
    // The weights are linked from the shared data folder named by the ZEDUV_SHARED_DATA macro, not
    // copied, so each test folder stays small.
    fs::create_symlink(fs::path(ZEDUV_SHARED_DATA) / "whisper-weights-tiny-random/whisper-tiny-random.safetensors",
                       folder / "model.safetensors");
    // A function that returns a value cannot use ASSERT, so a failed stage build is recorded and
    // the folder is still returned. The loads that follow then fail visibly.
    EXPECT_TRUE(platform::ml::writeStageFolders(folder));
    return folder;
}

// Every test gets a fresh folder with alignment heads in SetUp, and TearDown removes it. Tests
// that delete or overwrite files therefore do not affect each other.
class ModelStages : public ::testing::Test {
protected:
    void SetUp() override { folder = modelFolder(true); }
    void TearDown() override { fs::remove_all(folder); }
    fs::path folder;
};

}  // namespace

// The context-prefill stage is optional: when present its path is filled in, and when absent the
// field is empty while the lookup still succeeds. A missing audio encoder fails the lookup with
// modelsUnavailable and a message naming the exact missing path.
TEST_F(ModelStages, FolderWithoutPrefillIsCompleteAndMissingStagesAreNamed) {
    auto withPrefill = locateModelFiles(folder);
    ASSERT_TRUE(withPrefill);
    EXPECT_EQ(withPrefill->textDecoderContextPrefill, folder / "TextDecoderContextPrefill.mlmodelc");
    fs::remove_all(folder / "TextDecoderContextPrefill.mlmodelc");
    auto files = locateModelFiles(folder);
    ASSERT_TRUE(files);
    EXPECT_EQ(files->audioEncoder, folder / "AudioEncoder.mlmodelc");
    EXPECT_FALSE(files->textDecoderContextPrefill);

    fs::remove_all(folder / "AudioEncoder.mlmodelc");
    auto missing = locateModelFiles(folder);
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().kind(), WhisperError::Kind::modelsUnavailable);
    EXPECT_EQ(missing.error().message(), "Model file not found at " + (folder / "AudioEncoder.mlmodelc").string());
}

TEST_F(ModelStages, LoadingPrewarmingAndFailedLoads) {
    FeatureExtractor mel;
    EXPECT_EQ(mel.modelState(), ostrelcore::ModelState::unloaded);
    // A true third argument is a prewarm. It reports success but leaves no model behind and the
    // state unloaded.
    ASSERT_TRUE(mel.loadModel(folder / "MelSpectrogram.mlmodelc", MLComputeUnits::cpuOnly, true));
    EXPECT_EQ(mel.model(), nullptr);
    EXPECT_EQ(mel.modelState(), ostrelcore::ModelState::unloaded);

    ASSERT_TRUE(mel.loadModel(folder / "MelSpectrogram.mlmodelc", MLComputeUnits::cpuOnly, false));
    const auto loaded = mel.model();
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(mel.modelState(), ostrelcore::ModelState::loaded);
    // Loading a missing path fails even with different compute units, and the earlier model is not
    // unloaded first.
    EXPECT_FALSE(mel.loadModel(folder / "Missing.mlmodelc", MLComputeUnits::all, false));
    EXPECT_EQ(mel.model(), loaded);  // a failed load keeps the model in place
    mel.unloadModel();
    EXPECT_EQ(mel.modelState(), ostrelcore::ModelState::unloaded);

    // A prewarm is a check: a broken folder fails it, and it never builds a model.
    const auto loads = WhisperMLModel::runtimeLoadCount();
    AudioEncoder encoder;
    EXPECT_TRUE(encoder.loadModel(folder / "AudioEncoder.mlmodelc", MLComputeUnits::cpuOnly, true));
    EXPECT_FALSE(encoder.loadModel(folder / "Missing.mlmodelc", MLComputeUnits::cpuOnly, true));
    // Truncating config.json and writing a string d_model makes the prewarm fail, so a prewarm
    // reads and checks the config as well as the stage folder.
    std::ofstream(folder / "config.json", std::ios::trunc) << R"({"d_model": "four"})";
    EXPECT_FALSE(encoder.loadModel(folder / "AudioEncoder.mlmodelc", MLComputeUnits::cpuOnly, true));
    // runtimeLoadCount is a process-wide counter, so comparing it before and after the three
    // prewarms shows that none of them built a runtime model.
    EXPECT_EQ(WhisperMLModel::runtimeLoadCount(), loads);
    EXPECT_EQ(encoder.model(), nullptr);
}

TEST_F(ModelStages, TheStatefulPredictionIsThePlainOne) {
    FeatureExtractor mel;
    ASSERT_TRUE(mel.loadModel(folder / "MelSpectrogram.mlmodelc", MLComputeUnits::cpuOnly, false));
    // This is a Float32 window of 480000 samples, the length the mel stage reports as
    // windowSamples.
    MelSpectrogramInput input(MLMultiArray({480000}, DataType::Float32));
    MLState state;
    auto plain = asyncPrediction(*mel.model(), input);
    auto stateful = asyncPrediction(*mel.model(), input, state);
    ASSERT_TRUE(plain);
    ASSERT_TRUE(stateful);
    // The overload that takes an MLState gives the same output names as the plain one for this
    // stage.
    EXPECT_EQ((*plain)->featureNames(), (*stateful)->featureNames());
}

TEST_F(ModelStages, DimensionsComeFromTheDescriptions) {
    FeatureExtractor mel;
    AudioEncoder encoder;
    WhisperMLModel decoder;
    // Before any load, every dimension getter returns empty instead of a guessed default.
    EXPECT_EQ(mel.melCount(), std::nullopt);
    EXPECT_EQ(mel.windowSamples(), std::nullopt);
    EXPECT_EQ(encoder.embedSize(), std::nullopt);
    EXPECT_EQ(encoder.sequenceLength(), std::nullopt);

    ASSERT_TRUE(mel.loadModel(folder / "MelSpectrogram.mlmodelc", MLComputeUnits::all, false));
    ASSERT_TRUE(encoder.loadModel(folder / "AudioEncoder.mlmodelc", MLComputeUnits::all, false));
    ASSERT_TRUE(decoder.loadModel(folder / "TextDecoder.mlmodelc", MLComputeUnits::all, false));
    // Once loaded, the values come from the model descriptions. The encoder's embed size 4 equals
    // the config's d_model, and its 1500 positions are half the mel stage's 3000 frames.
    EXPECT_EQ(mel.windowSamples(), 480000);
    EXPECT_EQ(mel.melCount(), 80);
    EXPECT_EQ(encoder.embedSize(), 4);
    EXPECT_EQ(encoder.sequenceLength(), 1500);

    const MLModel* d = decoder.model().get();
    // Each case reads one position of one feature's shape, looking only among inputs or only among
    // outputs as asked. For example, position 2 of the logits output gives vocab_size 51865.
    const struct {
        bool input;
        const char* feature;
        std::size_t position;
        std::optional<std::int64_t> expected;
    } cases[] = {
        {false, "logits", 2, 51865},                   // logitsSize
        {true, "key_cache", 1, 4},                     // kvCacheEmbedDim
        {true, "key_cache", 3, 448},                   // kvCacheMaxSequenceLength: max_target_positions
        {true, "encoder_output_embeds", 3, 1500},      // windowSize
        {true, "encoder_output_embeds", 1, 4},         // embedSize
        {false, "alignment_heads_weights", 0, 1},      // word timestamps supported
        {true, "key_cache", 4, std::nullopt},          // past the shape
        {true, "logits", 0, std::nullopt},             // an output asked as an input
    };
    for (const auto& c : cases) {
        const auto got = c.input ? murova::ModelUtilities::getModelInputDimension(d, c.feature, c.position)
                                 : murova::ModelUtilities::getModelOutputDimension(d, c.feature, c.position);
        EXPECT_EQ(got, c.expected) << c.feature << "[" << c.position << "]";
    }
    // A null model pointer gives empty instead of being dereferenced.
    EXPECT_EQ(murova::ModelUtilities::getModelInputDimention(nullptr, "key_cache", 1), std::nullopt);

    // Without alignment heads the decoder has no alignment output.
    const auto plain = modelFolder(false);
    WhisperMLModel plainDecoder;
    ASSERT_TRUE(plainDecoder.loadModel(plain / "TextDecoder.mlmodelc", MLComputeUnits::all, false));
    EXPECT_EQ(murova::ModelUtilities::getModelOutputDimension(plainDecoder.model().get(), "alignment_heads_weights", 0), std::nullopt);
    fs::remove_all(plain);
}

TEST(FeatureProviders, NamesAreTheContractsNames) {
    const MLMultiArray a({1}, DataType::Int32);
    const TextDecoderInput input(a, a, a, a, a, a, a);
    // The expected names follow the constructor's argument order. featureValue gives empty for a
    // name outside that list.
    EXPECT_EQ(input.featureNames(), (std::vector<std::string>{"input_ids", "cache_length", "key_cache", "value_cache",
                                                              "kv_cache_update_mask", "encoder_output_embeds",
                                                              "decoder_key_padding_mask"}));
    EXPECT_FALSE(input.featureValue("logits"));
    EXPECT_TRUE(input.featureValue("cache_length"));

    const MLMultiArray logits = MLMultiArray::fromFloats({1, 1, 2}, DataType::Float16, {0.5f, -1.0f});
    const TextDecoderOutput output(logits, a, a, MLMultiArray({1, 1500}, DataType::Float16));
    auto names = output.featureNames();
    // The names are sorted first because only the set of output names is checked, not their order.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"key_cache_updates", "logits", "value_cache_updates"}));
    // Both alignment accessors are expected to be empty for this output.
    EXPECT_FALSE(output.alignment_heads_weights());
    EXPECT_FALSE(output.alignment_heads_weightsShapedArray());
    const auto shaped = output.logitsShapedArray();
    ASSERT_TRUE(shaped);
    EXPECT_EQ(shaped->shape, (std::vector<std::int64_t>{1, 1, 2}));
    // 0.5 and -1.0 are exact in half precision, so the Float16-to-float round trip can be compared
    // exactly.
    EXPECT_EQ(static_cast<float>(shaped->scalars[1]), -1.0f);

    // Each shaped array here has shape {1} and one value. The prefill input lists task first, then
    // language.
    const TextDecoderCachePrefillInput prefill(MLShapedArray<std::int32_t>{{1}, {1}}, MLShapedArray<std::int32_t>{{1}, {50261}});
    EXPECT_EQ(prefill.featureNames(), (std::vector<std::string>{"task", "language"}));
    EXPECT_EQ(prefill.language.toInt32s(), std::vector<std::int32_t>{50261});
    const MelSpectrogramInput mel(MLShapedArray<float>{{3}, {0.1f, 0.2f, 0.3f}});
    // A float shaped array is stored as a Float32 multi-array under the single name "audio".
    EXPECT_EQ(mel.audio.dataType(), DataType::Float32);
    EXPECT_EQ(mel.featureNames(), std::vector<std::string>{"audio"});
}

namespace {
// A hand-over value that is not a multi-array.
struct OtherValue : AudioProcessorOutputType, FeatureExtractorOutputType {};
}  // namespace

TEST_F(ModelStages, StagesRefuseWrongInputsMissingModelsAndCancellation) {
    FeatureExtractor mel;
    AudioEncoder encoder;
    OtherValue other;
    // No model is loaded yet, but the wrong value type is reported, so the type check comes before
    // the model check.
    auto wrong = mel.logMelSpectrogram(other);
    ASSERT_FALSE(wrong);
    EXPECT_EQ(describe(wrong.error()), "FeatureExtractor input must be MLMultiArray");
    auto wrongEncoder = encoder.encodeFeatures(static_cast<const FeatureExtractorOutputType&>(other));
    ASSERT_FALSE(wrongEncoder);
    EXPECT_EQ(describe(wrongEncoder.error()), "AudioEncoder input must be MLMultiArray");

    const MLMultiArrayValue audio(MLMultiArray({480000}, DataType::Float32));
    // A correctly typed value with no model gives the modelsUnavailable variant of the error.
    auto noModel = mel.logMelSpectrogram(audio);
    ASSERT_FALSE(noModel);
    EXPECT_EQ(std::get<WhisperError>(noModel.error()).kind(), WhisperError::Kind::modelsUnavailable);
    EXPECT_EQ(describe(noModel.error()), "Models are unavailable");
    EXPECT_EQ(describe(encoder.encodeFeatures(MLMultiArray({1, 80, 1, 3000}, DataType::Float16)).error()), "Models are unavailable");

    ASSERT_TRUE(mel.loadModel(folder / "MelSpectrogram.mlmodelc", MLComputeUnits::all, false));
    // The token is cancelled before the call, so a loaded stage still stops with a cancellation
    // error instead of predicting.
    platform::core::CancellationToken cancelled;
    cancelled.cancel();
    auto stopped = mel.logMelSpectrogram(audio, cancelled);
    ASSERT_FALSE(stopped);
    EXPECT_TRUE(isCancellation(stopped.error()));

    // A prediction that fails (an audio window of the wrong length) passes its error on.
    const MLMultiArrayValue shortAudio(MLMultiArray({1000}, DataType::Float32));
    // The 1000-sample window fails inside the prediction itself, and that failure arrives as the
    // MLError alternative rather than a WhisperError.
    auto failed = mel.logMelSpectrogram(shortAudio);
    ASSERT_FALSE(failed);
    EXPECT_TRUE(std::holds_alternative<MLError>(failed.error()));
}

TEST_F(ModelStages, MelAndEncoderRunOneWindow) {
    FeatureExtractor mel;
    AudioEncoder encoder;
    ASSERT_TRUE(mel.loadModel(folder / "MelSpectrogram.mlmodelc", MLComputeUnits::all, false));
    ASSERT_TRUE(encoder.loadModel(folder / "AudioEncoder.mlmodelc", MLComputeUnits::all, false));
    std::vector<float> samples(480000);
    // A sine wave of amplitude 0.3 gives the stages non-silent input.
    for (std::size_t i = 0; i < samples.size(); ++i) samples[i] = 0.3f * std::sin(0.05f * static_cast<float>(i));
    const MLMultiArrayValue audio(MLMultiArray::fromFloats({480000}, DataType::Float32, samples));
    auto features = mel.logMelSpectrogram(audio);
    ASSERT_TRUE(features) << describe(features.error());
    const MLMultiArray* f = asMultiArray(*features.value());
    ASSERT_NE(f, nullptr);
    // The mel stage turns one 480000-sample window into 80 mel rows by 3000 frames, stored as
    // Float16.
    EXPECT_EQ(f->shape(), (std::vector<std::int64_t>{1, 80, 1, 3000}));
    EXPECT_EQ(f->dataType(), DataType::Float16);

    auto embeds = encoder.encodeFeatures(*features.value());
    ASSERT_TRUE(embeds) << describe(embeds.error());
    const MLMultiArray* e = asMultiArray(*embeds.value());
    ASSERT_NE(e, nullptr);
    // The encoder maps the 3000 frames to 1500 positions of embed size 4, the d_model from the
    // config.
    EXPECT_EQ(e->shape(), (std::vector<std::int64_t>{1, 4, 1, 1500}));
}
