// Whisper runtime benchmark at base dimensions (d_model 512, 6 + 6 layers, 8 heads, 80 mels,
// vocabulary 51865). Writes a random-weight checkpoint of that size into a temporary model
// folder, then times the encoder on one 30 s window and the decoder per step at 1, 2 and 4
// threads, beside the sgemm throughput of this machine measured in the same run, and reports
// the resident memory of the loaded model. `bench_ml --help` lists the options.
#include "platform/core/Processors.h"
#include "platform/core/TimeSlice.h"
#include "platform/ml/CpuFeatures.h"
#include "platform/ml/Float16.h"
#include "platform/ml/ComputePool.h"
#include "platform/ml/Kernels.h"
#include "platform/ml/MatrixProduct.h"
#include "platform/ml/Model.h"
#include "platform/ml/MultiArray.h"
#include "platform/ml/StageManifest.h"

#include <cblas.h>
#include <pthread.h>
#include <sched.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include <algorithm>
#include <cmath>
#include <atomic>
#include <thread>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

using namespace platform::ml;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int dModel = 512, layers = 6, heads = 8, ffn = 2048, mels = 80, vocab = 51865, frames = 1500, targets = 448;

double seconds(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double>(b - a).count(); }

long statusKb(const char* key) {
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind(key, 0) == 0) return std::strtol(line.c_str() + std::strlen(key), nullptr, 10);
    return 0;
}

// Page faults of the whole process so far (fresh pages: each costs the kernel a fault and the
// clearing of the page).
long pageFaults() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_minflt;
}

// Writes a safetensors file tensor by tensor (F32, normal(0, std) or constants).
class CheckpointWriter {
public:
    struct Tensor {
        std::string name;
        std::vector<std::int64_t> shape;
        float std;  // < 0: constant -std
    };
    void add(std::string name, std::vector<std::int64_t> shape, float std) { tensors_.push_back({std::move(name), std::move(shape), std}); }

    void write(const std::string& path) {
        std::string header = "{";
        std::uint64_t offset = 0;
        for (const auto& t : tensors_) {
            std::uint64_t n = 1;
            std::string shape;
            for (auto d : t.shape) {
                n *= static_cast<std::uint64_t>(d);
                shape += (shape.empty() ? "" : ",") + std::to_string(d);
            }
            header += (header.size() > 1 ? "," : "") + std::string("\"") + t.name + "\":{\"dtype\":\"F32\",\"shape\":[" + shape +
                      "],\"data_offsets\":[" + std::to_string(offset) + "," + std::to_string(offset + 4 * n) + "]}";
            offset += 4 * n;
        }
        header += "}";
        std::ofstream out(path, std::ios::binary);
        const std::uint64_t size = header.size();
        out.write(reinterpret_cast<const char*>(&size), 8);
        out << header;
        std::mt19937 rng(1234);
        for (const auto& t : tensors_) {
            std::uint64_t n = 1;
            for (auto d : t.shape) n *= static_cast<std::uint64_t>(d);
            std::vector<float> values(n);
            if (t.std < 0) {
                std::fill(values.begin(), values.end(), -t.std);
            } else if (t.std > 0) {
                std::normal_distribution<float> normal(0.0f, t.std);
                for (auto& v : values) v = normal(rng);
            }
            out.write(reinterpret_cast<const char*>(values.data()), static_cast<std::streamsize>(4 * n));
        }
    }

private:
    std::vector<Tensor> tensors_;
};

void writeBaseCheckpoint(const std::string& folder) {
    CheckpointWriter w;
    const float s = 0.02f;
    const std::int64_t d = dModel;
    auto norm = [&](const std::string& p) {
        w.add(p + ".weight", {d}, -1.0f);
        w.add(p + ".bias", {d}, 0.0f);
    };
    auto attention = [&](const std::string& p) {
        w.add(p + ".q_proj.weight", {d, d}, s);
        w.add(p + ".q_proj.bias", {d}, s);
        w.add(p + ".k_proj.weight", {d, d}, s);
        w.add(p + ".v_proj.weight", {d, d}, s);
        w.add(p + ".v_proj.bias", {d}, s);
        w.add(p + ".out_proj.weight", {d, d}, s);
        w.add(p + ".out_proj.bias", {d}, s);
    };
    auto mlp = [&](const std::string& p) {
        w.add(p + "fc1.weight", {ffn, d}, s);
        w.add(p + "fc1.bias", {ffn}, s);
        w.add(p + "fc2.weight", {d, ffn}, s);
        w.add(p + "fc2.bias", {d}, s);
    };
    w.add("model.encoder.conv1.weight", {d, mels, 3}, s);
    w.add("model.encoder.conv1.bias", {d}, s);
    w.add("model.encoder.conv2.weight", {d, d, 3}, s);
    w.add("model.encoder.conv2.bias", {d}, s);
    w.add("model.encoder.embed_positions.weight", {frames, d}, s);
    for (int i = 0; i < layers; ++i) {
        const std::string p = "model.encoder.layers." + std::to_string(i) + ".";
        attention(p + "self_attn");
        norm(p + "self_attn_layer_norm");
        mlp(p);
        norm(p + "final_layer_norm");
    }
    norm("model.encoder.layer_norm");
    w.add("model.decoder.embed_tokens.weight", {vocab, d}, s);
    w.add("model.decoder.embed_positions.weight", {targets, d}, s);
    for (int i = 0; i < layers; ++i) {
        const std::string p = "model.decoder.layers." + std::to_string(i) + ".";
        attention(p + "self_attn");
        norm(p + "self_attn_layer_norm");
        attention(p + "encoder_attn");
        norm(p + "encoder_attn_layer_norm");
        mlp(p);
        norm(p + "final_layer_norm");
    }
    norm("model.decoder.layer_norm");
    w.write(folder + "/model.safetensors");
    std::ofstream(folder + "/config.json") << "{\"activation_function\": \"gelu\", \"d_model\": 512, \"decoder_attention_heads\": 8, "
                                              "\"decoder_ffn_dim\": 2048, \"decoder_layers\": 6, \"encoder_attention_heads\": 8, "
                                              "\"encoder_ffn_dim\": 2048, \"encoder_layers\": 6, \"max_source_positions\": 1500, "
                                              "\"max_target_positions\": 448, \"num_mel_bins\": 80, \"vocab_size\": 51865}\n";
    std::ofstream(folder + "/generation_config.json")
        << "{\"alignment_heads\": [[3, 1], [4, 2], [4, 3], [4, 7], [5, 1], [5, 2], [5, 4], [5, 6]]}\n";
    writeStageFolders(folder);
    writeStageManifest(folder + "/TextDecoderContextPrefill.mlmodelc", WhisperStage::textDecoderContextPrefill);
}

// GFLOP/s of OpenBLAS's own threaded sgemm on square 2048 matrices, with the core it chose
// (or was told to take through OPENBLAS_CORETYPE).
double sgemmGflops(int threads) {
    const int n = 2048;
    std::vector<float> a(static_cast<std::size_t>(n) * n, 0.5f), b(a.size(), 0.25f), c(a.size());
    openblas_set_num_threads(threads);
    cblas_sgemm(CblasRowMajor, CblasNoTrans, CblasTrans, n, n, n, 1.0f, a.data(), n, b.data(), n, 0.0f, c.data(), n);
    double best = 1e9;
    for (int r = 0; r < 3; ++r) {
        const auto t0 = Clock::now();
        cblas_sgemm(CblasRowMajor, CblasNoTrans, CblasTrans, n, n, n, 1.0f, a.data(), n, b.data(), n, 0.0f, c.data(), n);
        best = std::min(best, seconds(t0, Clock::now()));
    }
    openblas_set_num_threads(1);
    return 2.0 * n * n * double(n) / best / 1e9;
}

// OpenBLAS's cores that run on each of our paths' instructions: our encoder on a path is
// measured against the fastest of them on this machine, whichever core OpenBLAS would pick
// for itself (or OPENBLAS_CORETYPE names).
std::vector<const char*> blasCoresFor(cpu::KernelPath path) {
    switch (path) {
    case cpu::KernelPath::avx512:
        return {"SkylakeX", "Cooperlake", "Haswell", "Zen"};
    case cpu::KernelPath::avx2:
        return {"Haswell", "Zen"};
    case cpu::KernelPath::portable:
        break;
    }
    return {"Prescott"};
}

// The best sgemm of those cores at `threads`, each measured in a child process of this
// program (OpenBLAS takes its core when it loads): "core GFLOP/s" of the fastest.
struct BestSgemm {
    std::string core;
    double gflops = 0.0;
};
BestSgemm bestCoreSgemm(cpu::KernelPath path, int threads) {
    BestSgemm best;
    char self[4096] = {};
    if (readlink("/proc/self/exe", self, sizeof self - 1) <= 0) return best;
    for (const char* core : blasCoresFor(path)) {
        const std::string command =
            std::string("OPENBLAS_CORETYPE=") + core + " '" + self + "' --sgemm " + std::to_string(threads) + " 2>/dev/null";
        FILE* child = popen(command.c_str(), "r");
        if (!child) continue;
        char line[256];
        double gflops = 0.0;
        char chosen[64] = {};
        while (std::fgets(line, sizeof line, child))
            if (std::sscanf(line, "SGEMM core=%63s gflops=%lf", chosen, &gflops) == 2) break;
        pclose(child);
        // A core this processor cannot run fails or falls back to another core: only the one
        // asked for counts.
        if (gflops > best.gflops && std::strcmp(chosen, core) == 0) best = {core, gflops};
    }
    return best;
}

// Processes that spin on the cores until killed: the other programs of a busy desktop.
class BusyProcesses {
public:
    explicit BusyProcesses(int count) {
        for (int i = 0; i < count; ++i) {
            const pid_t pid = fork();
            if (pid == 0) {
                prctl(PR_SET_PDEATHSIG, SIGKILL);
                platform::core::TimeSlice::request(std::chrono::microseconds{0});  // another program's turns
                volatile double x = 1.0;
                for (;;) x = x * 1.0000001 + 1e-9;
            }
            if (pid > 0) pids_.push_back(pid);
        }
    }
    ~BusyProcesses() {
        for (pid_t pid : pids_) kill(pid, SIGKILL);
        for (pid_t pid : pids_) waitpid(pid, nullptr, 0);
    }
    BusyProcesses(const BusyProcesses&) = delete;
    BusyProcesses& operator=(const BusyProcesses&) = delete;
    int count() const { return static_cast<int>(pids_.size()); }

private:
    std::vector<pid_t> pids_;
};

// GFLOP/s of our own matrix product on the same matrices, split over `threads` threads as
// the network splits its products.
double ownGflops(int threads) {
    const int n = 2048;
    std::vector<float> a(static_cast<std::size_t>(n) * n, 0.5f), b(a.size(), 0.25f), c(a.size());
    kernels::linear(a.data(), n, n, b.data(), nullptr, n, c.data(), threads);
    double best = 1e9;
    for (int r = 0; r < 3; ++r) {
        const auto t0 = Clock::now();
        kernels::linear(a.data(), n, n, b.data(), nullptr, n, c.data(), threads);
        best = std::min(best, seconds(t0, Clock::now()));
    }
    return 2.0 * n * n * double(n) / best / 1e9;
}

std::string cpuModel() {
    std::ifstream in("/proc/cpuinfo");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind("model name", 0) == 0) return line.substr(line.find(':') + 2);
    return "unknown";
}

// Sum of a run of floats, read as fast as one core reads: wide loads into four independent
// sums (a plain loop compiled for the baseline processor reads at about half that rate).
#if defined(__x86_64__)
__attribute__((target("avx2"))) float sumRunAvx2(const float* p, std::size_t n) {
    __m256 a0 = _mm256_setzero_ps(), a1 = a0, a2 = a0, a3 = a0;
    std::size_t i = 0;
    for (; i + 32 <= n; i += 32) {
        a0 = _mm256_add_ps(a0, _mm256_loadu_ps(p + i));
        a1 = _mm256_add_ps(a1, _mm256_loadu_ps(p + i + 8));
        a2 = _mm256_add_ps(a2, _mm256_loadu_ps(p + i + 16));
        a3 = _mm256_add_ps(a3, _mm256_loadu_ps(p + i + 24));
    }
    alignas(32) float lanes[8];
    _mm256_store_ps(lanes, _mm256_add_ps(_mm256_add_ps(a0, a1), _mm256_add_ps(a2, a3)));
    float s = 0.0f;
    for (float v : lanes) s += v;
    for (; i < n; ++i) s += p[i];
    return s;
}
#endif

float sumRun(const float* p, std::size_t n) {
#if defined(__x86_64__)
    if (__builtin_cpu_supports("avx2")) return sumRunAvx2(p, n);
#endif
    float a[16] = {};
    std::size_t i = 0;
    for (; i + 16 <= n; i += 16)
        for (int j = 0; j < 16; ++j) a[j] += p[i + j];
    float s = 0.0f;
    for (float v : a) s += v;
    for (; i < n; ++i) s += p[i];
    return s;
}

// Time of a fixed run of dependent multiply-adds, eight chains wide: what one core computes
// when nothing else is in the way.
#if defined(__x86_64__)
__attribute__((target("avx2,fma"))) double multiplyAddRunAvx2() {
    __m256 a[8];
    for (int i = 0; i < 8; ++i) a[i] = _mm256_set1_ps(1.0f + 0.001f * float(i));
    const __m256 m = _mm256_set1_ps(0.999999f), b = _mm256_set1_ps(1e-7f);
    const auto t0 = Clock::now();
    for (int i = 0; i < 4000000; ++i)
        for (auto& v : a) v = _mm256_fmadd_ps(v, m, b);
    const double time = seconds(t0, Clock::now());
    alignas(32) float lanes[8];
    _mm256_store_ps(lanes, a[0]);
    return lanes[0] == 12345.0f ? 0.0 : time;  // keeps the chains alive
}
#endif

// Each allowed core's speed at that run, as a share of the fastest core's. Virtual machines can hand
// out cores whose physical core is busy with someone else; work split evenly over threads
// then waits for the slowest of them.
std::vector<double> coreSpeeds() {
    std::vector<double> times;
#if defined(__x86_64__)
    if (!__builtin_cpu_supports("avx2") || !__builtin_cpu_supports("fma")) return times;
    for (const int core : platform::core::Processors::allowed()) {  // the processors this run was given, no others
        double time = 0.0;
        std::thread pinned([&] {
            cpu_set_t set;
            CPU_ZERO(&set);
            CPU_SET(core, &set);
            if (pthread_setaffinity_np(pthread_self(), sizeof set, &set) == 0) time = multiplyAddRunAvx2();
        });
        pinned.join();
        times.push_back(time);
    }
#endif
    const double fastest = times.empty() ? 0.0 : *std::min_element(times.begin(), times.end());
    for (double& t : times) t = t > 0.0 ? fastest / t : 0.0;
    return times;
}

// GB/s of plain reads of a 512 MB buffer spread over `threads` threads: the ceiling of a
// decoder step, which streams every weight once.
double readBandwidth(int threads) {
    std::vector<float> buffer(128u << 20, 1.0f);  // freed before the models load
    const std::size_t per = buffer.size() / static_cast<std::size_t>(threads);
    std::vector<double> sums(static_cast<std::size_t>(threads));
    double best = 1e9;
    for (int r = 0; r < 5; ++r) {
        const auto t0 = Clock::now();
        parallelFor(static_cast<std::size_t>(threads), threads,
                    [&](std::size_t c) { sums[c] += sumRun(buffer.data() + c * per, per); });
        best = std::min(best, seconds(t0, Clock::now()));
    }
    return double(buffer.size()) * 4 / best / 1e9;
}

// Bytes one decoder step reads: binary16 weights, the window's cross-attention keys and
// values, and the self-attention caches.
double decoderStepBytes() {
    const double d = dModel;
    const double perLayer = 2 * (6 * d * d + 2 * d * ffn) + 2 * (2 * frames * d) + 2 * (2 * d * targets);
    return layers * perLayer + 2 * double(vocab) * d;
}

// Multiply-adds of the encoder on one window, times two.
double encoderFlops() {
    const double d = dModel, t = frames;
    const double conv = 2 * t * d * (mels * 3) + t * d * (d * 3);
    const double perLayer = t * d * d * 4 + t * t * d * 2 + t * d * ffn * 2;
    return 2.0 * (conv + layers * perLayer);
}

MultiArray halfArray(Shape shape, float value) {
    MultiArray a(std::move(shape), DataType::Float16);
    auto* h = a.mutableDataAs<std::uint16_t>();
    std::fill(h, h + a.count(), Float16(value).bits);
    return a;
}


constexpr int promptLength = 115;  // start of previous, 111 vocabulary tokens, start of transcript, language, task, no timestamps

std::vector<float> promptOf(int length) {
    std::vector<float> ids;
    ids.push_back(50361);  // start of previous
    for (int i = 0; i < length - 5; ++i) ids.push_back(float(300 + (i * 97) % 20000));
    for (float id : {50258.0f, 50259.0f, 50359.0f, 50363.0f}) ids.push_back(id);
    return ids;
}

DictionaryFeatureProvider prefillInput(const std::vector<float>& prompt, const MultiArray& embeds) {
    DictionaryFeatureProvider in;
    in.set("task", MultiArray::fromFloats({1}, DataType::Int32, {0}));
    in.set("language", MultiArray::fromFloats({1}, DataType::Int32, {50259}));
    in.set("prompt_ids", MultiArray::fromFloats({1, static_cast<std::int64_t>(prompt.size())}, DataType::Int32, prompt));
    // As the recognizer asks: the prediction after the start of the transcript too.
    const auto sot = std::find(prompt.begin(), prompt.end(), 50258.0f) - prompt.begin();
    in.set("start_of_transcript_position", MultiArray::fromFloats({1}, DataType::Int32, {float(sot)}));
    in.set("encoder_output_embeds", embeds);
    return in;
}

// A decoder step's inputs: `token` at cache position `position`, with the caches and masks as
// the caller keeps them.
DictionaryFeatureProvider stepInput(int token, int position, const MultiArray& keyCache, const MultiArray& valueCache,
                                    const MultiArray& updateMask, const MultiArray& padding, const MultiArray& embeds) {
    DictionaryFeatureProvider in;
    in.set("input_ids", MultiArray::fromFloats({1}, DataType::Int32, {float(token)}));
    in.set("cache_length", MultiArray::fromFloats({1}, DataType::Int32, {float(position)}));
    in.set("key_cache", keyCache);
    in.set("value_cache", valueCache);
    in.set("kv_cache_update_mask", updateMask);
    in.set("encoder_output_embeds", embeds);
    in.set("decoder_key_padding_mask", padding);
    return in;
}

// FNV-1a over an array's bytes: a change that should leave every result as it was can be
// checked by comparing these between builds.
std::uint64_t digest(const MultiArray& a, std::uint64_t h = 1469598103934665603ull) {
    const auto* p = static_cast<const unsigned char*>(a.data());
    for (std::size_t i = 0, n = static_cast<std::size_t>(a.count()) * (a.dataType() == DataType::Float16 ? 2 : 4); i < n; ++i)
        h = (h ^ p[i]) * 1099511628211ull;
    return h;
}

int argmax(const MultiArray& logits) {
    const std::vector<float> v = logits.toFloats();
    return static_cast<int>(std::max_element(v.begin(), v.end()) - v.begin());
}

// The local road from key release to text for a clip at 4 threads: mel, encoder, the prompt
// (vocabulary prompt and the forced tokens) and the sampled tokens. With `stepped` it runs
// once with the prompt prefilled in one pass and once with it forced step by step; otherwise
// `rounds` times in one pass with the same loaded stages, as dictations follow each other.
void dictation(const std::string& folder, const std::vector<float>& noise, int clipSeconds, int sampled, bool stepped,
               int rounds = 1, int threads = 4) {
    ModelConfiguration c;
    c.threadCount = threads;
    // The stages load on a thread of their own too, as the application loads them.
    std::shared_ptr<Model> mel, enc, dec, pre;
    std::thread([&] {
        mel = Model::load(folder + "/MelSpectrogram.mlmodelc", c).value();
        enc = Model::load(folder + "/AudioEncoder.mlmodelc", c).value();
        dec = Model::load(folder + "/TextDecoder.mlmodelc", c).value();
        pre = Model::load(folder + "/TextDecoderContextPrefill.mlmodelc", c).value();
    }).join();
    // The recognizer makes a decoder state and lets it go as it loads: the memory of its caches
    // is then kept, its pages in, for the first window's.
    {
        const MultiArray keys = halfArray({1, std::int64_t(layers) * dModel, 1, targets}, 0.0f);
        const MultiArray values = halfArray({1, std::int64_t(layers) * dModel, 1, targets}, 0.0f);
    }
    const std::vector<float> prompt = promptOf(promptLength);
    std::vector<float> promptLogits[2];
    const std::vector<bool> passes = stepped ? std::vector<bool>{true, false} : std::vector<bool>(static_cast<std::size_t>(rounds), true);
    for (const bool onePass : passes) {
        // Each dictation on a thread of its own, as the application runs them: what a thread
        // keeps from one prediction to the next does not carry over.
        std::thread([&, onePass] {
            std::vector<float> audio(480000, 0.0f);  // the clip's sound, the rest of the window padding
            std::copy(noise.begin(), noise.begin() + 16000 * clipSeconds, audio.begin());
            const long f0 = pageFaults();
            const auto t0 = Clock::now();
            DictionaryFeatureProvider melIn;
            melIn.set("audio", MultiArray::fromFloats({480000}, DataType::Float32, audio));
            const MultiArray features = *mel->prediction(melIn).value()->multiArray("melspectrogram_features");
            const auto t1 = Clock::now();
            const long f1 = pageFaults();
            DictionaryFeatureProvider encIn;
            encIn.set("melspectrogram_features", features);
            const MultiArray embeds = *enc->prediction(encIn).value()->multiArray("encoder_output_embeds");
            const auto t2 = Clock::now();
            const long f2 = pageFaults();

            const std::int64_t width = std::int64_t(layers) * dModel;
            MultiArray keyCache = halfArray({1, width, 1, targets}, 0.0f), valueCache = halfArray({1, width, 1, targets}, 0.0f);
            MultiArray updateMask({1, targets}, DataType::Int32);
            MultiArray padding = halfArray({1, targets}, -10000.0f);
            std::uint64_t results = 0;  // digest of the encoder output, the prompt's outputs and every step's logits
            auto write = [&](const MultiArray& keys, const MultiArray& values, int at) {
                const std::int64_t n = keys.shape()[3];
                auto* k = keyCache.mutableDataAs<std::uint16_t>();
                auto* v = valueCache.mutableDataAs<std::uint16_t>();
                for (std::int64_t e = 0; e < width; ++e)
                    for (std::int64_t j = 0; j < n; ++j) {
                        k[e * targets + at + j] = keys.dataAs<std::uint16_t>()[e * n + j];
                        v[e * targets + at + j] = values.dataAs<std::uint16_t>()[e * n + j];
                    }
            };
            auto step = [&](int token, int position) {
                for (int i = 0; i < targets; ++i) {
                    updateMask.setValue(i, i == position ? 1 : 0);
                    padding.setValue(i, i <= position ? 0.0 : -10000.0);
                }
                auto out = dec->prediction(stepInput(token, position, keyCache, valueCache, updateMask, padding, embeds)).value();
                write(*out->multiArray("key_cache_updates"), *out->multiArray("value_cache_updates"), position);
                results = digest(*out->multiArray("logits"), results);
                if (position == promptLength - 1) promptLogits[1] = out->multiArray("logits")->toFloats();
                return argmax(*out->multiArray("logits"));
            };
            results = digest(embeds);
            int next = 0;
            if (onePass) {
                auto out = pre->prediction(prefillInput(prompt, embeds)).value();
                write(*out->multiArray("key_cache_prefill"), *out->multiArray("value_cache_prefill"), 0);
                next = argmax(*out->multiArray("logits"));
                promptLogits[0] = out->multiArray("logits")->toFloats();
                results = digest(*out->multiArray("key_cache_prefill"), digest(*out->multiArray("logits"), results));
            } else {
                for (int i = 0; i < promptLength; ++i) next = step(int(prompt[static_cast<std::size_t>(i)]), i);
            }
            const auto t3 = Clock::now();
            const long f3 = pageFaults();
            for (int i = 0; i < sampled; ++i) next = step(next, promptLength + i);
            const auto t4 = Clock::now();
            const long f4 = pageFaults();
            std::printf("dictation, %d s clip, %d threads, %d-token prompt %s, %d tokens: %.0f ms "
                        "(mel %.0f, encoder %.0f, prompt with cross keys/values %.0f, %d steps %.0f); results %016llx; "
                        "page faults %ld, %ld, %ld, %ld\n",
                        clipSeconds, threads, promptLength, onePass ? "in one pass" : "stepped", sampled, seconds(t0, t4) * 1e3, seconds(t0, t1) * 1e3,
                        seconds(t1, t2) * 1e3, seconds(t2, t3) * 1e3, sampled, seconds(t3, t4) * 1e3,
                        static_cast<unsigned long long>(results), f1 - f0, f2 - f1, f3 - f2, f4 - f3);
        }).join();
    }
    if (!stepped) return;
    double worst = 0, scale = 0;
    for (std::size_t i = 0; i < promptLogits[0].size(); ++i) {
        worst = std::max(worst, double(std::fabs(promptLogits[0][i] - promptLogits[1][i])));
        scale = std::max(scale, double(std::fabs(promptLogits[1][i])));
    }
    std::printf("logits after the prompt, one pass against stepped: largest difference %.2g (largest logit %.2g)\n", worst, scale);
}

// A window's decoder steps on its own cache: step i writes position i % 448, starting over on
// an empty cache past the decoder's context.
struct StepDriver {
    MultiArray keyCache = halfArray({1, std::int64_t(layers) * dModel, 1, targets}, 0.0f);
    MultiArray valueCache = halfArray({1, std::int64_t(layers) * dModel, 1, targets}, 0.0f);
    MultiArray updateMask{{1, targets}, DataType::Int32};
    MultiArray padding = halfArray({1, targets}, -10000.0f);
    int next = 0;

    bool step(const Model& decoder, const MultiArray& embeds) { return static_cast<bool>(decoder.prediction(advance(embeds))); }

    // The next step's inputs, the masks moved on to its position.
    DictionaryFeatureProvider advance(const MultiArray& embeds) {
        const int position = next % targets;
        if (position == 0)
            for (int j = 0; j < targets; ++j) {
                updateMask.setValue(j, 0);
                padding.setValue(j, -10000.0);
            }
        updateMask.setValue(position, 1);
        if (position > 0) updateMask.setValue(position - 1, 0);
        padding.setValue(position, 0.0);
        const int token = 50258 + next % 100;
        ++next;
        return stepInput(token, position, keyCache, valueCache, updateMask, padding, embeds);
    }
};

// Decoder steps at one thread and at `threads`, in alternating blocks of eight within one
// process, so both see the same machine: the mean and the median step of each.
void stepsSideBySide(const std::string& folder, const MultiArray& embeds, int threads, int steps) {
    ModelConfiguration one, many;
    one.threadCount = 1;
    many.threadCount = threads;
    auto decOne = Model::load(folder + "/TextDecoder.mlmodelc", one).value();
    auto decMany = Model::load(folder + "/TextDecoder.mlmodelc", many).value();
    StepDriver a, b;
    a.step(*decOne, embeds);  // the cross keys and values, made once for both
    b.step(*decMany, embeds);
    std::vector<double> times[2];
    for (int block = 0; block * 8 < steps; ++block)
        for (int side = 0; side < 2; ++side) {
            const int s = (block % 2) ? 1 - side : side;  // ABBA
            for (int i = 0; i < 8; ++i) {
                const auto t0 = Clock::now();
                (s == 0 ? a : b).step(s == 0 ? *decOne : *decMany, embeds);
                times[s].push_back(seconds(t0, Clock::now()) * 1e3);
            }
        }
    double mean[2], median[2];
    for (int s = 0; s < 2; ++s) {
        double sum = 0;
        for (double t : times[s]) sum += t;
        mean[s] = sum / double(times[s].size());
        std::sort(times[s].begin(), times[s].end());
        median[s] = times[s][times[s].size() / 2];
    }
    std::printf("decoder steps side by side, %zu each in alternating blocks of 8: 1 thread mean %.2f ms (median %.2f), "
                "%d threads mean %.2f ms (median %.2f); %d threads / 1 thread: %.2f\n",
                times[0].size(), mean[0], median[0], threads, mean[1], median[1], threads, mean[1] / mean[0]);
    std::printf("RESULT_STEPS threads=%d one_mean_ms=%.3f many_mean_ms=%.3f\n", threads, mean[0], mean[1]);
}

// A 30 s window of quiet noise, the same in every run.
std::vector<float> noiseWindow() {
    std::vector<float> audio(480000);
    std::mt19937 rng(9);
    std::normal_distribution<float> noise(0.0f, 0.1f);
    for (auto& s : audio) s = noise(rng);
    return audio;
}

// A 16-bit PCM WAV file's samples as floats (its first channel), padded or cut to one 30 s
// window; empty when the file is not of that form.
std::vector<float> wavWindow(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (bytes.size() < 12 || bytes.compare(0, 4, "RIFF") != 0 || bytes.compare(8, 4, "WAVE") != 0) return {};
    int channels = 1, bits = 0;
    for (std::size_t at = 12; at + 8 <= bytes.size();) {
        std::uint32_t size = 0;
        std::memcpy(&size, bytes.data() + at + 4, 4);
        const std::size_t body = at + 8;
        if (bytes.compare(at, 4, "fmt ") == 0 && body + 16 <= bytes.size()) {
            std::uint16_t c = 0, b = 0;
            std::memcpy(&c, bytes.data() + body + 2, 2);
            std::memcpy(&b, bytes.data() + body + 14, 2);
            channels = std::max<int>(1, c);
            bits = b;
        } else if (bytes.compare(at, 4, "data") == 0 && bits == 16) {
            std::vector<float> audio(480000, 0.0f);
            const std::size_t frames = std::min<std::size_t>(size, bytes.size() - body) / (2u * static_cast<unsigned>(channels));
            for (std::size_t i = 0; i < std::min<std::size_t>(frames, audio.size()); ++i) {
                std::int16_t sample = 0;
                std::memcpy(&sample, bytes.data() + body + 2 * channels * i, 2);
                audio[i] = sample / 32768.0f;
            }
            return audio;
        }
        at = body + size + (size & 1);
    }
    return {};
}

// The prompt pass alone, for profiling: one encoder window, then the pass `rounds` times.
int prefillOnly(const std::string& folder, int threads, int rounds, bool keep) {
    ModelConfiguration c;
    c.threadCount = threads;
    auto mel = Model::load(folder + "/MelSpectrogram.mlmodelc", c).value();
    auto enc = Model::load(folder + "/AudioEncoder.mlmodelc", c).value();
    auto pre = Model::load(folder + "/TextDecoderContextPrefill.mlmodelc", c).value();
    const std::vector<float> audio = noiseWindow();
    DictionaryFeatureProvider melIn;
    melIn.set("audio", MultiArray::fromFloats({480000}, DataType::Float32, audio));
    DictionaryFeatureProvider encIn;
    encIn.set("melspectrogram_features", *mel->prediction(melIn).value()->multiArray("melspectrogram_features"));
    const MultiArray embeds = *enc->prediction(encIn).value()->multiArray("encoder_output_embeds");
    const auto prompt = promptOf(promptLength);
    pre->prediction(prefillInput(prompt, embeds));  // the cross keys and values, made once
    std::vector<double> times;
    for (int r = 0; r < rounds; ++r) {
        const auto t0 = Clock::now();
        pre->prediction(prefillInput(prompt, embeds));
        times.push_back(seconds(t0, Clock::now()) * 1e3);
    }
    std::sort(times.begin(), times.end());
    std::printf("PREFILL threads=%d rounds=%d min_ms=%.2f median_ms=%.2f\n", threads, rounds, times.front(),
                times[times.size() / 2]);
    if (!keep) std::filesystem::remove_all(folder);
    return 0;
}

// One window's work in a process of its own (this program run again with --footprint-in): the
// stages loaded at `threads`, the mel, the encoder, the prompt in one pass and 64 steps, then
// the load time and the process's peak resident memory, as other runtimes are measured.
int footprintIn(const std::string& folder, int threads, const std::vector<float>& audio) {
    ModelConfiguration c;
    c.threadCount = threads;
    const auto t0 = Clock::now();
    auto mel = Model::load(folder + "/MelSpectrogram.mlmodelc", c);
    const auto t1 = Clock::now();
    auto enc = Model::load(folder + "/AudioEncoder.mlmodelc", c);
    const auto t2 = Clock::now();
    auto dec = Model::load(folder + "/TextDecoder.mlmodelc", c);
    auto pre = Model::load(folder + "/TextDecoderContextPrefill.mlmodelc", c);
    if (!mel || !enc || !dec || !pre) return 1;
    const double load = seconds(t0, Clock::now());
    std::printf("loading: mel %.0f ms, encoder %.0f ms, decoder and prompt stages %.0f ms\n", seconds(t0, t1) * 1e3,
                seconds(t1, t2) * 1e3, seconds(t2, Clock::now()) * 1e3);
    const long loadedKb = statusKb("VmRSS:");
    DictionaryFeatureProvider melIn;
    melIn.set("audio", MultiArray::fromFloats({480000}, DataType::Float32, audio));
    DictionaryFeatureProvider encIn;
    encIn.set("melspectrogram_features", *(*mel)->prediction(melIn).value()->multiArray("melspectrogram_features"));
    const MultiArray embeds = *(*enc)->prediction(encIn).value()->multiArray("encoder_output_embeds");
    (*pre)->prediction(prefillInput(promptOf(promptLength), embeds));
    StepDriver driver;
    driver.next = promptLength;
    for (int i = 0; i < 64; ++i)
        if (!driver.step(**dec, embeds)) return 1;
    std::printf("FOOTPRINT threads=%d load_s=%.3f loaded_rss_mb=%.1f peak_rss_mb=%.1f\n", threads, load, loadedKb / 1024.0,
                statusKb("VmHWM:") / 1024.0);
    return 0;
}

// Distance of two binary16 values in steps of the format (values of one sign ordered by
// their bits).
int halfSteps(std::uint16_t a, std::uint16_t b) {
    const auto ordered = [](std::uint16_t h) { return (h & 0x8000) ? -static_cast<int>(h & 0x7fff) : static_cast<int>(h); };
    return std::abs(ordered(a) - ordered(b));
}

// One window on the AVX-512 path and on the AVX2 path, each with stages loaded on it: how many
// encoder outputs differ and by how many binary16 steps, and how far the logits of the
// prompt pass and of the steps after it lie apart.
int comparePathsOn(const std::string& folder, bool keep) {
    if (cpu::widestPath() != cpu::KernelPath::avx512) {
        std::printf("this processor has no AVX-512 path: nothing to compare\n");
        if (!keep) std::filesystem::remove_all(folder);
        return 0;
    }
    struct Outputs {
        MultiArray embeds;
        std::vector<std::vector<float>> logits;
    };
    const std::vector<float> audio = noiseWindow();
    const auto run = [&](cpu::KernelPath path) {
        cpu::setKernelPath(path);
        auto mel = Model::load(folder + "/MelSpectrogram.mlmodelc").value();
        auto enc = Model::load(folder + "/AudioEncoder.mlmodelc").value();
        auto dec = Model::load(folder + "/TextDecoder.mlmodelc").value();
        auto pre = Model::load(folder + "/TextDecoderContextPrefill.mlmodelc").value();
        DictionaryFeatureProvider melIn;
        melIn.set("audio", MultiArray::fromFloats({480000}, DataType::Float32, audio));
        DictionaryFeatureProvider encIn;
        encIn.set("melspectrogram_features", *mel->prediction(melIn).value()->multiArray("melspectrogram_features"));
        Outputs out{*enc->prediction(encIn).value()->multiArray("encoder_output_embeds"), {}};
        out.logits.push_back(pre->prediction(prefillInput(promptOf(promptLength), out.embeds)).value()->multiArray("logits")->toFloats());
        StepDriver driver;
        for (int i = 0; i < 16; ++i)
            out.logits.push_back(dec->prediction(driver.advance(out.embeds)).value()->multiArray("logits")->toFloats());
        return out;
    };
    const Outputs wide = run(cpu::KernelPath::avx512), narrow = run(cpu::KernelPath::avx2);
    cpu::setKernelPath(cpu::widestPath());
    const auto* a = wide.embeds.dataAs<std::uint16_t>();
    const auto* b = narrow.embeds.dataAs<std::uint16_t>();
    long differing = 0;
    int steps = 0;
    double largest = 0.0, apart = 0.0, relative = 0.0;
    for (std::int64_t i = 0; i < wide.embeds.count(); ++i) {
        const double x = Float16::fromBits(a[i]).toFloat(), y = Float16::fromBits(b[i]).toFloat();
        largest = std::max({largest, std::fabs(x), std::fabs(y)});
        if (a[i] == b[i]) continue;
        ++differing;
        steps = std::max(steps, halfSteps(a[i], b[i]));
        apart = std::max(apart, std::fabs(x - y));
        relative = std::max(relative, std::fabs(x - y) / std::max({std::fabs(x), std::fabs(y), 1.0}));
    }
    double worst = 0.0, scale = 0.0;
    int sameTokens = 0;
    for (std::size_t s = 0; s < wide.logits.size(); ++s) {
        for (std::size_t i = 0; i < wide.logits[s].size(); ++i) {
            const double x = wide.logits[s][i], y = narrow.logits[s][i];
            worst = std::max(worst, std::fabs(x - y) / std::max({std::fabs(x), std::fabs(y), 1.0}));
            scale = std::max(scale, double(std::fabs(wide.logits[s][i])));
        }
        const auto top = [](const std::vector<float>& v) { return std::max_element(v.begin(), v.end()) - v.begin(); };
        sameTokens += top(wide.logits[s]) == top(narrow.logits[s]);
    }
    // |a - b| / max(|a|, |b|, 1) in units of 2^-10, a binary16 step between 1 and 2
    std::printf("AVX-512 against AVX2: %ld of %lld encoder outputs differ, by at most %d binary16 step(s), %.3g apart "
                "(largest output %.3g); |a - b| / max(|a|, |b|, 1) at most %.2f x 2^-10 for the encoder outputs, %.2f x 2^-10 "
                "for the logits of the prompt pass and %zu steps (largest logit %.3g); the same token at %d of %zu predictions\n",
                differing, static_cast<long long>(wide.embeds.count()), steps, apart, largest, relative * 1024, worst * 1024,
                wide.logits.size() - 1, scale, sameTokens, wide.logits.size());
    if (!keep) std::filesystem::remove_all(folder);
    return 0;
}

std::string selfPath() {
    char self[4096] = {};
    return readlink("/proc/self/exe", self, sizeof self - 1) > 0 ? self : "";
}

}  // namespace

constexpr const char* usage =
    "Usage: bench_ml [OPTION]...\n"
    "Times the Whisper runtime at base size on a random-weight checkpoint written into a temporary\n"
    "folder (290 MB), beside this machine's sgemm and memory reads measured in the same run.\n"
    "\n"
    "  --kernels PATH   avx512, avx2 or portable (default: the widest this processor has)\n"
    "  --threads N      that thread count alone (1 to 8), with a RESULT line; no dictation roads\n"
    "  --steps N        decoder steps timed (default 64)\n"
    "  --busy N         N processes spinning on the cores from after the machine's figures on\n"
    "  --footprint      load the stages and run one window in a fresh process: load time, peak memory\n"
    "  --audio FILE     the window --footprint runs: a 16-bit PCM WAV file at 16 kHz (default: noise)\n"
    "  --road N         the 5 s dictation road alone, N times after one load (4 threads or --threads)\n"
    "  --prefill N      the prompt pass alone, N times\n"
    "  --compare-paths  one window on the AVX-512 and the AVX2 paths: how far their outputs differ\n"
    "  --no-batch       leave out the sixteen windows decoded at once\n"
    "  --keep           keep the model folder\n"
    "  --help           this text\n";

int main(int argc, char** argv) {
    bool keep = false;
    bool batch = true;  // the sixteen-window run takes every core
    bool footprint = false;
    bool comparePaths = false;
    int only = 0;       // --threads N: that thread count alone, no dictation road, no sixteen windows
    int steps = 64;
    int busy = 0;
    int prefillRounds = 0;  // --prefill N: the prompt pass alone, N times at --threads (default 4)
    int roads = 0;          // --road N: the 5 s dictation road alone, N times
    std::string footprintFolder, audioFile;
    for (int i = 1; i < argc; ++i) {
        const std::string option = argv[i];
        const bool valued = option == "--steps" || option == "--threads" || option == "--busy" || option == "--prefill" ||
                            option == "--footprint-in" || option == "--road" || option == "--kernels" || option == "--sgemm" || option == "--audio";
        if (option == "--help" || option == "-h") {
            std::fputs(usage, stdout);
            return 0;
        }
        if (valued && i + 1 >= argc) {
            std::fprintf(stderr, "%s needs a value\n%s", option.c_str(), usage);
            return 2;
        }
        if (option == "--keep") keep = true;
        else if (option == "--no-batch") batch = false;
        else if (option == "--footprint") footprint = true;
        else if (option == "--compare-paths") comparePaths = true;
        else if (option == "--steps") steps = std::max(1, std::atoi(argv[++i]));
        else if (option == "--threads") only = std::clamp(std::atoi(argv[++i]), 1, 8);
        else if (option == "--busy") busy = std::clamp(std::atoi(argv[++i]), 0, 64);
        else if (option == "--prefill") prefillRounds = std::max(1, std::atoi(argv[++i]));
        else if (option == "--footprint-in") footprintFolder = argv[++i];
        else if (option == "--road") roads = std::max(1, std::atoi(argv[++i]));
        else if (option == "--audio") audioFile = argv[++i];
        else if (option == "--kernels") {
            const auto path = cpu::kernelPathNamed(argv[++i]);
            if (!path) {
                std::fprintf(stderr, "--kernels takes avx512, avx2 or portable\n");
                return 2;
            }
            if (cpu::setKernelPath(*path) != *path) {
                std::fprintf(stderr, "this processor has no %s path\n", argv[i]);
                return 2;
            }
        } else if (option == "--sgemm") {  // a child of bestCoreSgemm
            const double gflops = sgemmGflops(std::clamp(std::atoi(argv[++i]), 1, 64));
            std::printf("SGEMM core=%s gflops=%.2f\n", kernels::blasCoreName().c_str(), gflops);
            return 0;
        } else {
            std::fprintf(stderr, "unknown option %s\n%s", option.c_str(), usage);
            return 2;
        }
    }
    std::vector<float> clip = noiseWindow();
    if (!audioFile.empty() && (clip = wavWindow(audioFile)).empty()) {
        std::fprintf(stderr, "%s is not a 16-bit PCM WAV file\n", audioFile.c_str());
        return 2;
    }
    if (!footprintFolder.empty()) return footprintIn(footprintFolder, only ? only : 4, clip);
    char pattern[] = "/tmp/zeduv-bench-ml-XXXXXX";
    const std::string folder = mkdtemp(pattern);
    std::printf("Writing a random base-size checkpoint into %s ...\n", folder.c_str());
    writeBaseCheckpoint(folder);
    if (footprint) {
        std::string command = "'" + selfPath() + "' --kernels " + std::string(cpu::kernelPathName(cpu::kernelPath())) +
                              " --threads " + std::to_string(only ? only : 4) + " --footprint-in '" + folder + "'";
        if (!audioFile.empty()) command += " --audio '" + audioFile + "'";
        std::fflush(stdout);
        const int status = std::system(command.c_str());
        if (!keep) std::filesystem::remove_all(folder);
        return status == 0 ? 0 : 1;
    }
    if (comparePaths) return comparePathsOn(folder, keep);
    if (prefillRounds > 0) return prefillOnly(folder, only ? only : 4, prefillRounds, keep);
    if (roads > 0) {
        const BusyProcesses others(busy);
        const std::vector<float> audio = noiseWindow();
        dictation(folder, audio, 5, 40, false, roads, only ? only : 4);
        if (!keep) std::filesystem::remove_all(folder);
        return 0;
    }
    const std::vector<int> counts = only ? std::vector<int>{only} : std::vector<int>{1, 2, 4};
    const cpu::KernelPath path = cpu::kernelPath();
    std::printf("cores: %d, CPU: %s\n", coreCount(), cpuModel().c_str());
    const char* coreType = std::getenv("OPENBLAS_CORETYPE");
    std::printf("kernel path: %s (widest here: %s); OpenBLAS core: %s%s%s; our matrix kernel: %s\n\n",
                std::string(cpu::kernelPathName(path)).c_str(), std::string(cpu::kernelPathName(cpu::widestPath())).c_str(),
                kernels::blasCoreName().c_str(), coreType ? " (OPENBLAS_CORETYPE=" : "",
                coreType ? (std::string(coreType) + ")").c_str() : "", kernels::matrixKernelDescription().c_str());

    // The reference for our encoder: the fastest sgemm that OpenBLAS's cores for this path's
    // instructions give on this machine now, each at its own best.
    std::printf("sgemm 2048^3, OpenBLAS's best core for %s (OpenBLAS threads):", std::string(cpu::kernelPathName(path)).c_str());
    double sgemm[9] = {};
    for (int t : counts) {
        const BestSgemm best = bestCoreSgemm(path, t);
        sgemm[t] = best.gflops;
        std::printf("  %d: %.1f GFLOP/s (%s)", t, best.gflops, best.core.c_str());
    }
    std::printf("\n");
    std::printf("ours, 2048^3 (our threads):      ");
    for (int t : counts) std::printf("  %d: %.1f GFLOP/s", t, ownGflops(t));
    std::printf("\n");
    double bandwidth[9] = {};
    std::printf("memory reads (GB/s):             ");
    for (int t : counts) {
        bandwidth[t] = readBandwidth(t);
        std::printf("  %d: %.1f GB/s    ", t, bandwidth[t]);
    }
    std::printf("\n");
    std::printf("each core's arithmetic, share of the fastest:");
    for (double speed : coreSpeeds()) std::printf(" %.2f", speed);
    std::printf("\n\n");
    // Started after the machine's figures, which show the machine itself.
    const BusyProcesses others(busy);
    if (others.count() > 0) std::printf("%d busy processes spinning from here on\n\n", others.count());

    const long rssBefore = statusKb("VmRSS:");
    ModelConfiguration configuration;
    configuration.threadCount = 4;
    const auto loadStart = Clock::now();
    auto mel = Model::load(folder + "/MelSpectrogram.mlmodelc", configuration);
    auto encoder = Model::load(folder + "/AudioEncoder.mlmodelc", configuration);
    auto decoder = Model::load(folder + "/TextDecoder.mlmodelc", configuration);
    if (!mel || !encoder || !decoder) {
        std::fprintf(stderr, "load failed\n");
        return 1;
    }
    const double loadTime = seconds(loadStart, Clock::now());
    const long rssLoaded = statusKb("VmRSS:");
    std::printf("loading the three stages: %.2f s\n", loadTime);
    std::printf("resident memory: %.0f MB before loading, %.0f MB with the three stages loaded (+%.0f MB)\n\n", rssBefore / 1024.0,
                rssLoaded / 1024.0, (rssLoaded - rssBefore) / 1024.0);
    mel = encoder = decoder = platform::core::unexpected(MLError{});  // one loaded set at a time from here on

    const std::vector<float> audio = noiseWindow();
    const double flops = encoderFlops();

    const double stepBytes = decoderStepBytes();
    std::printf("a decoder step reads %.0f MB\n\n", stepBytes / 1e6);
    double prefills[9] = {}, encoders[9] = {};
    std::printf("%-8s %10s %12s %10s %10s %11s %10s %10s\n", "threads", "mel (ms)", "encoder (s)", "GFLOP/s", "of sgemm",
                "step (ms)", "GB/s", "of reads");
    for (int threads : counts) {
        ModelConfiguration c;
        c.threadCount = threads;
        auto melT = Model::load(folder + "/MelSpectrogram.mlmodelc", c).value();
        auto encT = Model::load(folder + "/AudioEncoder.mlmodelc", c).value();
        auto decT = Model::load(folder + "/TextDecoder.mlmodelc", c).value();

        DictionaryFeatureProvider melIn;
        melIn.set("audio", MultiArray::fromFloats({480000}, DataType::Float32, audio));
        auto t0 = Clock::now();
        const MultiArray features = *melT->prediction(melIn).value()->multiArray("melspectrogram_features");
        const double melTime = seconds(t0, Clock::now());

        DictionaryFeatureProvider encIn;
        encIn.set("melspectrogram_features", features);
        double best = 1e9;
        MultiArray embeds;
        for (int r = 0; r < 3; ++r) {
            t0 = Clock::now();
            embeds = *encT->prediction(encIn).value()->multiArray("encoder_output_embeds");
            best = std::min(best, seconds(t0, Clock::now()));
        }

        StepDriver driver;
        t0 = Clock::now();
        if (!driver.step(*decT, embeds)) {  // computes the cross-attention keys and values once
            std::fprintf(stderr, "the decoder step failed\n");
            return 1;
        }
        const double firstStep = seconds(t0, Clock::now());
        t0 = Clock::now();
        for (int i = 1; i <= steps; ++i)
            if (!driver.step(*decT, embeds)) {
                std::fprintf(stderr, "the decoder step failed\n");
                return 1;
            }
        const double perStep = seconds(t0, Clock::now()) / steps;

        auto preT = Model::load(folder + "/TextDecoderContextPrefill.mlmodelc", c).value();
        const auto prompt = promptOf(promptLength);
        // The first pass may make the cross keys and values for its own stage; the best of
        // the rest, as for the encoder.
        double prefillTime = 1e9;
        for (int r = 0; r < 6; ++r) {
            t0 = Clock::now();
            preT->prediction(prefillInput(prompt, embeds));
            prefillTime = std::min(prefillTime, seconds(t0, Clock::now()));
        }
        prefills[threads] = prefillTime;
        // The encoder with the cross-attention keys and values (made at the first step), as
        // other runtimes count their encoder.
        std::printf("RESULT threads=%d encoder_ms=%.1f encoder_cross_ms=%.1f step_ms=%.3f prefill_ms=%.1f sgemm_share=%.3f "
                    "step_gbs=%.1f read_gbs=%.1f\n",
                    threads, best * 1e3, (best + firstStep - perStep) * 1e3, perStep * 1e3, prefillTime * 1e3,
                    sgemm[threads] > 0 ? flops / best / 1e9 / sgemm[threads] : 0.0, stepBytes / perStep / 1e9, bandwidth[threads]);
        encoders[threads] = best;
        std::printf("%-8d %10.1f %12.3f %10.1f %9.0f%% %11.2f %10.1f %9.0f%%   (first step, with the cross keys/values: %.0f ms)\n",
                    threads, melTime * 1e3, best, flops / best / 1e9, 100.0 * flops / best / 1e9 / sgemm[threads], perStep * 1e3,
                    stepBytes / perStep / 1e9, 100.0 * stepBytes / perStep / 1e9 / bandwidth[threads], firstStep * 1e3);
    }
    std::printf("\nprefill of a %d-token prompt in one pass:", promptLength);
    for (int t : counts)
            std::printf("  %d: %.1f ms (%.1f %% of the encoder window)", t, prefills[t] * 1e3, 100.0 * prefills[t] / encoders[t]);
    std::printf("\n");
    if (others.count() > 0) {
        DictionaryFeatureProvider melIn;
        melIn.set("audio", MultiArray::fromFloats({480000}, DataType::Float32, audio));
        ModelConfiguration c;
        auto melS = Model::load(folder + "/MelSpectrogram.mlmodelc", c).value();
        auto encS = Model::load(folder + "/AudioEncoder.mlmodelc", c).value();
        DictionaryFeatureProvider encIn;
        encIn.set("melspectrogram_features", *melS->prediction(melIn).value()->multiArray("melspectrogram_features"));
        stepsSideBySide(folder, *encS->prediction(encIn).value()->multiArray("encoder_output_embeds"), only > 1 ? only : 4,
                        std::max(steps, 128));
    }
    if (!only) {
        dictation(folder, audio, 5, 40, true);
        dictation(folder, audio, 30, 120, false);  // about four tokens a second of speech
    }

    // Sixteen windows decoded at once, as the recognizer's batches run them: each window
    // steps its own cache against its own encoder output.
    if (batch && !only) {
        auto dec = Model::load(folder + "/TextDecoder.mlmodelc").value();
        const int windows = 16;
        const int windowSteps = std::max(8, steps / 4);
        std::vector<MultiArray> outputs;
        for (int w = 0; w < windows; ++w) outputs.push_back(halfArray({1, dModel, 1, frames}, 0.01f * float(w + 1)));
        std::atomic<int> ready{0};
        std::atomic<bool> go{false};
        auto worker = [&](int w) {
            const std::int64_t width = std::int64_t(layers) * dModel;
            MultiArray keyCache = halfArray({1, width, 1, targets}, 0.0f), valueCache = halfArray({1, width, 1, targets}, 0.0f);
            MultiArray updateMask({1, targets}, DataType::Int32);
            MultiArray padding = halfArray({1, targets}, -10000.0f);
            auto stepAt = [&](int i) {
                updateMask.setValue(i, 1);
                padding.setValue(i, 0.0);
                dec->prediction(stepInput(50258 + i, i, keyCache, valueCache, updateMask, padding, outputs[static_cast<std::size_t>(w)]));
                updateMask.setValue(i, 0);
            };
            stepAt(0);
            ready.fetch_add(1);
            while (!go.load()) std::this_thread::yield();
            for (int i = 1; i <= windowSteps; ++i) stepAt(i);
        };
        std::vector<std::thread> threads;
        for (int w = 0; w < windows; ++w) threads.emplace_back(worker, w);
        while (ready.load() < windows) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        const auto t0 = Clock::now();
        go.store(true);
        for (auto& t : threads) t.join();
        const double total = seconds(t0, Clock::now());
        std::printf("\n16 windows decoding at once (all cores): %.2f ms per step of each window, %.0f steps/s in all\n",
                    total / windowSteps * 1e3, windows * windowSteps / total);
    }
    std::printf("\npeak resident memory: %.0f MB\n", statusKb("VmHWM:") / 1024.0);
    if (!keep) std::filesystem::remove_all(folder);
    return 0;
}
