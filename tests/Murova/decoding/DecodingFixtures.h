#pragma once
// A tiny vocabulary, a tokenizer over it, logits helpers and a log capture for the decoding
// tests.
#include "Murova/MurovaTestSupport.h"
#include "platform/ml/MultiArray.h"

#include <cmath>
#include <limits>
#include <map>
#include <string>
#include <vector>

namespace decodingtest {

// Ids 0..9 are text ("a".."j", 1 is the space), 10..18 special, 19..29 timestamps.
constexpr int endToken = 10;
constexpr int startOfTranscript = 11;
constexpr int english = 12;
constexpr int german = 13;
constexpr int french = 14;
constexpr int translate = 15;
constexpr int transcribe = 16;
constexpr int startOfPrevious = 17;
constexpr int noTimestamps = 18;
constexpr int timeBegin = 19;
constexpr int vocabularySize = 30;

// The prompt of a window without previous text: start, English, transcribe, first timestamp.
inline const std::vector<int> plainPrompt{startOfTranscript, english, transcribe, timeBegin};

inline murova::SpecialTokens specialTokens() {
    murova::SpecialTokens t;
    t.endToken = endToken;
    t.englishToken = english;
    t.noSpeechToken = noTimestamps;  // unused by decoding
    t.noTimestampsToken = noTimestamps;
    t.specialTokenBegin = endToken;
    t.startOfPreviousToken = startOfPrevious;
    t.startOfTranscriptToken = startOfTranscript;
    t.timeTokenBegin = timeBegin;
    t.transcribeToken = transcribe;
    t.translateToken = translate;
    t.whitespaceToken = 1;
    return t;
}

class FakeTokenizer : public murovatest::TableTokenizer {
public:
    FakeTokenizer() : TableTokenizer(decodingtest::specialTokens(), {english, german, french}) {
        const char* specials[] = {"<|endoftext|>", "<|startoftranscript|>", "<|en|>", "<|de|>", "<|xx|>",
                                  "<|translate|>", "<|transcribe|>", "<|startofprev|>", "<|notimestamps|>"};
        for (int i = 0; i < 10; ++i) names_[i] = i == 1 ? " " : std::string(1, static_cast<char>('a' + i));
        for (int i = 0; i < 9; ++i) names_[10 + i] = specials[i];
        addTimestamps(timeBegin, vocabularySize);
    }
};

constexpr float negInf = -std::numeric_limits<float>::infinity();

// Float16 logits [1, 1, n]: `base` everywhere, with the given overrides.
inline platform::ml::MultiArray logits(const std::map<int, float>& overrides, float base = 0.0f,
                                       int n = vocabularySize) {
    std::vector<float> values(static_cast<std::size_t>(n), base);
    for (const auto& [id, value] : overrides) values[static_cast<std::size_t>(id)] = value;
    return platform::ml::MultiArray::fromFloats({1, 1, n}, platform::ml::DataType::Float16, values);
}

// The ids whose score is negative infinity.
inline std::vector<int> suppressed(const platform::ml::MultiArray& array) {
    std::vector<int> ids;
    const auto values = array.toFloats();
    for (std::size_t i = 0; i < values.size(); ++i)
        if (std::isinf(values[i]) && values[i] < 0) ids.push_back(static_cast<int>(i));
    return ids;
}

inline std::vector<int> range(int begin, int end) {
    std::vector<int> ids;
    for (int i = begin; i < end; ++i) ids.push_back(i);
    return ids;
}

inline std::vector<int> join(std::vector<int> a, const std::vector<int>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

using murovatest::LogCapture;

}  // namespace decodingtest
