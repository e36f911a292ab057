#pragma once
// Token sampling: the logits of one decoder step become the next token, greedily at
// temperature 0 and by a random draw among the topK most likely tokens otherwise.
#include "Murova/DecodingOptions.h"
#include "platform/ml/Float16.h"
#include "platform/ml/MultiArray.h"

#include <cstdint>
#include <memory>
#include <random>
#include <utility>
#include <vector>

namespace murova {

struct SamplingResult {
    std::vector<int> tokens;
    // Natural-log probability of each entry of tokens.
    std::vector<float> logProbs;
    bool completed = false;
};

class TokenSampling {
public:
    virtual ~TokenSampling() = default;
    // The given lists with the sampled token and its log-probability appended.
    virtual SamplingResult update(const std::vector<int>& tokens, const platform::ml::MultiArray& logits,
                                  const std::vector<float>& logProbs) = 0;
    // The lists closed with the end-of-text token (log-probability 0) unless they end with it.
    virtual SamplingResult finalize(const std::vector<int>& tokens, const std::vector<float>& logProbs) = 0;
};

// Uniform draws for sampling. Injectable so that a run can be repeated.
class RandomNumberSource {
public:
    virtual ~RandomNumberSource() = default;
    // A float drawn uniformly from [0, upperBound); 0 when upperBound is not a positive number.
    virtual float uniform(float upperBound) = 0;
};

class SeededRandomNumberSource : public RandomNumberSource {
public:
    // Seeded from the system's entropy source.
    SeededRandomNumberSource();
    explicit SeededRandomNumberSource(std::uint64_t seed);
    float uniform(float upperBound) override;

private:
    std::mt19937_64 engine_;
};

class GreedyTokenSampler : public TokenSampling {
public:
    // Without a random source the sampler makes its own, seeded from the system.
    GreedyTokenSampler(platform::ml::Float16 temperature, int eotToken, DecodingOptions decodingOptions,
                       std::shared_ptr<RandomNumberSource> random = nullptr);

    SamplingResult update(const std::vector<int>& tokens, const platform::ml::MultiArray& logits,
                          const std::vector<float>& logProbs) override;
    SamplingResult finalize(const std::vector<int>& tokens, const std::vector<float>& logProbs) override;

    // Half precision, tested against zero as it stands.
    platform::ml::Float16 temperature;
    int eotToken;
    // Only topK is read.
    DecodingOptions decodingOptions;

private:
    // The vector path in float32: the logits are read as they are stored, scaled by the
    // half-precision reciprocal of the temperature with the scaled values kept in half
    // precision, and turned into probabilities over the whole vocabulary. Gives the token
    // and the log of its probability.
    std::pair<int, float> sampleWithVectors(const platform::ml::MultiArray& logits);

    std::shared_ptr<RandomNumberSource> random_;
};

// Declared beside the greedy sampler; beam search is not implemented. Construction refuses a
// beam size and patience whose product leaves no candidate (std::invalid_argument), and
// update and finalize throw std::logic_error.
class BeamSearchTokenSampler : public TokenSampling {
public:
    BeamSearchTokenSampler(int beamSize, int eotToken, float patience = 1.0f);
    void reset();
    SamplingResult update(const std::vector<int>& tokens, const platform::ml::MultiArray& logits,
                          const std::vector<float>& logProbs) override;
    SamplingResult finalize(const std::vector<int>& tokens, const std::vector<float>& logProbs) override;

    int beamSize;
    int eotToken;
    float patience;
    int maxCandidates;
    std::vector<float> finishedSequences;
};

}  // namespace murova
