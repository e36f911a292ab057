// The transcribe task over fake stages: temperature fall-back, windows and seeking, clips,
// word timings through the task, callbacks, progress and failures.
#include "PipelineFixtures.h"

#include "Murova/SegmentSeeker.h"
#include "Murova/TranscribeTask.h"

#include <gtest/gtest.h>

using namespace murova;
using namespace pipelinetest;

namespace {

// Holds the fakes as shared pointers next to the task that uses them, so a test can read what the
// task did through them after a run: decoder calls, mel padded lengths and progress counts.
struct Rig {
    std::shared_ptr<FakeTokenizer> tokenizer = std::make_shared<FakeTokenizer>();
    std::shared_ptr<FakeFeatureExtractor> mel = std::make_shared<FakeFeatureExtractor>();
    std::shared_ptr<FakeAudioEncoder> encoder = std::make_shared<FakeAudioEncoder>();
    std::shared_ptr<FakeTextDecoder> decoder = std::make_shared<FakeTextDecoder>();
    std::shared_ptr<Progress> progress = std::make_shared<Progress>();
    std::unique_ptr<TranscribeTask> task;

    explicit Rig(std::vector<Attempt> script) {
        // The tokenizer is handed to the decoder before the script is set, and the task is then
        // built over these same instances, so every stage in a run shares one tokenizer.
        decoder->setTokenizer(tokenizer);
        decoder->script = std::move(script);
        task = std::make_unique<TranscribeTask>(TranscriptionTimings{}, progress, nullptr, encoder, mel,
                                                std::make_shared<SegmentSeeker>(), decoder, tokenizer);
    }

    // Runs the task over `samples` samples of a constant 0.01 level. At 16000 samples a second,
    // 48000 is 3 s and 480000 is one 30 s window.
    std::shared_ptr<TranscriptionResult> run(std::size_t samples, std::optional<DecodingOptions> options = std::nullopt,
                                             TranscriptionCallback callback = {}) {
        const std::vector<float> audio(samples, 0.01f);
        auto result = task->run(audio, std::move(options), std::move(callback));
        // A failed run is recorded as a non-fatal failure and returns nullptr, so the caller's
        // ASSERT_TRUE(result) stops the case.
        if (!result) {
            ADD_FAILURE() << describe(result.error());
            return nullptr;
        }
        return result.value();
    }

    // One entry per decoder call, in call order, so a window's fall-back sequence reads as its
    // list of attempt temperatures.
    std::vector<float> temperatures() const {
        std::vector<float> out;
        for (const auto& call : decoder->calls) out.push_back(call.temperature);
        return out;
    }
};

// A window that decodes to one segment and moves on by the whole window.
Attempt speech(int text = wordA, float avgLogProb = -0.2f, float compressionRatio = 1.5f) {
    // Defaults pass both default thresholds: -0.2 is above the log-probability limit of -1.0 and
    // 1.5 is below the compression limit of 2.4. A single closing timestamp before the end token
    // closes the segment.
    return Attempt{{startOfTranscript, ts(0), text, ts(1), endToken}, avgLogProb, compressionRatio};
}

// Segment start times in seconds, in result order.
std::vector<float> starts(const TranscriptionResult& result) {
    std::vector<float> out;
    for (const auto& s : result.segments()) out.push_back(s.start);
    return out;
}

}  // namespace

// Expected temperatures rise by about 0.2 per retry, up to 1.0, and are written as the exact
// floats the decoder records. A failing attempt logs its "Fallback #n" line even when no retry
// follows it. totalDecodingFallbacks counts only the retries: with a count of 5, six failing
// attempts log "Fallback #6" yet total 5.
TEST(TranscribeTask, TemperatureFallbackFollowsTheThresholds) {
    // fallbackLine is a log substring and fallbackLines is how often it must appear. Cases without
    // a threshold count the bare "Fallback #" prefix, so 0 means no fall-back line at all.
    struct Case {
        const char* name;
        std::vector<Attempt> script;
        std::optional<float> compressionRatioThreshold = 2.4f;
        std::optional<float> logProbThreshold = -1.0f;
        int temperatureFallbackCount = 5;
        std::vector<float> temperatures;
        double totalFallbacks;
        const char* fallbackLine;
        int fallbackLines;
    };
    const std::vector<Case> cases = {
        {"compression ratio", {speech(wordA, -0.2f, 3.0f), speech(wordB)}, 2.4f, -1.0f, 5, {0.0f, 0.19995117f}, 1,
         "Fallback #1 (compressionRatioThreshold)", 1},
        {"log probability", {speech(wordA, -1.5f), speech(wordB)}, 2.4f, -1.0f, 5, {0.0f, 0.19995117f}, 1,
         "Fallback #1 (logProbThreshold)", 1},
        {"no compression threshold", {speech(wordA, -0.2f, 3.0f), speech(wordB)}, std::nullopt, -1.0f, 5, {0.0f}, 0,
         "Fallback #", 0},
        {"no log-probability threshold", {speech(wordA, -1.5f), speech(wordB)}, 2.4f, std::nullopt, 5, {0.0f}, 0,
         "Fallback #", 0},
        {"every attempt retries", {speech(wordA, -1.5f)}, 2.4f, -1.0f, 5,
         {0.0f, 0.19995117f, 0.39990234f, 0.5996094f, 0.7998047f, 1.0f}, 5, "Fallback #6 (logProbThreshold)", 1},
        {"no fall-back allowed", {speech(wordA, -1.5f)}, 2.4f, -1.0f, 0, {0.0f}, 0, "Fallback #1 (logProbThreshold)", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Captured per case, so log counts do not carry over between cases.
        LogCapture log;
        Rig rig(c.script);
        DecodingOptions options;
        options.compressionRatioThreshold = c.compressionRatioThreshold;
        options.logProbThreshold = c.logProbThreshold;
        options.temperatureFallbackCount = c.temperatureFallbackCount;
        // 3 s of audio is a single window, so every call belongs to one window's attempts.
        const auto result = rig.run(48000, options);
        ASSERT_TRUE(result);
        EXPECT_EQ(rig.temperatures(), c.temperatures);
        EXPECT_EQ(result->timings().totalDecodingFallbacks, c.totalFallbacks);
        EXPECT_EQ(log.count(c.fallbackLine), c.fallbackLines);
        // The decoder state is back at the prefilled position before every attempt.
        for (const auto& call : rig.decoder->calls) EXPECT_EQ(call.cacheLengthAtStart, 0);
        // The attempt that needs no fall-back is the window's; when every attempt retried,
        // the first of the equally confident ones stands.
        const int expectedWord = c.script.size() > 1 && c.temperatures.size() > 1 ? wordB : wordA;
        // tokens[2] is the text token after startOfTranscript and ts(0). wordB is expected only
        // when a second scripted attempt exists and a retry reached it.
        ASSERT_EQ(result->segments().size(), 1u);
        EXPECT_EQ(result->segments()[0].tokens[2], expectedWord);
        // True only when the last attempt's own line was logged. For "every attempt retries" that
        // is "Fallback #6" with six temperatures, so the first temperature, 0.0, stands. For "no
        // fall-back allowed" front and back are both 0.0.
        const bool allRetried = c.fallbackLines > 0 && c.fallbackLine == "Fallback #" + std::to_string(c.temperatures.size()) +
                                                                               " (logProbThreshold)";
        EXPECT_FLOAT_EQ(result->segments()[0].temperature, allRetried ? c.temperatures.front() : c.temperatures.back());
    }
}

// Every case fails the default log-probability threshold on each attempt, and six calls are
// expected even when the script has fewer entries. In "best with text" the highest score with text
// is wordB at -1.1 on the second attempt, so the text is "b" at 0.19995117. The empty window at
// -1.2 is never chosen.
TEST(TranscribeTask, WhenEveryAttemptRetriesTheMostConfidentTextStands) {
    // No text token between ts(0) and the end token. Cases replace its -0.3 score.
    const Attempt empty{{startOfTranscript, ts(0), endToken}, -0.3f};
    struct Case {
        const char* name;
        std::vector<Attempt> script;
        float keptTemperature;
        std::string text;
    };
    const std::vector<Case> cases{
        {"best with text",
         {speech(wordA, -1.6f), speech(wordB, -1.1f), speech(wordC, -1.4f), speech(hi, -1.3f), speech(hello, -2.0f),
          Attempt{empty.tokens, -1.2f}},
         0.19995117f, "b"},
        // Text always beats an empty window, however confident the empty one looks.
        {"text over silence", {Attempt{empty.tokens, -1.05f}, speech(wordA, -3.0f, 3.0f)}, 0.19995117f, "a"},
        {"none with text: the last", {Attempt{empty.tokens, -1.5f}}, 1.0f, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig(c.script);
        auto result = rig.run(48000);
        ASSERT_TRUE(result);
        // Six calls per case, however many attempts the script lists.
        EXPECT_EQ(rig.decoder->calls.size(), 6u);
        EXPECT_EQ(result->text(), c.text);
        ASSERT_FALSE(result->segments().empty());
        // In "none with text" no attempt has text, so the last attempt, at 1.0, is kept.
        EXPECT_FLOAT_EQ(result->segments()[0].temperature, c.keptTemperature);
    }
}

// A multilingual decoder whose detection answers German and records each call.
class MultilingualDecoder : public FakeTextDecoder {
public:
    // Temperature of each sampler passed to detection, or -1 when the sampler is not a
    // GreedyTokenSampler.
    std::vector<float> detectionTemperatures;
    bool isModelMultilingual() const override { return true; }
    // Ignores the audio and always reports German, so any "de" in the result or on a call must
    // come from detection.
    murova::StageResult<murova::DecodingResult> detectLanguage(const murova::AudioEncoderOutputType&,
                                                               murova::DecodingInputsType&, murova::TokenSampling& sampler,
                                                               const murova::DecodingOptions&, murova::Float16,
                                                               const platform::core::CancellationToken&) override {
        const auto* greedy = dynamic_cast<const murova::GreedyTokenSampler*>(&sampler);
        detectionTemperatures.push_back(greedy ? greedy->temperature.toFloat() : -1.0f);
        murova::DecodingResult result;
        result.language = "de";
        return result;
    }
};

// 720000 samples is 45 s, so two windows. Window 1 fails twice before its third attempt passes,
// and window 2 fails once. That makes five calls in all, and calls[2] is window 1's second retry.
TEST(TranscribeTask, TheLanguageIsDetectedOncePerWindowAndKeptOverItsAttempts) {
    auto decoder = std::make_shared<MultilingualDecoder>();
    auto tokenizer = std::make_shared<FakeTokenizer>();
    decoder->setTokenizer(tokenizer);
    // Window 1 retries twice, window 2 once.
    decoder->script = {speech(wordA, -1.5f), speech(wordA, -1.5f), speech(wordA), speech(wordB, -1.5f), speech(wordB)};
    // No progress object is given here, unlike the Rig.
    TranscribeTask task(TranscriptionTimings{}, nullptr, nullptr, std::make_shared<FakeAudioEncoder>(),
                        std::make_shared<FakeFeatureExtractor>(), std::make_shared<SegmentSeeker>(), decoder, tokenizer);
    DecodingOptions options;
    options.detectLanguage = true;
    const std::vector<float> audio(720000, 0.01f);
    auto result = task.run(audio, options);
    ASSERT_TRUE(result.hasValue());
    EXPECT_EQ(result.value()->text(), "a b");
    EXPECT_EQ(result.value()->language(), "de");
    // One greedy detection per window, not one per attempt at the attempt's temperature.
    EXPECT_EQ(decoder->detectionTemperatures, (std::vector<float>{0.0f, 0.0f}));
    ASSERT_EQ(decoder->calls.size(), 5u);
    for (const auto& call : decoder->calls) EXPECT_EQ(call.language, "de");
    EXPECT_EQ(decoder->calls[2].temperature, 0.39990234f);
}

// The second segment's seek of 480000 is 30 s at 16000 a second, and its id continues from the
// first window. The 15 s remainder is still padded to a full 480000.
TEST(TranscribeTask, SeeksOverSeveralWindows) {
    // 45 s: a whole first window, then the remaining 15 s.
    Rig whole({speech(wordA), speech(wordB)});
    auto result = whole.run(720000);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->text(), "a b");
    EXPECT_EQ(starts(*result), (std::vector<float>{0.0f, 30.0f}));
    EXPECT_EQ(result->segments()[1].seek, 480000);
    EXPECT_EQ(result->segments()[1].id, 1);
    EXPECT_EQ(whole.mel->paddedLengths, (std::vector<std::int64_t>{480000, 480000}));
    EXPECT_EQ(whole.progress->completedUnitCount(), 720000);
    EXPECT_EQ(result->timings().totalDecodingWindows, 2);
    EXPECT_EQ(result->language(), "en");

    // 10 s: the first window ends with an unfinished segment at 2 s, so the next one starts there.
    Rig partial({Attempt{{startOfTranscript, ts(0), wordA, ts(2), ts(2), wordB, endToken}},
                 Attempt{{startOfTranscript, ts(0), wordC, ts(6), endToken}}});
    // 160000 is 10 s. The first answer ends on ts(2), ts(2), wordB with no closing timestamp, so
    // wordB is dropped and the seek moves to 2 s, 32000 samples. The second window's ts(6) then
    // ends at 2 + 6 = 8 s.
    result = partial.run(160000);
    ASSERT_TRUE(result);
    EXPECT_EQ(starts(*result), (std::vector<float>{0.0f, 2.0f}));
    EXPECT_FLOAT_EQ(result->segments()[1].end, 8.0f);
    EXPECT_EQ(result->segments()[1].seek, 32000);
    EXPECT_EQ(result->text(), "a c");
}

// 960000 samples is 60 s. Two mel calls mean each window advanced a full 30 s, even though the
// answer's only timestamps are ts(0).
TEST(TranscribeTask, EveryWindowMovesTheSeekForward) {
    // The seek point of this answer is the window's own start: without forced progress the
    // same window would run for ever.
    Rig rig({Attempt{{startOfTranscript, ts(0), ts(0), wordA, endToken}}});
    const auto result = rig.run(960000);
    ASSERT_TRUE(result);
    EXPECT_EQ(rig.mel->calls, 2);
    EXPECT_EQ(rig.progress->completedUnitCount(), 960000);
}

// "clips" pairs {2, 5} and leaves 10 s open to the end, giving 3 s plus 10 s, 48000 + 160000
// units. A maxWindowSeek of 160000 cuts 30 s into windows at 0, 10 and 20 s. With the default
// windowClipTime of 1.0, 1 s yields no window but 1.5 s yields one. A windowClipTime of -1 lets
// the 1 s clip {0, 1} decode, covering 16000 units.
TEST(TranscribeTask, WindowBoundsFromClipsLengthsAndMaxWindowSeek) {
    struct Case {
        const char* name;
        std::size_t samples;
        std::vector<float> clipTimestamps;
        std::optional<int> maxWindowSeek;
        std::vector<float> segmentStarts;
        std::int64_t totalUnits;
        float windowClipTime = 1.0f;
    };
    const std::vector<Case> cases = {
        {"clips", 320000, {2.0f, 5.0f, 10.0f}, std::nullopt, {2.0f, 10.0f}, 48000 + 160000},
        {"max window seek", 480000, {}, 160000, {0.0f, 10.0f, 20.0f}, 480000},
        {"one second is no window", 16000, {}, std::nullopt, {}, 16000},
        {"a second and a half is one window", 24000, {}, std::nullopt, {0.0f}, 24000},
        {"a window never runs past its clip", 48000, {0.0f, 1.0f}, std::nullopt, {0.0f}, 16000, -1.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig({speech()});
        DecodingOptions options;
        options.clipTimestamps = c.clipTimestamps;
        options.maxWindowSeek = c.maxWindowSeek;
        options.windowClipTime = c.windowClipTime;
        const auto result = rig.run(c.samples, options);
        ASSERT_TRUE(result);
        EXPECT_EQ(starts(*result), c.segmentStarts);
        EXPECT_EQ(rig.progress->totalUnitCount(), c.totalUnits);
        EXPECT_EQ(rig.progress->completedUnitCount(), c.totalUnits);
        // Each mel input is padded to a full window, whatever the clip or remainder length.
        for (auto length : rig.mel->paddedLengths) EXPECT_EQ(length, 480000);
        // A run with no window still reports empty text and the language "en".
        if (c.segmentStarts.empty()) {
            EXPECT_EQ(result->text(), "");
            EXPECT_EQ(result->language(), "en");
        }
    }
}

// " Hello," shows punctuation joining the word before it, so the eight tokens give two words. The
// fifth Attempt field holds one value per token. The second word, whose first token has the value
// 20, is expected at 0.4 s, and adding a three-token previous-text prompt must not move any
// timing.
TEST(TranscribeTask, WordTimingsLineUpWithAndWithoutAPreviousTextPrompt) {
    const Attempt attempt{{startOfTranscript, ts(0), hello, comma, world, period, ts(1), endToken},
                          -0.2f, 1.5f, 0.0f, {0, 0, 5, 20, 25, 45, 50, 50}};
    std::vector<std::vector<WordTiming>> runs;
    for (bool withPrompt : {false, true}) {
        SCOPED_TRACE(withPrompt);
        Rig rig({attempt});
        DecodingOptions options;
        options.wordTimestamps = true;
        if (withPrompt) options.promptTokens = std::vector<int>{wordA, wordB, wordC};
        const auto result = rig.run(48000, options);
        ASSERT_TRUE(result);
        if (withPrompt) {
            // With a prompt the initial prompt starts with startOfPrevious.
            ASSERT_EQ(rig.decoder->calls[0].initialPrompt.front(), startOfPrevious);
        }
        runs.push_back(result->allWords());
        EXPECT_EQ(result->timings().totalTimestampAlignmentRuns, 1);
    }
    ASSERT_EQ(runs[0].size(), 2u);
    EXPECT_EQ(runs[0][0].word, " Hello,");
    EXPECT_NEAR(runs[0][1].start, 0.4f, 1e-4);
    EXPECT_EQ(runs[1], runs[0]);
}

// progressReports = 2 gives two progress callbacks per window, tagged with that window's id.
// Segment discovery fires once per window with that window's one segment. Returning nullopt from
// the callback lets the run go on.
TEST(TranscribeTask, ReportsSegmentsAndProgressPerWindow) {
    Rig rig({speech(wordA), speech(wordB)});
    rig.decoder->progressReports = 2;
    std::vector<int> windowIds;
    std::vector<std::size_t> discovered;
    rig.task->setSegmentDiscoveryCallback([&](const std::vector<TranscriptionSegment>& segments) {
        discovered.push_back(segments.size());
    });
    const auto result = rig.run(720000, std::nullopt, [&](const TranscriptionProgress& progress) -> std::optional<bool> {
        windowIds.push_back(progress.windowId);
        return std::nullopt;
    });
    ASSERT_TRUE(result);
    EXPECT_EQ(windowIds, (std::vector<int>{0, 0, 1, 1}));
    EXPECT_EQ(discovered, (std::vector<std::size_t>{1, 1}));
}

TEST(TranscribeTask, StageFailuresEndTheRun) {
    {
        Rig rig({speech()});
        // With no mel output the run fails with the stage's error message.
        rig.mel->giveNothing = true;
        const std::vector<float> audio(48000, 0.0f);
        const auto result = rig.task->run(audio);
        ASSERT_FALSE(result);
        EXPECT_EQ(std::get<WhisperError>(result.error()).message(), "Mel output is nil");
    }
    {
        Rig rig({speech()});
        // Cancelled before run starts, so the task reports cancellation and the decoder is never
        // called.
        const platform::core::CancellationToken cancellation;
        cancellation.cancel();
        const std::vector<float> audio(48000, 0.0f);
        const auto result = rig.task->run(audio, std::nullopt, {}, cancellation);
        ASSERT_FALSE(result);
        EXPECT_TRUE(isCancellation(result.error()));
        EXPECT_TRUE(rig.decoder->calls.empty());
    }
}
