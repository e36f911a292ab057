/*
 * Tests the pause-based cut planner on synthetic probability tracks and on real speech, and the
 * chunk planner's chunk length and text stitching. The synthetic tracks describe 16 kHz audio with
 * 1600 samples per probability (0.1 s), so a cut of 129600 samples is 8.1 s. No expected cut falls
 * before 96000 samples (6 s) or after 320000 (20 s).
 */
#include "kit/ChunkPlanner.h"
#include "kit/PauseCutPlanner.h"
#include "platform/vad/SileroVAD.h"
#include "platform/vad/TestWav.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

using kit::ChunkPlanner;
using kit::PauseCutPlanner;

// Probabilities of `frames` frames of 0.1 s: speech everywhere except the given pauses
// (start and end in seconds).
std::vector<float> tenthSecondFrames(int frames, std::vector<std::pair<double, double>> pauses) {
    std::vector<float> p(frames, 0.9f);
    // Frame indices are rounded, not truncated, because a time such as 7.8 times 10 may not come
    // out as an exact whole number; pause frames get 0.5, exactly the pause threshold.
    for (auto [from, to] : pauses)
        for (int i = static_cast<int>(std::lround(from * 10)); i < static_cast<int>(std::lround(to * 10)); ++i) p[i] = 0.5f;
    return p;
}

TEST(PauseCutPlanner, CutsAtTheLatestQualifyingPause) {
    struct Case {
        const char* name;
        std::int64_t samples;
        std::vector<float> probabilities;
        std::optional<std::int64_t> cut;
    };
    // A qualifying pause is cut in its middle (5.8–6.4 s gives 6.1 s = 97600). A middle before 6 s
    // is raised to 6 s (5.0–6.2 s gives 96000), and one past 20 s is lowered to 320000. The latest
    // of several pauses wins (15.8–16.2 s gives 256000). A 0.2 s pause is too short while 0.4 s is
    // enough.
    const Case cases[] = {
        {"5.9 s is never cut", 94400, std::vector<float>(59, 0.0f), std::nullopt},
        {"no probabilities, no cut even at the cap", 400000, {}, std::nullopt},
        {"pause 7.8-8.4 s: its middle", 192000, tenthSecondFrames(120, {{7.8, 8.4}}), 129600},
        {"pause ending before 6 s", 192000, tenthSecondFrames(120, {{2.0, 3.0}}), std::nullopt},
        {"20 s of speech: forced cut at the cap", 320000, tenthSecondFrames(200, {}), 320000},
        {"pause of 0.2 s is too short", 192000, tenthSecondFrames(120, {{8.0, 8.2}}), std::nullopt},
        {"pause 5.0-5.5 s ends before 6 s", 192000, tenthSecondFrames(120, {{5.0, 5.5}}), std::nullopt},
        {"pause 5.8-6.4 s qualifies", 192000, tenthSecondFrames(120, {{5.8, 6.4}}), 97600},
        {"pause 5.0-6.2 s: middle raised to 6 s", 192000, tenthSecondFrames(120, {{5.0, 6.2}}), 96000},
        {"pauses near 7, 11 and 16 s: the last", 288000, tenthSecondFrames(180, {{6.8, 7.2}, {10.8, 11.2}, {15.8, 16.2}}),
         256000},
        {"25 s, pause 19.9-20.9 s: lowered to the cap", 400000, tenthSecondFrames(250, {{19.9, 20.9}}), 320000},
        {"pause starting after the cap is ignored", 400000, tenthSecondFrames(250, {{21.0, 22.0}}), 320000},
        {"a pause reaching the last frame", 160000, tenthSecondFrames(100, {{9.0, 10.0}}), 152000},
        {"exactly the threshold is pause, just above is speech", 192000,
         [] {
             auto p = tenthSecondFrames(120, {});
             for (int i = 70; i < 76; ++i) p[i] = 0.5000001f;
             return p;
         }(),
         std::nullopt},
    };
    const PauseCutPlanner planner;
    for (const auto& c : cases) EXPECT_EQ(planner.cutOffset(c.samples, c.probabilities), c.cut) << c.name;
}

// A damaged stretch of audio gives NaN probabilities: the planner still returns, and a NaN
// frame is speech (it never carries a cut).
TEST(PauseCutPlanner, NaNFramesAreSpeechAndThePlannerReturns) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    auto split = tenthSecondFrames(120, {{7.8, 8.4}});
    split[80] = nan;  // 8.0-8.1 s: leaves 7.8-8.0 s (too short) and 8.1-8.4 s
    auto lateNaN = tenthSecondFrames(120, {{6.8, 7.4}});
    lateNaN.back() = nan;
    const PauseCutPlanner planner;
    EXPECT_EQ(planner.cutOffset(320000, std::vector<float>(200, nan)), 320000) << "all NaN: the cap";
    EXPECT_EQ(planner.cutOffset(192000, std::vector<float>(120, nan)), std::nullopt) << "all NaN below the cap";
    // The remaining 8.1–8.4 s pause has its middle at 8.25 s, 132000 samples, so a 0.3 s pause is
    // long enough.
    EXPECT_EQ(planner.cutOffset(192000, split), 132000) << "the part of the pause after the NaN frame";
    // The pause 6.8–7.4 s still gives its middle, 7.1 s = 113600; the NaN in the last frame
    // changes nothing.
    EXPECT_EQ(planner.cutOffset(192000, lateNaN), 113600) << "a NaN last frame";
    EXPECT_EQ(planner.cutOffset(192000, {0.2f, nan, std::numeric_limits<float>::infinity()}), std::nullopt);
}

TEST(ChunkPlanner, ChunkingSwitchAndStitch) {
    struct Case {
        double seconds;
        std::int64_t samples;
    };
    const double inf = std::numeric_limits<double>::infinity();
    // Chunk length is seconds times the sample rate (1.5 s gives 24000). Under one sample (0.00001
    // s gives 0.16) and any negative, NaN, infinite or huge length give 0.
    for (auto c : {Case{0, 0}, Case{-3, 0}, Case{1.5, 24000}, Case{20, 320000}, Case{0.00001, 0},
                   Case{std::nan(""), 0}, Case{inf, 0}, Case{1e300, 0}})
        EXPECT_EQ((ChunkPlanner{c.seconds, 16000}.samplesPerChunk()), c.samples) << c.seconds;

    // Stitching trims each part, drops parts that are empty or only whitespace, and joins the rest
    // with one space; the non-breaking space below counts as whitespace too.
    EXPECT_EQ(ChunkPlanner::stitch({" Hello there.\n", "", "  \n\t", "How are you?", " Fine "}),
              "Hello there. How are you? Fine");
    EXPECT_EQ(ChunkPlanner::stitch({}), "");
    EXPECT_EQ(ChunkPlanner::stitch({"\u00a0 ", "\n"}), "");
}

// On real speech with pauses, every cut lands where the detector hears a pause (or at the
// cap) and yields chunks of 6 to 20 s.
TEST(PauseCutPlanner, CutsRealSpeechAtPauses) {
    auto vad = platform::vad::SileroVAD::create(ZEDUV_SHARED_DATA "/silero-vad/silero_vad_v5.1.2.onnx");
    ASSERT_TRUE(vad.hasValue()) << vad.error().message;
    const auto audio = testwav::read(ZEDUV_SHARED_DATA "/speech/silero_test.wav");
    const PauseCutPlanner planner;
    std::size_t sent = 0;
    int cuts = 0, onPauses = 0;
    // Windows of at most 20 s start at the first unsent sample. The loop ends once under 6 s
    // remain or the planner gives no cut, and each cut moves the start forward by its own length.
    while (audio.size() - sent >= 96000) {
        const std::size_t end = std::min(audio.size(), sent + 320000);
        std::vector<float> window(audio.begin() + static_cast<std::ptrdiff_t>(sent),
                                  audio.begin() + static_cast<std::ptrdiff_t>(end));
        const auto probabilities = (*vad)->process(window).value();
        auto cut = planner.cutOffset(static_cast<std::int64_t>(window.size()), probabilities);
        if (!cut) break;
        ASSERT_GE(*cut, 96000);
        ASSERT_LE(*cut, 320000);
        // The cut is mapped to a probability index, clamped to the last one; only cuts below the
        // cap must land on a pause.
        const auto frame = static_cast<std::size_t>(*cut) / 4096;
        if (*cut < 320000) {
            EXPECT_LE(probabilities[std::min(frame, probabilities.size() - 1)], 0.5f) << "cut inside speech at " << sent + *cut;
            ++onPauses;
        }
        sent += static_cast<std::size_t>(*cut);
        ++cuts;
    }
    EXPECT_GE(cuts, 3) << "a minute of speech gives several chunks";
    EXPECT_GE(onPauses, 1);
}

}  // namespace
