/*
 * Checks the token samplers and the exponential sum underneath their softmax. GreedyTokenSampler
 * is run on logits built by the logits fixture: argmax at temperature 0, top-K draws at other
 * temperatures, and finalize to close a sequence. An injected RandomNumberSource makes the draws
 * fixed or repeatable. BeamSearchTokenSampler is checked only for its refusals.
 * LogitsMath::sumOfExponentials is compared with an exact double-precision sum on both the vector
 * and portable paths, which are toggled through a global switch.
 */
#include "DecodingFixtures.h"
#include "Murova/LogitsMath.h"
#include "Murova/TokenSampler.h"
#include "platform/ml/CpuFeatures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <algorithm>
#include <random>
#include <set>

using namespace decodingtest;
using murova::DecodingOptions;
using murova::GreedyTokenSampler;
using platform::ml::Float16;

namespace {

// Only topK is changed; every other option keeps its default.
DecodingOptions withTopK(int k) {
    DecodingOptions options;
    options.topK = k;
    return options;
}

// Draws a fixed fraction of the bound.
class FixedDraw : public murova::RandomNumberSource {
public:
    explicit FixedDraw(float fraction) : fraction_(fraction) {}
    float uniform(float upperBound) override { return upperBound * fraction_; }

private:
    float fraction_;
};

}  // namespace

// Finalizing an empty sequence appends the end token with log-probability 0. A sequence already
// ending in endToken is returned unchanged, with no second end token.
TEST(GreedyTokenSampler, FinalizeClosesTheSequenceOnce) {
    GreedyTokenSampler sampler(Float16(0.0f), endToken, {});
    auto empty = sampler.finalize({}, {});
    EXPECT_EQ(empty.tokens, std::vector<int>{endToken});
    EXPECT_EQ(empty.logProbs, std::vector<float>{0.0f});
    EXPECT_TRUE(empty.completed);

    auto closed = sampler.finalize({startOfTranscript, 4, endToken}, {0.0f, -0.5f, -0.1f});
    EXPECT_EQ(closed.tokens, (std::vector<int>{startOfTranscript, 4, endToken}));
    EXPECT_EQ(closed.logProbs, (std::vector<float>{0.0f, -0.5f, -0.1f}));
    EXPECT_TRUE(closed.completed);
}

// With every other logit at -inf, token 7 takes probability 1 and log-probability 0. update
// appends to the given tokens and log-probabilities.
TEST(GreedyTokenSampler, GreedyPicksTheLargestLogitWithItsSoftmaxLogProbability) {
    GreedyTokenSampler sampler(Float16(0.0f), endToken, {});
    auto onlyOne = logits({{7, 0.0f}}, negInf);
    auto result = sampler.update({startOfTranscript}, onlyOne, {0.0f});
    EXPECT_EQ(result.tokens, (std::vector<int>{startOfTranscript, 7}));
    EXPECT_EQ(result.logProbs, (std::vector<float>{0.0f, 0.0f}));
    EXPECT_FALSE(result.completed);

    // Two tokens at 2 and one at 0: p(3) = e^2 / (2 e^2 + 28).
    auto end = sampler.update({}, logits({{endToken, 3.0f}, {3, 2.0f}}), {});
    EXPECT_EQ(end.tokens, std::vector<int>{endToken});
    EXPECT_TRUE(end.completed);
    const double expected = 3.0 - std::log(std::exp(3.0) + std::exp(2.0) + 28.0);
    EXPECT_NEAR(end.logProbs[0], expected, 1e-5);
}

// Each temperature is exactly representable in half precision. The sampler multiplies by its
// half-precision reciprocal, so 0.5996094 gives 1.6679688 rather than the exact reciprocal. Token
// 4's scaled logit is 1 times that factor.
TEST(GreedyTokenSampler, ScalesByTheHalfPrecisionReciprocalOfTheTemperature) {
    // The reciprocals of the default fall-back temperatures, in half precision.
    const std::vector<std::pair<float, float>> table{
        {0.19995117f, 5.0f}, {0.39990234f, 2.5f}, {0.5996094f, 1.6679688f}, {0.7998047f, 1.25f}, {1.0f, 1.0f}};
    for (const auto& [temperature, alpha] : table) {
        ASSERT_EQ(Float16(temperature).toFloat(), temperature);
        GreedyTokenSampler sampler(Float16(temperature), endToken, withTopK(1));
        // Token 4 at 1, everything else at 0: with topK 1 it is always chosen, and its
        // log-probability comes from the scaled softmax.
        auto result = sampler.update({}, logits({{4, 1.0f}}), {});
        ASSERT_EQ(result.tokens, std::vector<int>{4});
        const float scaled = platform::ml::roundToHalf(alpha);
        const double expected = scaled - std::log(std::exp(static_cast<double>(scaled)) + (vocabularySize - 1));
        EXPECT_NEAR(result.logProbs[0], expected, 1e-5) << temperature;
    }
}

TEST(GreedyTokenSampler, TopKDrawWalksTheCandidatesInOrderOfProbability) {
    // Probabilities 0.5, 0.3, 0.1, 0.1 at ids 6, 2, 8, 9; everything else suppressed.
    auto weighted = logits({{6, std::log(0.5f)}, {2, std::log(0.3f)}, {8, std::log(0.1f)}, {9, std::log(0.1f)}}, negInf);
    struct Case {
        int topK;
        float draw;
        int expected;
    };
    for (const auto& c : {Case{4, 0.0f, 6}, Case{4, 0.49f, 6}, Case{4, 0.51f, 2}, Case{4, 0.85f, 8}, Case{4, 0.95f, 9},
                          Case{2, 0.7f, 2}, Case{1, 0.99f, 6}, Case{100, 0.99f, 9}}) {
        GreedyTokenSampler sampler(Float16(1.0f), endToken, withTopK(c.topK), std::make_shared<FixedDraw>(c.draw));
        auto result = sampler.update({}, weighted, {});
        EXPECT_EQ(result.tokens, std::vector<int>{c.expected}) << c.topK << " " << c.draw;
        // Not renormalised over the candidates: a token of probability 0.1 keeps log 0.1.
        if (c.expected == 8) {
            // -2.3025851 is ln 0.1, the full-vocabulary log-probability of id 8.
            EXPECT_NEAR(result.logProbs[0], -2.3025851f, 1e-3);
        }
    }
}

// topK 5 admits -inf slots as candidates, but they carry no probability and are never drawn. Two
// samplers with seed 42 produce identical sequences of 200 draws.
TEST(GreedyTokenSampler, NeverDrawsASuppressedTokenAndRepeatsWithTheSameSeed) {
    auto twoLeft = logits({{3, 0.0f}, {4, 0.0f}}, negInf);
    std::set<int> seen;
    auto seeded = std::make_shared<murova::SeededRandomNumberSource>(42);
    GreedyTokenSampler sampler(Float16(1.0f), endToken, withTopK(5), seeded);
    std::vector<int> first;
    for (int i = 0; i < 200; ++i) first.push_back(sampler.update({}, twoLeft, {}).tokens[0]);
    seen.insert(first.begin(), first.end());
    EXPECT_EQ(seen, (std::set<int>{3, 4}));

    GreedyTokenSampler again(Float16(1.0f), endToken, withTopK(5), std::make_shared<murova::SeededRandomNumberSource>(42));
    std::vector<int> second;
    for (int i = 0; i < 200; ++i) second.push_back(again.update({}, twoLeft, {}).tokens[0]);
    EXPECT_EQ(first, second);
}

// An empty logits array does not throw. The sampler logs the error, appends the end token and
// marks the sequence completed.
TEST(GreedyTokenSampler, EmptyLogitsEndTheSequenceWithAnErrorLine) {
    LogCapture log;
    GreedyTokenSampler sampler(Float16(0.0f), endToken, {});
    auto result = sampler.update({5}, platform::ml::MultiArray(), {-0.2f});
    EXPECT_EQ(result.tokens, (std::vector<int>{5, endToken}));
    EXPECT_TRUE(result.completed);
    EXPECT_TRUE(log.contains("Sampling error: "));
}

// A beam of zero candidates is rejected at construction, and finalize is refused on a valid beam.
TEST(BeamSearchTokenSampler, RefusesABeamWithoutCandidates) {
    murova::BeamSearchTokenSampler beam(5, endToken, 1.0f);
    EXPECT_EQ(beam.maxCandidates, 5);
    EXPECT_THROW(murova::BeamSearchTokenSampler(0, endToken, 1.0f), std::invalid_argument);
    EXPECT_THROW(beam.finalize({}, {}), std::logic_error);
}

// 51865 normally distributed logits, with one -inf and one -200 planted. Both should add nothing
// to the sum after the maximum is subtracted. Each path must match the exact double sum within a
// relative 1e-4.
TEST(LogitsMath, VectorAndPortableExponentialSumsAgreeWithTheExactSum) {
    std::vector<float> values;
    std::mt19937 generator(3);
    std::normal_distribution<float> normal(0.0f, 6.0f);
    for (int i = 0; i < 51865; ++i) values.push_back(normal(generator));
    values[17] = negInf;
    values[100] = -200.0f;
    const float maximum = *std::max_element(values.begin(), values.end());
    double exact = 0;
    for (float v : values) exact += std::exp(static_cast<double>(v) - maximum);
    for (bool vector : {true, false}) {
        platform::ml::cpu::setVectorPathsEnabled(vector);
        const float sum = murova::LogitsMath::sumOfExponentials(values.data(), values.size(), maximum);
        EXPECT_NEAR(sum / exact, 1.0, 1e-4) << vector;
        // A short tail past the vector lanes.
        double tail = 0;
        // Eleven values are fewer than the vector path handles in full lanes, so its remainder
        // handling is checked separately.
        for (int i = 0; i < 11; ++i) tail += std::exp(static_cast<double>(values[static_cast<std::size_t>(i)]) - maximum);
        EXPECT_NEAR(murova::LogitsMath::sumOfExponentials(values.data(), 11, maximum) / tail, 1.0, 1e-5) << vector;
    }
    // The vector switch is global, so it is restored here for later tests.
    platform::ml::cpu::setVectorPathsEnabled(true);
}
