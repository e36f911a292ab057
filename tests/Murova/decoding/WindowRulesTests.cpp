// Whole windows through the transcribe task, the real text decoder and the real seeker, over
// a scripted decoder model with timestamps up to 30 s: the rules that decide whether the
// words a model produced reach the transcript.
#include "FakeModels.h"
#include "../pipeline/PipelineFixtures.h"

#include "Murova/SegmentSeeker.h"
#include "Murova/TextDecoder.h"
#include "Murova/TranscribeTask.h"

#include <gtest/gtest.h>

using murova::DecodingOptions;
using pipelinetest::ts;

namespace {

constexpr int vocabulary = pipelinetest::vocabularySize;
constexpr int runtimeCacheSlots = 448;  // the checkpoints' max_target_positions

std::vector<float> favour(const std::map<int, float>& scores) {
    std::vector<float> values(static_cast<std::size_t>(vocabulary), 0.0f);
    for (const auto& [token, score] : scores) values[static_cast<std::size_t>(token)] = score;
    return values;
}

// What the model says in one decoding attempt of a window: the logits at each position from
// the start of transcript on (the first one predicts the first timestamp).
using AttemptScript = std::function<std::vector<float>(int position)>;

// The model reads `tokens` after the first timestamp, each by `margin` over the rest, then
// ends the window; `first` replaces the scores of the first sampled position.
AttemptScript saying(std::vector<int> tokens, float margin = 20.0f, std::map<int, float> first = {}) {
    return [=](int position) {
        if (position == 0) return favour({{ts(0), margin}});
        const auto i = static_cast<std::size_t>(position - 1);
        if (i == 0 && !first.empty()) return favour(first);
        return favour({{i < tokens.size() ? tokens[i] : pipelinetest::endToken, margin}});
    };
}

// Flat scores at the first sampled position: whatever is drawn is far too unlikely.
AttemptScript unsure() {
    return [](int position) { return position == 0 ? favour({{ts(0), 20.0f}}) : favour({}); };
}

// A text decoder over a scripted model whose attempts follow one another (a new attempt
// starts whenever position 0 is fed again); positions count from the start of transcript.
struct WindowRig {
    std::shared_ptr<pipelinetest::FakeTokenizer> tokenizer = std::make_shared<pipelinetest::FakeTokenizer>();
    std::shared_ptr<pipelinetest::FakeFeatureExtractor> mel = std::make_shared<pipelinetest::FakeFeatureExtractor>();
    std::shared_ptr<pipelinetest::FakeAudioEncoder> encoder = std::make_shared<pipelinetest::FakeAudioEncoder>();
    std::shared_ptr<murova::TextDecoder> decoder = std::make_shared<murova::TextDecoder>();
    std::vector<AttemptScript> attempts;
    int attemptsRun = 0;
    int promptLength = 0;  // positions before the start of transcript

    explicit WindowRig(std::vector<AttemptScript> script, int cacheSlots = runtimeCacheSlots) : attempts(std::move(script)) {
        decoder->setModel(std::make_shared<decodingtest::FakeDecoderModel>(
            [this](const decodingtest::FedStep& fed) {
                if (fed.cacheLength == 0) ++attemptsRun;
                const int position = fed.cacheLength - promptLength;
                if (position < 0) return favour({});
                const auto index = static_cast<std::size_t>(std::min<int>(attemptsRun, static_cast<int>(attempts.size())) - 1);
                return attempts[index](position);
            },
            vocabulary, cacheSlots));
        decoder->setTokenizer(tokenizer);
        decoder->setProgressExecutor([](std::function<void()> report) { report(); });
    }

    std::shared_ptr<murova::TranscriptionResult> run(double seconds, const DecodingOptions& options) {
        if (options.promptTokens) promptLength = static_cast<int>(options.promptTokens->size()) + 1;
        murova::TranscribeTask task(murova::TranscriptionTimings{}, nullptr, nullptr, encoder, mel,
                                    std::make_shared<murova::SegmentSeeker>(), decoder, tokenizer);
        const std::vector<float> audio(static_cast<std::size_t>(seconds * 16000), 0.01f);
        auto result = task.run(audio, options);
        if (!result) {
            ADD_FAILURE() << murova::describe(result.error());
            return nullptr;
        }
        return result.value();
    }

};

// The transcript of the text tokens among `tokens`.
std::string spoken(const std::vector<int>& tokens) {
    std::vector<int> words;
    for (int token : tokens)
        if (token < pipelinetest::endToken) words.push_back(token);
    std::string decoded = pipelinetest::FakeTokenizer().decode(words);
    while (!decoded.empty() && decoded.front() == ' ') decoded.erase(decoded.begin());
    return decoded;
}

// The options the application decodes with.
DecodingOptions appOptions() {
    DecodingOptions o;
    o.language = "en";
    o.suppressBlank = true;
    o.compressionRatioThreshold = 2.4f;
    o.logProbThreshold = -1.0f;
    o.firstTokenLogProbThreshold = -1.5f;
    o.noSpeechThreshold = 0.6f;
    return o;
}

// `count` text tokens, each word of the small vocabulary in turn.
std::vector<int> repeated(int word, int count) { return std::vector<int>(static_cast<std::size_t>(count), word); }

}  // namespace

TEST(WindowRules, EveryWordTheModelSaidReachesTheTranscript) {
    using namespace pipelinetest;
    // A fluent 30 s window: 28 segments of five words, each closed by a timestamp pair, the
    // last by a single timestamp at 29.4 s. With a vocabulary prompt of 111 tokens in front
    // of it, 196 tokens are sampled, more than a 224-position context leaves for text.
    std::vector<int> fluent;
    for (int k = 0; k < 28; ++k) {
        for (int w = 0; w < 5; ++w) fluent.push_back((k + w) % 3 == 0 ? hello : (w % 2 ? world : wordA));
        fluent.push_back(ts(1.05 * (k + 1)));
        if (k < 27) fluent.push_back(ts(1.05 * (k + 1)));
    }
    std::vector<int> vocabularyPrompt;
    for (int i = 0; i < 111; ++i) vocabularyPrompt.push_back(i % 12);

    const std::vector<int> sentence{hello, world, period};
    // Thirty words in no repeating order: as text they compress less than 2.4 times, while
    // their small ids, written as 32-bit integers, compress more than three times.
    const std::vector<int> kinds{hello, world, wordA, wordB, wordC, comma, hi};
    std::vector<int> varied;
    for (int k = 0; k < 30; ++k) varied.push_back(kinds[static_cast<std::size_t>((k * 5 + k * k / 3) % 7)]);
    // Five attempts that loop on a word with different confidence (their average
    // log-probabilities rise with margin / temperature), then one without text.
    std::vector<AttemptScript> failing{saying(repeated(wordA, 60), 22.0f), saying(repeated(wordB, 60), 10.0f),
                                       saying(repeated(wordC, 60), 8.0f), saying(repeated(hi, 60), 14.0f),
                                       saying(repeated(comma, 60), 18.0f), unsure()};

    struct Case {
        const char* name;
        std::vector<AttemptScript> script;
        double seconds;
        std::function<void(DecodingOptions&)> change;
        std::string text;
        int windows;
    };
    const std::vector<Case> cases{
        {"speech whose first sampled step favours the end token",
         {saying(decodingtest::join(sentence, {ts(2.0)}), 20.0f, {{pipelinetest::endToken, 10.0f}, {hello, 8.0f}})},
         5.0,
         {},
         "Hello world.",
         1},
        {"all attempts ask for a fall-back: the most confident one with text stands",
         failing,
         10.0,
         {},
         spoken(repeated(wordB, 60)),
         1},
        {"a 111-token vocabulary prompt leaves the window's whole text budget",
         {saying(fluent)},
         30.0,
         [&](DecodingOptions& o) {
             o.promptTokens = vocabularyPrompt;
             o.compressionRatioThreshold.reset();  // a twelve-word vocabulary repeats itself
         },
         spoken(fluent),
         1},
        {"varied speech is kept: the repetition is measured on its text",
         {saying(decodingtest::join(varied, {ts(5.0)})), saying(decodingtest::join(sentence, {ts(2.0)}))},
         5.0,
         {},
         spoken(varied),
         1},
        {"speech whose last segment ends at 4 s of a 10 s clip is one window",
         {saying({hello, world, ts(1.0), ts(1.0), wordA, period, ts(4.0)})},
         10.0,
         {},
         "Hello world a.",
         1},
    };
    for (const auto& c : cases) {
        WindowRig rig(c.script);
        DecodingOptions options = appOptions();
        if (c.change) c.change(options);
        auto result = rig.run(c.seconds, options);
        ASSERT_NE(result, nullptr) << c.name;
        EXPECT_EQ(result->text(), c.text) << c.name;
        EXPECT_EQ(rig.encoder->calls, c.windows) << c.name;
    }
}

TEST(WindowRules, AWindowCutOffByItsLengthLimitIsDecodedAgainFromItsOpenSegment) {
    using namespace pipelinetest;
    // Ten tokens fit: the third segment is cut off after two words and comes back whole in
    // the next window, which starts at its opening timestamp (2.0 s).
    const std::vector<int> first{hello, world, ts(1.0), ts(1.0), wordA, wordB, ts(2.0), ts(2.0), wordC, wordA};
    const std::vector<int> second{wordC, wordA, period, ts(1.0)};
    WindowRig rig({saying(first), saying(second)});
    DecodingOptions options = appOptions();
    options.sampleLength = 10;
    options.compressionRatioThreshold.reset();
    auto result = rig.run(6.0, options);
    ASSERT_NE(result, nullptr);
    EXPECT_EQ(result->text(), "Hello world a b c a.");
    ASSERT_EQ(result->segments().size(), 3u);
    EXPECT_FLOAT_EQ(result->segments()[2].start, 2.0f);
    EXPECT_FLOAT_EQ(result->segments()[2].end, 3.0f);
    EXPECT_EQ(rig.encoder->calls, 2);
}
