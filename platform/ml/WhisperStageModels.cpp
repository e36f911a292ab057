#include "platform/ml/WhisperStageModels.h"

#include "platform/ml/ArrayMemory.h"
#include "platform/ml/ComputePool.h"
#include "platform/ml/LogMelSpectrogram.h"
#include "platform/ml/Safetensors.h"
#include "platform/ml/TeamPace.h"
#include "platform/ml/WhisperDecoder.h"
#include "platform/ml/WhisperEncoder.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>

namespace platform::ml {

using platform::core::unexpected;

namespace {

FeatureDescription arrayFeature(std::string name, Shape shape, DataType type, bool optional = false) {
    return FeatureDescription{std::move(name), FeatureType::multiArray, MultiArrayConstraint{std::move(shape), type}, optional};
}

MLError predictionError(const std::string& message) { return MLError{MLError::Kind::invalidArgument, message}; }

// Base of the stage models: input checks, cancellation and the compute budget.
class StageModel : public Model {
public:
    using Model::Model;
    const ModelDescription& modelDescription() const override { return description_; }

    PredictionResult prediction(const FeatureProvider& input, const PredictionOptions& options) const override {
        if (options.cancellation.isCancelled()) return unexpected(cancelled());
        auto valid = validateInput(input);
        if (!valid) return unexpected(valid.error());
        return run(input, options);
    }

protected:
    virtual PredictionResult run(const FeatureProvider& input, const PredictionOptions& options) const = 0;
    // A share of the compute budget, with its threads kept together for the prediction's
    // parallel sections: waits while every core is taken.
    struct Held {
        ComputeBudget::Lease lease;
        ComputeTeam team;
        int threads() const { return lease.threads(); }
    };
    Held lease() const {
        auto lease = ComputeBudget::shared().acquire(configuration().threadCount > 0 ? configuration().threadCount : coreCount());
        const int threads = lease.threads();
        const std::vector<int> processors = lease.processors();
        return Held{std::move(lease), ComputeTeam(threads, processors)};
    }
    static MLError cancelled() { return MLError{MLError::Kind::cancelled, "Prediction cancelled"}; }
    ModelDescription description_;
};

// Decoder steps that arrive together (windows decoded at once) run as one batch, so the
// weights stream from memory once per batch rather than once per window. The first caller
// leads: it runs batches until its own step is done, then hands over.
class StepBatcher {
public:
    struct Request {
        const WhisperDecoder::StepInput* input;
        const WhisperDecoder::StepOutput* output;
        bool done = false;
        bool failed = false;  // the batch could not run (memory ran out)
    };
    static constexpr std::size_t maxBatch = 16;

    template <typename RunBatch>
    void submit(Request& request, const RunBatch& runBatch) {
        std::unique_lock lock(mutex_);
        queue_.push_back(&request);
        while (!request.done) {
            if (leading_) {
                changed_.wait(lock);
                continue;
            }
            leading_ = true;
            while (!request.done) {
                std::vector<Request*> batch;
                while (!queue_.empty() && batch.size() < maxBatch) {
                    batch.push_back(queue_.front());
                    queue_.pop_front();
                }
                lock.unlock();
                bool failed = false;
                try {
                    runBatch(batch);
                } catch (const std::exception&) {
                    failed = true;  // every waiter of the batch must still be released
                }
                lock.lock();
                for (Request* r : batch) {
                    r->done = true;
                    r->failed = failed;
                }
                changed_.notify_all();
            }
            leading_ = false;
            changed_.notify_all();
        }
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<Request*> queue_;
    bool leading_ = false;
};

MultiArray input(const FeatureProvider& provider, const char* name) { return *provider.multiArray(name); }

// The decoder weights of one checkpoint, shared by the step stage and the prefill stage of
// a folder, with the key under which both attach cross-attention keys and values to an
// encoder output (so the prefill's are the step's).
struct SharedDecoder {
    WhisperDecoder decoder;
    std::uint64_t cacheKey;
};

platform::core::Expected<std::shared_ptr<const SharedDecoder>, MLError> sharedDecoder(const Safetensors& file,
                                                                                       const WhisperConfig& config,
                                                                                       const std::filesystem::path& checkpoint,
                                                                                       int threads) {
    static std::mutex mutex;
    static std::map<std::string, std::weak_ptr<const SharedDecoder>> loaded;
    static std::atomic<std::uint64_t> keys{1};
    // One folder's checkpoint as it is now: its own path (folders may link to one weights
    // file with different configurations) and the size and time of each file read.
    std::error_code ec;
    std::string key = std::filesystem::weakly_canonical(checkpoint, ec).string();
    for (const char* name : {"model.safetensors", "config.json", "generation_config.json"}) {
        const auto file = checkpoint / name;
        std::error_code missing;
        key += "|" + std::to_string(std::filesystem::file_size(file, missing)) + "@" +
               std::to_string(std::filesystem::last_write_time(file, missing).time_since_epoch().count());
    }
    std::lock_guard lock(mutex);
    if (auto held = loaded[key].lock()) return held;
    auto decoder = WhisperDecoder::load(file, config, threads);
    if (!decoder) return unexpected(decoder.error());
    auto made = std::make_shared<const SharedDecoder>(SharedDecoder{std::move(decoder.value()), (1ull << 63) | keys.fetch_add(1)});
    std::erase_if(loaded, [](const auto& entry) { return entry.second.expired(); });
    loaded[key] = made;
    return made;
}

// Cross-attention keys and values of an encoder output array ([1, d, 1, frames]), made once
// and kept with the array while its contents stay the same.
std::shared_ptr<const WhisperDecoder::CrossCache> crossCacheOf(const SharedDecoder& shared, const MultiArray& encoderOutput,
                                                               int threads) {
    if (auto cached = encoderOutput.attachment(shared.cacheKey))
        return std::static_pointer_cast<const WhisperDecoder::CrossCache>(cached);
    const auto& c = shared.decoder.config();
    std::shared_ptr<const WhisperDecoder::CrossCache> cache;
    if (encoderOutput.dataType() == DataType::Float16) {
        cache = shared.decoder.crossCacheFromChannels(encoderOutput.dataAs<std::uint16_t>(), threads);
    } else {
        const std::vector<float> channels = encoderOutput.toFloats();  // [d, frames]
        std::vector<float> rows(channels.size());
        for (int ch = 0; ch < c.dModel; ++ch)
            for (int t = 0; t < c.maxSourcePositions; ++t)
                rows[static_cast<std::size_t>(t) * c.dModel + ch] = channels[static_cast<std::size_t>(ch) * c.maxSourcePositions + t];
        cache = shared.decoder.crossCache(rows.data(), threads);
    }
    encoderOutput.setAttachment(shared.cacheKey, std::const_pointer_cast<WhisperDecoder::CrossCache>(cache));
    return cache;
}

// The array's elements as binary16 bits, converting a float32 array.
std::vector<std::uint16_t> halfBits(const MultiArray& a) {
    std::vector<std::uint16_t> bits(static_cast<std::size_t>(a.count()));
    if (a.dataType() == DataType::Float16) std::memcpy(bits.data(), a.data(), bits.size() * 2);
    else convertFloatToHalf(a.toFloats().data(), bits.data(), bits.size());
    return bits;
}

class MelSpectrogramModel final : public StageModel {
public:
    MelSpectrogramModel(const WhisperConfig& config, const ModelConfiguration& configuration)
        : StageModel(configuration), mel_(config.melBins), frames_(config.melFrames()) {
        description_.inputs = {arrayFeature("audio", {WhisperConfig::windowSamples}, DataType::Float32)};
        description_.outputs = {
            arrayFeature("melspectrogram_features", {1, config.melBins, 1, frames_}, DataType::Float16)};
        description_.metadata["stage"] = "MelSpectrogram";
        kept_.assign(static_cast<std::size_t>(config.melBins) * static_cast<std::size_t>(frames_), 0.0f);  // its pages in now
        // The window's samples and the output, as the first window makes them.
        ArrayMemory::shared().warm(WhisperConfig::windowSamples * sizeof(float));
        ArrayMemory::shared().warm(static_cast<std::size_t>(config.melBins) * static_cast<std::size_t>(frames_) * 2);
    }

private:
    PredictionResult run(const FeatureProvider& provider, const PredictionOptions& options) const override {
        const auto held = lease();
        if (options.cancellation.isCancelled()) return unexpected(cancelled());
        const int threads = held.threads();
        const MultiArray audio = input(provider, "audio");
        // Float32 audio is read where it lies; fresh megabytes cost page faults.
        const std::vector<float> converted = audio.dataType() == DataType::Float32 ? std::vector<float>{} : audio.toFloats();
        const float* const samples = converted.empty() ? audio.dataAs<float>() : converted.data();
        const auto count = static_cast<std::size_t>(audio.count());
        const std::size_t frames = LogMelSpectrogram::frameCount(count);
        std::vector<float> features = takeFeatures(static_cast<std::size_t>(mel_.melBins()) * frames);
        mel_.compute(samples, count, features.data(), threads);
        MultiArray out({1, mel_.melBins(), 1, frames_}, DataType::Float16);
        // frames equals frames_ for a window of the described length
        convertFloatToHalf(features.data(), out.mutableDataAs<std::uint16_t>(), features.size());
        keepFeatures(std::move(features));
        auto result = std::make_shared<DictionaryFeatureProvider>();
        result->set("melspectrogram_features", out);
        return std::shared_ptr<FeatureProvider>(result);
    }

    // The room of a window's features, made at load and kept from one window to the next
    // (windows that run at once make their own).
    std::vector<float> takeFeatures(std::size_t size) const {
        std::vector<float> room;
        {
            std::lock_guard lock(keptMutex_);
            room = std::move(kept_);
        }
        if (room.size() != size) room = std::vector<float>(size);
        return room;
    }
    void keepFeatures(std::vector<float> room) const {
        std::lock_guard lock(keptMutex_);
        if (kept_.empty()) kept_ = std::move(room);
    }

    LogMelSpectrogram mel_;
    int frames_;
    mutable std::mutex keptMutex_;
    mutable std::vector<float> kept_;
};

class AudioEncoderModel final : public StageModel {
public:
    AudioEncoderModel(WhisperEncoder encoder, const ModelConfiguration& configuration)
        : StageModel(configuration), encoder_(std::move(encoder)) {
        const auto& c = encoder_.config();
        description_.inputs = {arrayFeature("melspectrogram_features", {1, c.melBins, 1, c.melFrames()}, DataType::Float16)};
        description_.outputs = {
            arrayFeature("encoder_output_embeds", {1, c.dModel, 1, c.maxSourcePositions}, DataType::Float16)};
        description_.metadata["stage"] = "AudioEncoder";
    }

private:
    PredictionResult run(const FeatureProvider& provider, const PredictionOptions& options) const override {
        const auto held = lease();
        if (options.cancellation.isCancelled()) return unexpected(cancelled());
        const int threads = held.threads();
        const auto& c = encoder_.config();
        const MultiArray mel = input(provider, "melspectrogram_features");
        MultiArray out({1, c.dModel, 1, c.maxSourcePositions}, DataType::Float16);
        if (mel.dataType() == DataType::Float16)
            encoder_.forward(mel.dataAs<std::uint16_t>(), out.mutableDataAs<std::uint16_t>(), threads);
        else
            encoder_.forward(mel.toFloats().data(), out.mutableDataAs<std::uint16_t>(), threads);
        auto result = std::make_shared<DictionaryFeatureProvider>();
        result->set("encoder_output_embeds", out);
        return std::shared_ptr<FeatureProvider>(result);
    }

    WhisperEncoder encoder_;
};

class TextDecoderModel final : public StageModel {
public:
    TextDecoderModel(std::shared_ptr<const SharedDecoder> shared, const ModelConfiguration& configuration)
        : StageModel(configuration), shared_(std::move(shared)), decoder_(shared_->decoder) {
        const auto& c = decoder_.config();
        const std::int64_t width = static_cast<std::int64_t>(c.decoderLayers) * c.dModel;
        const std::int64_t slots = c.maxTargetPositions;
        description_.inputs = {
            arrayFeature("input_ids", {1}, DataType::Int32),
            arrayFeature("cache_length", {1}, DataType::Int32),
            arrayFeature("key_cache", {1, width, 1, slots}, DataType::Float16),
            arrayFeature("value_cache", {1, width, 1, slots}, DataType::Float16),
            arrayFeature("kv_cache_update_mask", {1, slots}, DataType::Int32),
            arrayFeature("encoder_output_embeds", {1, c.dModel, 1, c.maxSourcePositions}, DataType::Float16),
            arrayFeature("decoder_key_padding_mask", {1, slots}, DataType::Float16),
        };
        description_.outputs = {
            arrayFeature("logits", {1, 1, c.vocabSize}, DataType::Float16),
            arrayFeature("key_cache_updates", {1, width, 1, 1}, DataType::Float16),
            arrayFeature("value_cache_updates", {1, width, 1, 1}, DataType::Float16),
        };
        if (!c.alignmentHeads.empty())
            description_.outputs.push_back(
                arrayFeature("alignment_heads_weights", {1, c.maxSourcePositions}, DataType::Float16));
        description_.metadata["stage"] = "TextDecoder";
    }

private:
    std::shared_ptr<const WhisperDecoder::CrossCache> crossCache(const MultiArray& encoderOutput) const {
        if (auto cached = encoderOutput.attachment(shared_->cacheKey))
            return std::static_pointer_cast<const WhisperDecoder::CrossCache>(cached);
        const auto held = lease();
        return crossCacheOf(*shared_, encoderOutput, held.threads());
    }

    PredictionResult run(const FeatureProvider& provider, const PredictionOptions& options) const override {
        const auto& c = decoder_.config();
        const int token = input(provider, "input_ids").toInt32s()[0];
        const int position = input(provider, "cache_length").toInt32s()[0];
        if (token < 0 || token >= c.vocabSize) return unexpected(predictionError("input_ids holds a token outside the vocabulary"));
        if (position < 0 || position >= c.maxTargetPositions)
            return unexpected(predictionError("cache_length is outside the decoder's positions"));
        const MultiArray keyCache = input(provider, "key_cache");
        const MultiArray valueCache = input(provider, "value_cache");
        const MultiArray paddingMask = input(provider, "decoder_key_padding_mask");
        const std::vector<std::uint16_t> keyBits = keyCache.dataType() == DataType::Float16 ? std::vector<std::uint16_t>{} : halfBits(keyCache);
        const std::vector<std::uint16_t> valueBits =
            valueCache.dataType() == DataType::Float16 ? std::vector<std::uint16_t>{} : halfBits(valueCache);
        const std::vector<std::uint16_t> paddingBits = halfBits(paddingMask);
        const std::vector<std::int32_t> updateMask = input(provider, "kv_cache_update_mask").toInt32s();
        auto cross = crossCache(input(provider, "encoder_output_embeds"));
        if (options.cancellation.isCancelled()) return unexpected(cancelled());

        WhisperDecoder::StepInput in;
        in.token = token;
        in.position = position;
        in.slots = c.maxTargetPositions;
        in.keyCache = keyBits.empty() ? keyCache.dataAs<std::uint16_t>() : keyBits.data();
        in.valueCache = valueBits.empty() ? valueCache.dataAs<std::uint16_t>() : valueBits.data();
        in.updateMask = updateMask.data();
        in.paddingMask = paddingBits.data();
        in.cross = cross.get();

        const std::size_t width = static_cast<std::size_t>(c.decoderLayers) * c.dModel;
        std::vector<float> logits(static_cast<std::size_t>(c.vocabSize)), keys(width), values(width);
        std::vector<float> alignment(c.alignmentHeads.empty() ? 0 : static_cast<std::size_t>(c.maxSourcePositions));
        WhisperDecoder::StepOutput out{logits.data(), keys.data(), values.data(), alignment.empty() ? nullptr : alignment.data()};
        StepBatcher::Request request{&in, &out};
        batcher_.submit(request, [&](const std::vector<StepBatcher::Request*>& batch) {
            std::vector<WhisperDecoder::StepInput> ins;
            std::vector<WhisperDecoder::StepOutput> outs;
            for (const auto* r : batch) {
                ins.push_back(*r->input);
                outs.push_back(*r->output);
            }
            auto lease = ComputeBudget::shared().acquire(configuration().threadCount > 0 ? configuration().threadCount : coreCount());
            if (batch.size() > 1) {
                ComputeTeam team(lease.threads(), lease.processors());
                decoder_.stepBatch(ins.data(), outs.data(), static_cast<int>(batch.size()), lease.threads());
                return;
            }
            // A window's steps follow each other by the hundred: their thread count follows
            // how fast the last ones ran, so a step on cores that other programs hold is
            // never much slower than one thread alone would take.
            const int threads = pace_.choose(lease.threads());
            const auto start = std::chrono::steady_clock::now();
            {
                ComputeTeam team(threads, lease.processors());
                decoder_.stepBatch(ins.data(), outs.data(), 1, threads);
            }
            pace_.record(threads, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        });
        if (request.failed) return unexpected(MLError{MLError::Kind::predictionFailed, "The decoder step could not run"});

        auto result = std::make_shared<DictionaryFeatureProvider>();
        result->set("logits", MultiArray::fromFloats({1, 1, c.vocabSize}, DataType::Float16, logits));
        result->set("key_cache_updates", MultiArray::fromFloats({1, static_cast<std::int64_t>(width), 1, 1}, DataType::Float16, keys));
        result->set("value_cache_updates",
                    MultiArray::fromFloats({1, static_cast<std::int64_t>(width), 1, 1}, DataType::Float16, values));
        if (!alignment.empty())
            result->set("alignment_heads_weights", MultiArray::fromFloats({1, c.maxSourcePositions}, DataType::Float16, alignment));
        return std::shared_ptr<FeatureProvider>(result);
    }

    std::shared_ptr<const SharedDecoder> shared_;
    const WhisperDecoder& decoder_;
    mutable StepBatcher batcher_;
    mutable TeamPace pace_;
};

// An output made from float32 values as binary16 (as many as the shape holds; the rest zero).
struct HalfOutput {
    const char* name;
    Shape shape;
    const std::vector<float>* from;
};

// Sets the outputs, their conversions shared out over the threads in pieces.
void setHalfOutputs(DictionaryFeatureProvider& result, const std::vector<HalfOutput>& outputs, int threads) {
    constexpr std::size_t piece = 64 * 1024;  // floats
    std::vector<MultiArray> arrays;
    std::vector<std::uint16_t*> targets;
    std::vector<std::size_t> counts;                           // values converted: as many as both hold
    std::vector<std::pair<std::size_t, std::size_t>> pieces;  // (output, first value)
    for (std::size_t i = 0; i < outputs.size(); ++i) {
        MultiArray& array = arrays.emplace_back(outputs[i].shape, DataType::Float16);
        targets.push_back(array.mutableDataAs<std::uint16_t>());
        counts.push_back(std::min(outputs[i].from->size(), static_cast<std::size_t>(array.count())));
        for (std::size_t f = 0; f < counts[i]; f += piece) pieces.emplace_back(i, f);
    }
    parallelFor(pieces.size(), threads, [&](std::size_t p) {
        const auto [i, f] = pieces[p];
        convertFloatToHalf(outputs[i].from->data() + f, targets[i] + f, std::min(piece, counts[i] - f));
    });
    for (std::size_t i = 0; i < outputs.size(); ++i) result.set(outputs[i].name, std::move(arrays[i]));
}

// The context prefill: the forced prompt of a window through the decoder in one pass.
//   inputs  task, language Int32 [1]; prompt_ids Int32 [1, n] (optional); encoder_output_embeds
//           (needed with prompt_ids); start_of_transcript_position Int32 [1] (optional, 0 … n − 1)
//   outputs key_cache_prefill / value_cache_prefill Float16 [1, layers·d, 1, n]; with prompt_ids
//           also logits Float16 [1, 1, vocab] after the last prompt token and
//           alignment_heads_weights Float16 [n, frames] (when the checkpoint names alignment heads);
//           with start_of_transcript_position also start_of_transcript_logits Float16 [1, 1, vocab],
//           the prediction after that token (the window's no-speech verdict is read from it)
// Keys and values past the first layer depend on the audio, so a prefill without prompt_ids
// and encoder output gives caches of no positions: the decoder then forces the prompt itself.
class TextDecoderContextPrefillModel final : public StageModel {
public:
    TextDecoderContextPrefillModel(std::shared_ptr<const SharedDecoder> shared, const ModelConfiguration& configuration)
        : StageModel(configuration), shared_(std::move(shared)), decoder_(shared_->decoder) {
        const auto& c = decoder_.config();
        description_.inputs = {
            arrayFeature("task", {1}, DataType::Int32),
            arrayFeature("language", {1}, DataType::Int32),
            FeatureDescription{"prompt_ids", FeatureType::multiArray, std::nullopt, true},
            arrayFeature("encoder_output_embeds", {1, c.dModel, 1, c.maxSourcePositions}, DataType::Float16, true),
            arrayFeature("start_of_transcript_position", {1}, DataType::Int32, true),
        };
        description_.outputs = {
            FeatureDescription{"key_cache_prefill", FeatureType::multiArray, std::nullopt, false},
            FeatureDescription{"value_cache_prefill", FeatureType::multiArray, std::nullopt, false},
            arrayFeature("logits", {1, 1, c.vocabSize}, DataType::Float16, true),
            arrayFeature("start_of_transcript_logits", {1, 1, c.vocabSize}, DataType::Float16, true),
        };
        if (!c.alignmentHeads.empty())
            description_.outputs.push_back(FeatureDescription{"alignment_heads_weights", FeatureType::multiArray, std::nullopt, true});
        description_.metadata["stage"] = "TextDecoderContextPrefill";
        makeOutputRoom();
    }

    // The longest prompt one prefill takes.
    int maxPromptLength() const { return decoder_.config().maxTargetPositions; }

    // One pass of the recognizer's longest prompt, with the prediction after its first token,
    // over an encoder output of zeros, its result dropped, as the stage is loaded: the first
    // window would otherwise pay for what the pass makes as it first runs (each worker's rooms
    // for its share of the products and the attention, the memory the outputs come from), and
    // fresh pages cost a fault and the kernel's clearing of each.
    void warmUp() const {
        const auto& c = decoder_.config();
        const std::int64_t n = std::min(WhisperDecoder::usualPromptLength, c.maxTargetPositions);
        DictionaryFeatureProvider in;
        in.set("task", MultiArray({1}, DataType::Int32));
        in.set("language", MultiArray({1}, DataType::Int32));
        in.set("prompt_ids", MultiArray({1, n}, DataType::Int32));
        in.set("start_of_transcript_position", MultiArray({1}, DataType::Int32));
        in.set("encoder_output_embeds", MultiArray({1, c.dModel, 1, c.maxSourcePositions}, DataType::Float16));
        (void)run(in, PredictionOptions{});
    }

private:
    PredictionResult run(const FeatureProvider& provider, const PredictionOptions& options) const override {
        const auto& c = decoder_.config();
        const std::int64_t width = static_cast<std::int64_t>(c.decoderLayers) * c.dModel;
        auto result = std::make_shared<DictionaryFeatureProvider>();
        const auto prompt = provider.multiArray("prompt_ids");
        if (!prompt) {
            result->set("key_cache_prefill", MultiArray({1, width, 1, 0}, DataType::Float16));
            result->set("value_cache_prefill", MultiArray({1, width, 1, 0}, DataType::Float16));
            return std::shared_ptr<FeatureProvider>(result);
        }
        if (prompt->dataType() != DataType::Int32) return unexpected(predictionError("prompt_ids must hold Int32"));
        const std::vector<std::int32_t> tokens = prompt->toInt32s();
        const int n = static_cast<int>(tokens.size());
        if (n < 1 || n > maxPromptLength())
            return unexpected(predictionError("prompt_ids must hold 1 to " + std::to_string(maxPromptLength()) + " tokens"));
        for (const std::int32_t token : tokens)
            if (token < 0 || token >= c.vocabSize) return unexpected(predictionError("prompt_ids holds a token outside the vocabulary"));
        const auto encoder = provider.multiArray("encoder_output_embeds");
        if (!encoder) return unexpected(predictionError("prompt_ids needs encoder_output_embeds"));
        int sotPosition = -1;
        if (const auto position = provider.multiArray("start_of_transcript_position")) {
            const std::vector<std::int32_t> value = position->dataType() == DataType::Int32 ? position->toInt32s() : std::vector<std::int32_t>{};
            if (value.size() != 1 || value[0] < 0 || value[0] >= n)
                return unexpected(predictionError("start_of_transcript_position must be one Int32 position of prompt_ids"));
            sotPosition = value[0];
        }

        const auto held = lease();
        if (options.cancellation.isCancelled()) return unexpected(cancelled());
        const auto cross = crossCacheOf(*shared_, *encoder, held.threads());
        // The pass writes every element of these; they are the stage's from one prompt to the
        // next, whatever thread asks, as fresh megabytes would be paged in on every call.
        Outputs room = takeOutputs();
        auto& [logits, sotLogits, keys, values, alignment] = room;
        logits.resize(static_cast<std::size_t>(c.vocabSize));
        sotLogits.resize(sotPosition < 0 ? 0 : static_cast<std::size_t>(c.vocabSize));
        keys.resize(static_cast<std::size_t>(width) * n);
        values.resize(keys.size());
        alignment.resize(c.alignmentHeads.empty() ? 0 : static_cast<std::size_t>(n) * c.maxSourcePositions);
        const std::vector<int> ids(tokens.begin(), tokens.end());
        decoder_.prefill(ids.data(), n, *cross,
                         WhisperDecoder::PrefillOutput{logits.data(), keys.data(), values.data(),
                                                       alignment.empty() ? nullptr : alignment.data(),
                                                       sotLogits.empty() ? nullptr : sotLogits.data(), sotPosition},
                         held.threads());
        std::vector<HalfOutput> outputs = {{"key_cache_prefill", {1, width, 1, n}, &keys},
                                           {"value_cache_prefill", {1, width, 1, n}, &values},
                                           {"logits", {1, 1, c.vocabSize}, &logits}};
        if (!sotLogits.empty()) outputs.push_back({"start_of_transcript_logits", {1, 1, c.vocabSize}, &sotLogits});
        if (!alignment.empty()) outputs.push_back({"alignment_heads_weights", {n, c.maxSourcePositions}, &alignment});
        setHalfOutputs(*result, outputs, held.threads());
        keepOutputs(std::move(room));
        return std::shared_ptr<FeatureProvider>(result);
    }

    struct Outputs {
        std::vector<float> logits, sotLogits, keys, values, alignment;
    };
    // The room of a pass's outputs, made at load for the recognizer's longest prompt and kept
    // (passes that run at once make their own).
    Outputs takeOutputs() const {
        std::lock_guard lock(keptMutex_);
        return std::move(kept_);
    }
    void keepOutputs(Outputs room) const {
        std::lock_guard lock(keptMutex_);
        if (kept_.keys.empty()) kept_ = std::move(room);
    }
    void makeOutputRoom() {
        const auto& c = decoder_.config();
        const std::size_t n = static_cast<std::size_t>(std::min(WhisperDecoder::usualPromptLength, c.maxTargetPositions));
        const std::size_t vocabulary = static_cast<std::size_t>(c.vocabSize);
        kept_.logits.assign(vocabulary, 0.0f);
        kept_.sotLogits.assign(vocabulary, 0.0f);
        kept_.keys.assign(static_cast<std::size_t>(c.decoderLayers) * static_cast<std::size_t>(c.dModel) * n, 0.0f);
        kept_.values.assign(kept_.keys.size(), 0.0f);
        kept_.alignment.assign(c.alignmentHeads.empty() ? 0 : n * static_cast<std::size_t>(c.maxSourcePositions), 0.0f);
    }

    mutable std::mutex keptMutex_;
    mutable Outputs kept_;
    std::shared_ptr<const SharedDecoder> shared_;
    const WhisperDecoder& decoder_;
};

}  // namespace

platform::core::Expected<std::shared_ptr<Model>, MLError> loadWhisperStage(WhisperStage stage,
                                                                           const std::filesystem::path& checkpointFolder,
                                                                           const ModelConfiguration& configuration) {
    auto config = WhisperConfig::load(checkpointFolder);
    if (!config) return unexpected(config.error());
    if (stage == WhisperStage::melSpectrogram)
        return std::shared_ptr<Model>(std::make_shared<MelSpectrogramModel>(config.value(), configuration));
    auto file = Safetensors::open(checkpointFolder / "model.safetensors");
    if (!file) return unexpected(file.error());
    std::shared_ptr<const SharedDecoder> decoder;
    {
        // The weights are read over as many threads as the stage's predictions use.
        const auto lease = ComputeBudget::shared().acquire(configuration.threadCount > 0 ? configuration.threadCount : coreCount());
        if (stage == WhisperStage::audioEncoder) {
            auto encoder = WhisperEncoder::load(file.value(), config.value(), lease.threads());
            if (!encoder) return unexpected(encoder.error());
            return std::shared_ptr<Model>(std::make_shared<AudioEncoderModel>(std::move(encoder.value()), configuration));
        }
        auto shared = sharedDecoder(file.value(), config.value(), checkpointFolder, lease.threads());
        if (!shared) return unexpected(shared.error());
        decoder = std::move(shared.value());
    }
    if (stage == WhisperStage::textDecoderContextPrefill) {
        auto prefill = std::make_shared<TextDecoderContextPrefillModel>(decoder, configuration);
        prefill->warmUp();  // (once the load's lease is given back: the pass takes its own)
        return std::shared_ptr<Model>(std::move(prefill));
    }
    return std::shared_ptr<Model>(std::make_shared<TextDecoderModel>(decoder, configuration));
}

}  // namespace platform::ml
