// Time of the Silero forward pass on one thread: per 512-sample chunk, and per second of
// speech through the 4096-sample frame detector.
#include "platform/vad/SileroVAD.h"
#include "platform/vad/TestWav.h"

#include <benchmark/benchmark.h>

#include <array>
#include <cstdlib>
#include <iostream>

namespace {

using platform::vad::SileroModel;
using platform::vad::SileroVAD;

// Benchmarks of the Silero detector, all reading one model file and one speech WAV under the
// shared data folder. detector() and speech() keep their results in function statics, so every run
// reuses one detector and one sample buffer. BM_SileroChunk builds its own model and State, while
// BM_SileroLoad times detector creation alone.
const std::string kData = ZEDUV_SHARED_DATA;

std::shared_ptr<SileroVAD> detector() {
    // The lambda runs once; if the model fails to load, the process exits rather than timing
    // errors.
    static auto vad = [] {
        auto created = SileroVAD::create(kData + "/silero-vad/silero_vad_v5.1.2.onnx");
        if (!created) {
            std::cerr << created.error().message << "\n";
            std::exit(1);
        }
        return *created;
    }();
    return vad;
}

const std::vector<float>& speech() {
    static const auto samples = testwav::read(kData + "/speech/jfk_16k_mono.wav");
    return samples;
}

// state.range(0): 0 the build the processor gets, 1 the baseline build (no AVX2).
void BM_SileroChunk(benchmark::State& state) {
    auto weights = platform::vad::loadSileroWeights(kData + "/silero-vad/silero_vad_v5.1.2.onnx").value();
    auto model = std::make_shared<SileroModel>(
        weights, state.range(0) ? SileroModel::Kernels::baseline : SileroModel::Kernels::automatic);
    const auto& samples = speech();
    // One State carries over between iterations, as in a live stream, and is not reset when the
    // position wraps.
    SileroModel::State stream;
    std::size_t at = 0;
    for (auto _ : state) {
        // Wraps before a chunk would pass the end, so a trailing partial chunk is never read: with
        // 512-sample chunks and 1000 samples, only the chunk at 0 is used.
        if (at + SileroModel::chunkSamples > samples.size()) at = 0;
        std::span<const float, SileroModel::chunkSamples> chunk(samples.data() + at, SileroModel::chunkSamples);
        benchmark::DoNotOptimize(model->predict(chunk, stream));
        at += SileroModel::chunkSamples;
    }
    // Records which kernels the model actually uses, so results for both arguments can be checked
    // against it.
    state.counters["avx2"] = model->usesWideVectors() ? 1 : 0;
}
BENCHMARK(BM_SileroChunk)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

void BM_SileroFramesOfElevenSeconds(benchmark::State& state) {
    auto vad = detector();
    for (auto _ : state) benchmark::DoNotOptimize(vad->process(speech()));
    // Converts the sample count to seconds at 16000 samples per second.
    state.counters["audio_s"] = static_cast<double>(speech().size()) / 16000.0;
}
BENCHMARK(BM_SileroFramesOfElevenSeconds)->Unit(benchmark::kMillisecond);

void BM_SileroLoad(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(SileroVAD::create(kData + "/silero-vad/silero_vad_v5.1.2.onnx"));
}
BENCHMARK(BM_SileroLoad)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
