// Encoding and decoding throughput of the Whisper tokenizer on 100 kB of mixed text.
#include "platform/tokenizer/Tokenizer.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <string>

namespace {

const std::filesystem::path folder =
    std::filesystem::path(ZEDUV_SHARED_DATA) / "whisper-tokenizer-hf/multilingual_openai-whisper-base";

std::shared_ptr<const platform::tokenizer::Tokenizer> load() {
    auto t = platform::tokenizer::TokenizerFiles::load(folder);
    if (!t) {
        std::fprintf(stderr, "cannot load the tokenizer: %s\n", t.error().message.c_str());
        std::exit(1);
    }
    return *t;
}

// 100 kB of dictation-like text: English sentences with changing numbers and names, some
// accented words, Chinese, Japanese and emoji, and runs of white space.
const std::string& text() {
    static const std::string t = [] {
        const char* pieces[] = {
            "So we met on Tuesday at %d:30 and went over the quarterly numbers again. ",
            "The caf\u00e9 on Rue de la Paix had %d new espresso blends, na\u00efvely priced. ",
            "Let's send the draft to Ms. \u00d6zt\u00fcrk by Friday, she'll review sections %d through %d. ",
            "\u4eca\u5929\u7684\u4f1a\u8bae\u8ba8\u8bba\u4e86%d\u4e2a\u95ee\u9898\u3002",
            "\u660e\u65e5\u306f%d\u6642\u306b\u99c5\u3067\u4f1a\u3044\u307e\u3057\u3087\u3046\u3002",
            "Great job everyone \U0001F389\U0001F44F  see you at %d!\n\n",
        };
        std::string out;
        char buffer[512];
        for (int i = 0; out.size() < 100 * 1024; ++i) {
            std::snprintf(buffer, sizeof buffer, pieces[i % 6], i * 7 % 997, i % 31 + 1);
            out += buffer;
        }
        out.resize(100 * 1024);
        // Cut back to a whole character.
        while (!out.empty() && (static_cast<unsigned char>(out.back()) & 0xC0) == 0x80) out.pop_back();
        if (!out.empty() && static_cast<unsigned char>(out.back()) >= 0xC0) out.pop_back();
        return out;
    }();
    return t;
}

void report(benchmark::State& state, std::size_t tokens) {
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text().size()));
    state.counters["tokens"] = static_cast<double>(tokens);
    state.counters["tokens/s"] =
        benchmark::Counter(static_cast<double>(tokens) * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

// The word-piece cache filled by earlier calls: the steady state of a running process.
void BM_EncodeWarm(benchmark::State& state) {
    auto tokenizer = load();
    std::size_t tokens = tokenizer->encode(text(), false).size();
    for (auto _ : state) benchmark::DoNotOptimize(tokenizer->encode(text(), false));
    report(state, tokens);
}
BENCHMARK(BM_EncodeWarm)->Unit(benchmark::kMillisecond);

// A fresh tokenizer for every run: every word goes through the merges once.
void BM_EncodeCold(benchmark::State& state) {
    std::size_t tokens = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto tokenizer = load();
        state.ResumeTiming();
        tokens = tokenizer->encode(text(), false).size();
    }
    report(state, tokens);
}
BENCHMARK(BM_EncodeCold)->Unit(benchmark::kMillisecond)->Iterations(5);

// Four threads sharing one tokenizer (and its cache).
void BM_EncodeShared(benchmark::State& state) {
    static auto tokenizer = load();
    std::size_t tokens = tokenizer->encode(text(), false).size();
    for (auto _ : state) benchmark::DoNotOptimize(tokenizer->encode(text(), false));
    report(state, tokens);
}
BENCHMARK(BM_EncodeShared)->Unit(benchmark::kMillisecond)->Threads(4)->UseRealTime();

void BM_Decode(benchmark::State& state) {
    auto tokenizer = load();
    auto ids = tokenizer->encode(text(), false);
    for (auto _ : state) benchmark::DoNotOptimize(tokenizer->decode(ids));
    report(state, ids.size());
}
BENCHMARK(BM_Decode)->Unit(benchmark::kMillisecond);

void BM_Load(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(load());
}
BENCHMARK(BM_Load)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
