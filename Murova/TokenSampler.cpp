/*
 * Turns the logits of one decoder step into the next token. GreedyTokenSampler reads the logits as
 * floats and, at a non-zero temperature, scales them by a half-precision inverse temperature. It
 * then takes either the argmax or a draw among the topK largest values, weighted by their softmax
 * probabilities over the whole vocabulary. update appends the token and its log-probability to
 * copies of the caller's lists, and finalize closes them with the end-of-text token. Draws come
 * from a RandomNumberSource, by default a 64-bit Mersenne Twister seeded from the system.
 * BeamSearchTokenSampler checks its beam size and patience at construction.
 */
#include "Murova/TokenSampler.h"

#include "Murova/LogitsMath.h"
#include "OstrelCore/Logging.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>
#include <sstream>
#include <stdexcept>

namespace murova {

using platform::ml::DataType;
using platform::ml::MultiArray;

// MARK: - Random numbers

SeededRandomNumberSource::SeededRandomNumberSource() : engine_(std::random_device{}()) {}

SeededRandomNumberSource::SeededRandomNumberSource(std::uint64_t seed) : engine_(seed) {}

float SeededRandomNumberSource::uniform(float upperBound) {
    // Zero, negative and NaN bounds all fail this test and give 0.
    if (!(upperBound > 0.0f)) return 0.0f;
    // generate_canonical with the float's full mantissa yields a value in [0, 1), but the
    // multiplication below can round up to the bound.
    const float unit = std::generate_canonical<float, std::numeric_limits<float>::digits>(engine_);
    const float value = unit * upperBound;
    // Rounding of the product may reach the bound itself.
    return value < upperBound ? value : std::nextafter(upperBound, 0.0f);
}

// MARK: - Greedy sampler

namespace {

// Ordering key that keeps NaN below every number.
float rankKey(float value) { return std::isnan(value) ? -std::numeric_limits<float>::infinity() : value; }

// The positions of the k largest values, largest first; equal values keep their id order.
std::vector<int> largest(const std::vector<float>& values, std::size_t k) {
    // Puts higher values first and, among equal values, the lower id first, so the order is total
    // and the same on every run.
    auto before = [&](int a, int b) {
        const float va = rankKey(values[static_cast<std::size_t>(a)]);
        const float vb = rankKey(values[static_cast<std::size_t>(b)]);
        return va > vb || (va == vb && a < b);
    };
    // A partial sort of all ids is used when k is at least a 64th of the values. E.g. k = 5 over
    // 51865 logits takes the single pass below instead, since 320 < 51865. The caller clamps k to
    // at least 1.
    if (k * 64 >= values.size()) {
        std::vector<int> order(values.size());
        std::iota(order.begin(), order.end(), 0);
        std::partial_sort(order.begin(), order.begin() + static_cast<std::ptrdiff_t>(k), order.end(), before);
        order.resize(k);
        return order;
    }
    // One pass keeping the best k in order: cheap for the small k of sampling.
    std::vector<int> best;
    // Room for k + 1, because an insertion may overflow the list by one before pop_back drops the
    // weakest entry.
    best.reserve(k + 1);
    for (int i = 0; i < static_cast<int>(values.size()); ++i) {
        // Once the list is full, a value enters only if it ranks before the current last entry.
        if (best.size() == k && !before(i, best.back())) continue;
        // upper_bound places i after any equal entries. Since i only rises, those entries have
        // lower ids, so ties stay in id order.
        best.insert(std::upper_bound(best.begin(), best.end(), i, before), i);
        if (best.size() > k) best.pop_back();
    }
    return best;
}

}  // namespace

GreedyTokenSampler::GreedyTokenSampler(platform::ml::Float16 temperature, int eotToken, DecodingOptions decodingOptions,
                                       std::shared_ptr<RandomNumberSource> random)
    : temperature(temperature),
      eotToken(eotToken),
      decodingOptions(std::move(decodingOptions)),
      random_(random ? std::move(random) : std::make_shared<SeededRandomNumberSource>()) {}

std::pair<int, float> GreedyTokenSampler::sampleWithVectors(const MultiArray& logits) {
    // The softmax input: the logits, or at a non-zero temperature the logits times the
    // half-precision reciprocal of the temperature, stored in half precision.
    std::vector<float> values = LogitsMath::floats(logits);
    // A temperature of exactly zero selects the argmax; any non-zero half value samples.
    const bool greedy = temperature.toFloat() == 0.0f;
    if (!greedy) {
        // E.g. temperature 0.5 gives alpha 2.0. The reciprocal is rounded to half precision before
        // scaling, and the scaled values are rounded through half afterwards.
        const float alpha = platform::ml::roundToHalf(1.0f / temperature.toFloat());
        for (float& value : values) value *= alpha;
        LogitsMath::roundThroughHalf(values);
    }
    // probs[i] = exp(values[i] - maximum) / sum, so log probs[i] = values[i] - maximum - log sum.
    const auto best = std::max_element(values.begin(), values.end(),
                                       [](float a, float b) { return rankKey(a) < rankKey(b); });
    // rankKey keeps NaN from being chosen as the maximum. max_element returns the first of equal
    // maxima, so greedy ties go to the lowest id.
    const float maximum = *best;
    const float sum = LogitsMath::sumOfExponentials(values.data(), values.size(), maximum);
    const float logSum = std::log(sum);
    // E.g. values 2, 1, 0 give maximum 2 and a sum of 1 + e^-1 + e^-2 ≈ 1.503. Token 0 then has
    // log probability -ln 1.503 ≈ -0.408.
    auto logProbability = [&](int token) { return values[static_cast<std::size_t>(token)] - maximum - logSum; };

    if (greedy) {
        const auto token = static_cast<int>(best - values.begin());
        return {token, logProbability(token)};
    }

    // topK is clamped to between 1 and the vocabulary size, so a topK of 0 or less samples only
    // the single best token.
    const auto k = static_cast<std::size_t>(std::clamp<std::int64_t>(decodingOptions.topK, 1,
                                                                     static_cast<std::int64_t>(values.size())));
    const std::vector<int> candidates = largest(values, k);
    std::vector<float> probabilities(k);
    float total = 0.0f;
    for (std::size_t i = 0; i < k; ++i) {
        // These are whole-vocabulary probabilities and are not renormalized. Drawing in [0, total)
        // instead weights the candidates against one another.
        probabilities[i] = std::exp(values[static_cast<std::size_t>(candidates[i])] - maximum) / sum;
        total += probabilities[i];
    }
    const float draw = random_->uniform(total);
    std::size_t chosen = 0;
    float running = 0.0f;
    // Cumulative walk: with probabilities 0.5, 0.3 and 0.2 and a draw of 0.65, the running sum
    // first exceeds the draw at 0.8, which picks the second candidate. When no running sum passes
    // the draw, as when every probability is 0, chosen stays 0.
    for (std::size_t i = 0; i < k; ++i) {
        running += probabilities[i];
        if (running > draw) {
            chosen = i;
            break;
        }
    }
    const int token = candidates[chosen];
    return {token, logProbability(token)};
}

SamplingResult GreedyTokenSampler::update(const std::vector<int>& tokens, const MultiArray& logits,
                                          const std::vector<float>& logProbs) {
    SamplingResult result{tokens, logProbs, false};
    // A null array and one with zero elements are handled alike.
    if (logits.isEmpty() || logits.count() == 0) {
        // Nothing to sample from: the sequence ends here rather than with an invented token.
        ostrelcore::Logging::error("Sampling error: the logits hold no entries");
        result.tokens.push_back(eotToken);
        result.logProbs.push_back(-std::numeric_limits<float>::infinity());
        result.completed = true;
        return result;
    }
    const auto [token, logProb] = sampleWithVectors(logits);
    result.tokens.push_back(token);
    result.logProbs.push_back(logProb);
    // Sampling the end token completes the sequence, and that token is still appended and scored.
    result.completed = token == eotToken;
    return result;
}

SamplingResult GreedyTokenSampler::finalize(const std::vector<int>& tokens, const std::vector<float>& logProbs) {
    SamplingResult result{tokens, logProbs, true};
    // An empty list, or one not ending in the end token, gets the token appended with
    // log-probability 0. A list that already ends with it comes back unchanged but marked
    // completed.
    if (result.tokens.empty() || result.tokens.back() != eotToken) {
        result.tokens.push_back(eotToken);
        result.logProbs.push_back(0.0f);
    }
    return result;
}

// MARK: - Beam search placeholder

BeamSearchTokenSampler::BeamSearchTokenSampler(int beamSize, int eotToken, float patience)
    : beamSize(beamSize), eotToken(eotToken), patience(patience), maxCandidates(0) {
    // E.g. beam size 5 with patience 1.5 gives 7 candidates after truncation. A product below 1,
    // at or above 2^31, or NaN gives 0 and is refused; the upper bound keeps the cast to int
    // defined.
    const float product = static_cast<float>(beamSize) * patience;
    maxCandidates = product >= 1.0f && product < 2147483648.0f ? static_cast<int>(product) : 0;
    if (maxCandidates <= 0) {
        std::ostringstream message;
        message << "Invalid beam size " << beamSize << " or patience " << patience;
        throw std::invalid_argument(message.str());
    }
}

void BeamSearchTokenSampler::reset() { finishedSequences.clear(); }

SamplingResult BeamSearchTokenSampler::update(const std::vector<int>&, const MultiArray&, const std::vector<float>&) {
    throw std::logic_error("Not implemented: update(tokens:logits:logProbs:)");
}

SamplingResult BeamSearchTokenSampler::finalize(const std::vector<int>&, const std::vector<float>&) {
    throw std::logic_error("Not implemented: finalize(tokens:logProbs:)");
}

}  // namespace murova
