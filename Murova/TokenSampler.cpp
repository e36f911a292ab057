#include "Murova/TokenSampler.h"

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
    if (!(upperBound > 0.0f)) return 0.0f;
    const float unit = std::generate_canonical<float, std::numeric_limits<float>::digits>(engine_);
    const float value = unit * upperBound;
    // Rounding of the product may reach the bound itself.
    return value < upperBound ? value : std::nextafter(upperBound, 0.0f);
}

// MARK: - Greedy sampler

namespace {

std::vector<float> readLogits(const MultiArray& logits) {
    if (logits.dataType() == DataType::Float16) {
        std::vector<float> values(static_cast<std::size_t>(logits.count()));
        platform::ml::convertHalfToFloat(logits.dataAs<std::uint16_t>(), values.data(), values.size());
        return values;
    }
    return logits.toFloats();
}

// Softmax into float32; NaN throughout when no entry is finite and above negative infinity.
std::vector<float> softmax(const std::vector<float>& input) {
    std::vector<float> probs(input.size());
    const float maximum = *std::max_element(input.begin(), input.end());
    double sum = 0;
    for (std::size_t i = 0; i < input.size(); ++i) {
        probs[i] = std::exp(input[i] - maximum);
        sum += probs[i];
    }
    const auto scale = static_cast<float>(1.0 / sum);
    for (float& p : probs) p *= scale;
    return probs;
}

// Ordering key that keeps NaN probabilities below every real one.
float rankKey(float probability) { return std::isnan(probability) ? -1.0f : probability; }

}  // namespace

GreedyTokenSampler::GreedyTokenSampler(platform::ml::Float16 temperature, int eotToken, DecodingOptions decodingOptions,
                                       std::shared_ptr<RandomNumberSource> random)
    : temperature(temperature),
      eotToken(eotToken),
      decodingOptions(std::move(decodingOptions)),
      random_(random ? std::move(random) : std::make_shared<SeededRandomNumberSource>()) {}

std::pair<int, float> GreedyTokenSampler::sampleWithVectors(const MultiArray& logits) {
    const std::vector<float> values = readLogits(logits);
    const bool greedy = temperature.toFloat() == 0.0f;

    std::vector<float> probs;
    if (greedy) {
        probs = softmax(values);
    } else {
        const float alpha = platform::ml::roundToHalf(1.0f / temperature.toFloat());
        std::vector<float> scaled(values.size());
        for (std::size_t i = 0; i < values.size(); ++i) scaled[i] = platform::ml::roundToHalf(values[i] * alpha);
        probs = softmax(scaled);
    }

    if (greedy) {
        const auto best = std::max_element(values.begin(), values.end());
        const auto token = static_cast<int>(best - values.begin());
        return {token, std::log(probs[static_cast<std::size_t>(token)])};
    }

    const auto n = static_cast<std::int64_t>(probs.size());
    const auto k = static_cast<std::size_t>(std::clamp<std::int64_t>(decodingOptions.topK, 1, n));
    std::vector<int> order(probs.size());
    std::iota(order.begin(), order.end(), 0);
    std::partial_sort(order.begin(), order.begin() + static_cast<std::ptrdiff_t>(k), order.end(), [&](int a, int b) {
        const float pa = rankKey(probs[static_cast<std::size_t>(a)]);
        const float pb = rankKey(probs[static_cast<std::size_t>(b)]);
        return pa > pb || (pa == pb && a < b);
    });

    float sum = 0.0f;
    for (std::size_t i = 0; i < k; ++i) sum += probs[static_cast<std::size_t>(order[i])];
    const float draw = random_->uniform(sum);
    std::size_t chosen = 0;
    float running = 0.0f;
    for (std::size_t i = 0; i < k; ++i) {
        running += probs[static_cast<std::size_t>(order[i])];
        if (running > draw) {
            chosen = i;
            break;
        }
    }
    const int token = order[chosen];
    return {token, std::log(probs[static_cast<std::size_t>(token)])};
}

SamplingResult GreedyTokenSampler::update(const std::vector<int>& tokens, const MultiArray& logits,
                                          const std::vector<float>& logProbs) {
    SamplingResult result{tokens, logProbs, false};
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
    result.completed = token == eotToken;
    return result;
}

SamplingResult GreedyTokenSampler::finalize(const std::vector<int>& tokens, const std::vector<float>& logProbs) {
    SamplingResult result{tokens, logProbs, true};
    if (result.tokens.empty() || result.tokens.back() != eotToken) {
        result.tokens.push_back(eotToken);
        result.logProbs.push_back(0.0f);
    }
    return result;
}

// MARK: - Beam search placeholder

BeamSearchTokenSampler::BeamSearchTokenSampler(int beamSize, int eotToken, float patience)
    : beamSize(beamSize), eotToken(eotToken), patience(patience), maxCandidates(0) {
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
