// The word diff a history card draws: a raw transcript against its styled rewrite, for a
// long dictation (2,000 tokens) and for one near the cell limit (9,000 tokens a side,
// about 81 M cells, past the 4 M limit: plain text, no table).
#include "kit/WordDiff.h"

#include <benchmark/benchmark.h>

#include <random>
#include <string>

namespace {

const char* const words[] = {"the", "plan", "budget", "launch", "team", "meet", "Thursday", "review",
                             "numbers", "customer", "draft", "email", "quick", "turnaround", "contract"};

// `tokens` tokens of words and blanks (a word and its blank count as two), and a rewrite
// with about one word in ten changed.
std::pair<std::string, std::string> pair(std::size_t tokens) {
    std::mt19937 rng(7);
    std::string raw, styled;
    for (std::size_t i = 0; i < tokens / 2; ++i) {
        const std::string w = words[rng() % 15];
        raw += w + " ";
        styled += (rng() % 10 == 0 ? std::string(words[rng() % 15]) : w) + " ";
    }
    return {raw, styled};
}

void highlighted(benchmark::State& state) {
    const auto [raw, styled] = pair(std::size_t(state.range(0)));
    for (auto _ : state) benchmark::DoNotOptimize(kit::WordDiff::highlighted(raw, styled));
}

}  // namespace

BENCHMARK(highlighted)->Arg(2000)->Arg(9000)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
