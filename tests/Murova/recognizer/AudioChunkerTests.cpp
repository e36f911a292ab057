// The energy detector, cutting long audio at pauses, and moving chunk results back in place.
#include "Murova/AudioChunker.h"
#include "Murova/AudioProcessor.h"
#include "Murova/EnergyVAD.h"
#include "RecognizerTestSupport.h"

#include <gtest/gtest.h>

using namespace murova;
using namespace recognizer_test;

namespace {

constexpr std::int64_t kWindow = 480000;

// Speech everywhere (a level well above the detector's threshold) but in the given pauses.
std::vector<float> speechWithPauses(double seconds, std::vector<std::pair<std::int64_t, std::int64_t>> pauses = {}) {
    std::vector<float> samples(static_cast<std::size_t>(seconds * 16000));
    for (std::size_t i = 0; i < samples.size(); ++i) samples[i] = (i % 2 == 0) ? 0.3f : -0.3f;
    for (auto [from, to] : pauses) std::fill(samples.begin() + from, samples.begin() + to, 0.0f);
    return samples;
}

using Table = std::vector<std::pair<std::int64_t, std::int64_t>>;

Table tableOf(const std::vector<AudioChunk>& chunks) {
    Table table;
    for (const auto& c : chunks) table.emplace_back(c.seekOffsetIndex, c.seekOffsetIndex + static_cast<std::int64_t>(c.audioSamples.size()));
    return table;
}

DecodingOptions clips(std::vector<float> times) {
    DecodingOptions options;
    options.clipTimestamps = std::move(times);
    return options;
}

TEST(EnergyVAD, DecisionsPerFrame) {
    EnergyVAD vad;
    EXPECT_EQ(vad.sampleRate(), 16000);
    EXPECT_EQ(vad.frameLengthSamples(), 1600);
    EXPECT_EQ(vad.energyThreshold(), 0.02f);

    std::vector<float> samples(4000, 0.5f);
    std::fill(samples.begin() + 1600, samples.begin() + 3200, 0.02f);  // exactly the threshold: unvoiced
    EXPECT_EQ(vad.voiceActivity(samples), (std::vector<bool>{true, false, true}));
    EXPECT_TRUE(vad.voiceActivity({}).empty());

    // With overlap a frame's window reaches into the next frame.
    EnergyVAD overlapping(16000, 1600, 1600, 0.02f);
    std::vector<float> late(3200, 0.0f);
    std::fill(late.begin() + 1600, late.end(), 0.5f);
    EXPECT_EQ(overlapping.voiceActivity(late), (std::vector<bool>{true, true}));

    auto seconds = EnergyVAD::withSeconds(16000, 0.1f, 0.05f, 0.1f);
    ASSERT_TRUE(seconds);
    EXPECT_EQ((*seconds)->frameLengthSamples(), 1600);
    EXPECT_EQ((*seconds)->frameOverlapSamples(), 800);
    for (float bad : {0.0f, std::numeric_limits<float>::infinity(), std::nanf("")}) {
        EXPECT_FALSE(EnergyVAD::withSeconds(16000, bad, 0.0f, 0.1f)) << bad;
    }
}

TEST(VADAudioChunker, CutsAtTheMiddleOfTheLongestPause) {
    // Pause from 21.9 s to 22.2 s: its middle frame, counted from the window's middle at
    // 15 s, starts at 22.0 s.
    const auto oneLongPause = speechWithPauses(40, {{350400, 355200}});
    // Two pauses of three frames in the second half: the earlier one wins.
    const auto twoPauses = speechWithPauses(40, {{240000 + 16000, 240000 + 20800}, {400000, 404800}});
    struct Case {
        const char* name;
        std::vector<float> audio;
        std::optional<DecodingOptions> options;
        Table expected;
    };
    const Case cases[] = {
        {"exactly one window, clip times ignored", speechWithPauses(30), clips({10}), {{0, kWindow}}},
        {"35 s of speech", speechWithPauses(35), std::nullopt, {{0, 480000}, {480000, 560000}}},
        // Cutting at one window would leave half a second that no window decodes: the cut
        // moves back so that the last chunk holds more than the one-second padding.
        {"30.5 s of speech", speechWithPauses(30.5), std::nullopt, {{0, 471999}, {471999, 488000}}},
        // The same when the longest pause lies in the last second.
        {"pause in the last second", speechWithPauses(30.8, {{478400, 481600}}), std::nullopt,
         {{0, 476799}, {476799, 492800}}},
        {"one pause", oneLongPause, std::nullopt, {{0, 352000}, {352000, 640000}}},
        {"two equal pauses", twoPauses, std::nullopt, {{0, 240000 + 17600}, {257600, 640000}}},
        {"clip from 10 s", speechWithPauses(40), clips({10}), {{160000, 640000}}},
        {"clip starting after the end", speechWithPauses(40), clips({50}), {}},
        {"clip ending after the end", speechWithPauses(40), clips({0, 50}), {{0, 480000}, {480000, 640000}}},
    };
    VADAudioChunker chunker(16000, nullptr);
    for (const auto& c : cases) {
        auto chunks = chunker.chunkAll(c.audio, kWindow, c.options);
        ASSERT_TRUE(chunks) << c.name;
        EXPECT_EQ(tableOf(*chunks), c.expected) << c.name;
        for (const auto& chunk : *chunks) {
            EXPECT_EQ(chunk.audioSamples.front(), c.audio[static_cast<std::size_t>(chunk.seekOffsetIndex)]) << c.name;
            // Every chunk fits one window, so its first window holds every sample of it.
            EXPECT_LE(static_cast<std::int64_t>(chunk.audioSamples.size()), kWindow) << c.name;
        }
    }

    auto outside = chunker.chunkAll(speechWithPauses(40), kWindow, clips({50, 60}));
    ASSERT_FALSE(outside);
    EXPECT_EQ(outside.error(), WhisperError::audioProcessingFailed("startIndex is outside the buffer size"));
}

TEST(VADAudioChunker, NonFiniteSamplesCountAsSilenceAndThePlannerEnds) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    auto audio = AudioProcessor::loadAudioAsFloatArray(speech("silero_test.wav"));
    ASSERT_TRUE(audio);
    auto clean = *audio;
    auto damaged = *audio;
    for (std::size_t i = 0; i < damaged.size(); i += 7919) {
        damaged[i] = (i % 2) ? nan : -inf;
        clean[i] = 0.0f;
    }
    EnergyVAD vad;
    EXPECT_EQ(vad.voiceActivity(damaged), vad.voiceActivity(clean));
    VADAudioChunker chunker;
    auto expected = chunker.chunkAll(clean, kWindow, DecodingOptions());
    auto chunks = chunker.chunkAll(damaged, kWindow, DecodingOptions());
    ASSERT_TRUE(expected);
    ASSERT_TRUE(chunks);
    EXPECT_EQ(tableOf(*chunks), tableOf(*expected));

    // All of it unreadable: the planner still ends, with chunks of at most one window.
    const std::vector<float> unreadable(640000, nan);
    auto none = chunker.chunkAll(unreadable, kWindow, DecodingOptions());
    ASSERT_TRUE(none);
    for (const auto& chunk : *none) EXPECT_LE(static_cast<std::int64_t>(chunk.audioSamples.size()), kWindow);
}

TEST(VADAudioChunker, RecordingWithPauses) {
    auto audio = AudioProcessor::loadAudioAsFloatArray(speech("silero_test.wav"));
    ASSERT_TRUE(audio);
    LogCapture log;
    VADAudioChunker chunker;
    auto chunks = chunker.chunkAll(*audio, kWindow, DecodingOptions());
    ASSERT_TRUE(chunks);
    // 60 s: cut at 19.9 s and 47.6 s, both inside pauses; the last chunk runs to the end.
    const Table expected = {{0, 318400}, {318400, 761600}, {761600, 960000}};
    EXPECT_EQ(tableOf(*chunks), expected);
    for (std::size_t i = 1; i < chunks->size(); ++i) {
        const auto cut = static_cast<std::size_t>((*chunks)[i].seekOffsetIndex);
        EXPECT_LT(AudioProcessor::calculateAverageEnergy(std::span<const float>(*audio).subspan(cut, 1600)), 0.02f) << cut;
    }
    EXPECT_TRUE(log.contains("Found chunk from 0.00 to "));
}

TEST(AudioChunking, ResultsMoveIntoTheWholeRecording) {
    TranscriptionSegment segment;
    segment.start = 1.0f;
    segment.end = 2.0f;
    segment.words = std::vector<WordTiming>{WordTiming{}};
    (*segment.words)[0].start = 1.5f;
    (*segment.words)[0].end = 1.75f;
    auto result = std::make_shared<TranscriptionResult>();
    result->setSegments({segment});

    std::vector<TranscriptionOutcome> outcomes;
    outcomes.emplace_back(std::vector<std::shared_ptr<TranscriptionResult>>{result});
    outcomes.emplace_back(platform::core::unexpected(ModelStageError(WhisperError::decodingFailed("no luck"))));
    outcomes.emplace_back(std::vector<std::shared_ptr<TranscriptionResult>>{std::make_shared<TranscriptionResult>()});
    const std::vector<AudioChunk> chunks = {{320000, {}}, {800000, {}}};

    LogCapture log;
    auto moved = AudioChunking::updateSeekOffsetsForResults(outcomes, chunks);
    ASSERT_EQ(moved.size(), 1u);  // the outcome without a chunk is left out
    EXPECT_EQ(moved[0], result);
    EXPECT_EQ(result->seekTime(), 20.0f);
    const auto segments = result->segments();
    EXPECT_EQ(segments[0].seek, 320000);
    EXPECT_EQ(segments[0].start, 21.0f);
    EXPECT_EQ(segments[0].end, 22.0f);
    EXPECT_EQ((*segments[0].words)[0].start, 21.5f);
    EXPECT_EQ(log.count("Error transcribing chunk 1: "), 1);

    // Through seconds in single precision, an index of 251 comes back as 250.
    auto odd = std::make_shared<TranscriptionResult>();
    odd->setSegments({TranscriptionSegment{}});
    std::vector<TranscriptionOutcome> one;
    one.emplace_back(std::vector<std::shared_ptr<TranscriptionResult>>{odd});
    AudioChunking::updateSeekOffsetsForResults(one, {{251, {}}});
    EXPECT_EQ(odd->segments()[0].seek, 250);
}

}  // namespace
