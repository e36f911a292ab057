/*
 * Turns a stream of samples into frame probabilities. Samples are cut into 512-sample chunks, each
 * chunk runs through the shared model with one State carried through the whole call, and each
 * group of chunk probabilities is reduced to its maximum. The model is only read and the state is
 * local to each call, so calls do not interact.
 */
#include "platform/vad/SileroVAD.h"

#include <algorithm>
#include <array>

namespace platform::vad {

core::Expected<std::shared_ptr<SileroVAD>, core::Error> SileroVAD::create(const std::filesystem::path& modelFile) {
    return create(modelFile, Configuration{});
}

core::Expected<std::shared_ptr<SileroVAD>, core::Error> SileroVAD::create(const std::filesystem::path& modelFile,
                                                                         Configuration configuration) {
    // e.g. 4096 passes as 8 chunks per frame; 0 or 1000 is rejected before the model file is read.
    if (configuration.frameLengthSamples == 0 || configuration.frameLengthSamples % SileroModel::chunkSamples != 0)
        return core::unexpected(core::Error{0, "frame length must be a positive multiple of 512 samples"});
    auto model = SileroModel::load(modelFile);
    if (!model) return core::unexpected(model.error());
    return std::make_shared<SileroVAD>(std::move(model).value(), configuration);
}

SileroVAD::SileroVAD(std::shared_ptr<const SileroModel> model, Configuration configuration)
    : model_(std::move(model)), configuration_(configuration) {}

std::vector<float> SileroVAD::chunkProbabilities(std::span<const float> samples) const {
    constexpr std::size_t n = SileroModel::chunkSamples;
    std::vector<float> out;
    // ceil(samples / 512) chunks; e.g. 1000 samples give 2.
    out.reserve((samples.size() + n - 1) / n);
    SileroModel::State state;
    // The buffer is reused for every chunk. The fill below zeroes the tail of a short last chunk;
    // for 1000 samples that is 24 zeros after 488 samples.
    std::array<float, n> chunk{};
    for (std::size_t start = 0; start < samples.size(); start += n) {
        const std::size_t count = std::min(n, samples.size() - start);
        std::copy_n(samples.begin() + static_cast<std::ptrdiff_t>(start), count, chunk.begin());
        std::fill(chunk.begin() + static_cast<std::ptrdiff_t>(count), chunk.end(), 0.0f);
        out.push_back(model_->predict(std::span<const float, n>(chunk), state));
    }
    return out;
}

core::Expected<std::vector<float>, core::Error> SileroVAD::process(std::span<const float> samples) const {
    // e.g. 4096 / 512 = 8 chunks per frame. The constructor does not check this value; `create`
    // does.
    const std::size_t perFrame = configuration_.frameLengthSamples / SileroModel::chunkSamples;
    const auto chunks = chunkProbabilities(samples);
    std::vector<float> frames;
    frames.reserve((chunks.size() + perFrame - 1) / perFrame);
    // A short last group still becomes a frame; e.g. 10 chunks with 8 per frame give two frames,
    // the maximum of 8 chunks and then of 2. Empty input gives no chunks and no frames.
    for (std::size_t i = 0; i < chunks.size(); i += perFrame) {
        const auto end = chunks.begin() + static_cast<std::ptrdiff_t>(std::min(chunks.size(), i + perFrame));
        frames.push_back(*std::max_element(chunks.begin() + static_cast<std::ptrdiff_t>(i), end));
    }
    return frames;
}

}  // namespace platform::vad
