/*
 * Runs a ChunkedTranscriber over test engines, feeding a recording one second at a time the way
 * the coordinator does and then calling finish. Each recording sample holds its own index, so an
 * engine recovers a chunk's start from its first sample and its length from its size, and answers
 * "[start,end)". Pause probabilities are built per 0.1 s frame from absolute times. The tests
 * check where cuts fall, the joined text and log lines, failed chunks, the silence gate,
 * out-of-step offers and a restart during finish, then do one run on real speech with the Silero
 * detector.
 */
#include "Zeduv/Engines/ChunkedTranscriber.h"
#include "Zeduv/Engines/SpeechGate.h"
#include "Zeduv/Engines/VADBox.h"
#include "platform/core/Dispatch.h"
#include "platform/core/Logging.h"
#include "platform/vad/TestWav.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <limits>
#include <future>
#include <mutex>

namespace {

using namespace std::chrono_literals;
using kit::AudioSamples;
using zeduv::ChunkedTranscriber;
namespace Dispatch = platform::core::Dispatch;

// A recording whose every sample holds its own index, so fakes can tell where a chunk lies.
AudioSamples indexedRecording(double seconds) {
    // At 16 kHz, 30 s is 480000 samples holding 0 to 479999; floats hold such indices exactly up
    // to 2^24, well above the largest one used here.
    AudioSamples s(static_cast<std::size_t>(seconds * 16000));
    for (std::size_t i = 0; i < s.size(); ++i) s[i] = static_cast<float>(i);
    return s;
}

struct Chunk {
    std::int64_t start, length;
    bool operator==(const Chunk&) const = default;
};

// Transcribes a chunk as "[start,end)"; can fail or hold chosen chunks until released.
class ChunkEngine : public kit::TranscriptionEngine {
public:
    // By default a chunk starting at 0 with 132000 samples answers "[0,132000)".
    std::function<std::optional<std::string>(Chunk)> answer = [](Chunk c) {
        return "[" + std::to_string(c.start) + "," + std::to_string(c.start + c.length) + ")";
    };
    // Runs on the thread calling transcribe, before the answer, so a test can block chosen chunks
    // there.
    std::function<void(Chunk)> beforeAnswer;

    kit::TranscriptionResult transcribe(const AudioSamples& samples, const std::string&, const kit::Vocabulary&,
                                        const platform::core::CancellationToken&) override {
        // An empty chunk counts as starting at 0.
        const Chunk c{samples.empty() ? 0 : static_cast<std::int64_t>(samples[0]),
                      static_cast<std::int64_t>(samples.size())};
        {
            std::lock_guard lock(mutex_);
            chunks_.push_back(c);
        }
        if (beforeAnswer) beforeAnswer(c);
        if (auto text = answer(c)) return *text;
        // A missing answer becomes an error that logs as "fake 5: upload failed".
        return platform::core::unexpected(kit::TranscriptionError{"fake", 5, "upload failed"});
    }
    // Calls can arrive from other threads and in any order, so the list is copied under the lock
    // and sorted by start.
    std::vector<Chunk> chunks() {
        std::lock_guard lock(mutex_);
        auto sorted = chunks_;
        std::sort(sorted.begin(), sorted.end(), [](Chunk a, Chunk b) { return a.start < b.start; });
        return sorted;
    }

private:
    std::mutex mutex_;
    std::vector<Chunk> chunks_;
};

// Probabilities in 0.1 s frames of an indexed recording: pause inside the given stretches
// (absolute seconds), speech elsewhere.
zeduv::PauseProbabilities pausesAt(std::vector<std::pair<double, double>> pauses) {
    // A window's start is its first sample's index over 16000, and frames are 1600 samples; a
    // window from sample 128000 has frame 2's middle at 8.25 s, a pause for {8.0, 8.5}, so it gets
    // 0.1 and the others 0.9; a partial last frame is dropped.
    return [pauses](const AudioSamples& window) {
        std::vector<float> p;
        const double start = window.empty() ? 0 : window[0] / 16000.0;
        const auto frames = static_cast<std::size_t>(window.size() / 1600);
        for (std::size_t k = 0; k < frames; ++k) {
            const double middle = start + 0.1 * static_cast<double>(k) + 0.05;
            bool pause = false;
            for (auto [a, b] : pauses) pause = pause || (middle >= a && middle < b);
            p.push_back(pause ? 0.1f : 0.9f);
        }
        return p;
    };
}

// A locale whose decimal separator is a comma, as many desktops have, made in a private folder
// with localedef and set for LC_NUMERIC while the object lives. Without localedef the
// numbers stay as in the C locale and the object says so.
class CommaDecimalLocale {
public:
    CommaDecimalLocale() {
        std::ofstream(dir_ / "comma.src") << "LC_CTYPE\ncopy \"POSIX\"\nEND LC_CTYPE\n"
                                            "LC_NUMERIC\ndecimal_point \"<U002C>\"\nthousands_sep \"<U002E>\"\n"
                                            "grouping 3;3\nEND LC_NUMERIC\n";
        // The locale is compiled into the private folder, and LOCPATH points there only for the
        // setlocale call.
        const std::string command = "localedef -c -i '" + (dir_ / "comma.src").string() + "' -f ANSI_X3.4-1968 '" +
                                    (dir_ / "xx_XX").string() + "' >/dev/null 2>&1";
        (void)std::system(command.c_str());
        ::setenv("LOCPATH", dir_.c_str(), 1);
        // active only if setlocale found the compiled locale; otherwise LC_NUMERIC is left as it
        // was.
        active_ = std::setlocale(LC_NUMERIC, "xx_XX") != nullptr;
        ::unsetenv("LOCPATH");
    }
    // Always resets LC_NUMERIC to "C", whatever it was before.
    ~CommaDecimalLocale() { std::setlocale(LC_NUMERIC, "C"); }
    bool active() const { return active_; }

private:
    testsupport::TempDir tempDir_;
    // Initialised from tempDir_, which works because tempDir_ is declared first and so is built
    // first.
    std::filesystem::path dir_ = tempDir_.path();
    bool active_ = false;
};

class ChunkedTranscriberTest : public ::testing::Test {
protected:
    // The main queue is bound to the test thread, which the runUntil and runFor calls then drive.
    void SetUp() override { Dispatch::main().adoptCurrentThread(); }

    std::shared_ptr<ChunkedTranscriber> make(zeduv::PauseProbabilities probabilities, double chunkSeconds = 15,
                                             kit::TranscriptionRouter::SpeechGate gate = nullptr) {
        // Without a gate, every chunk counts as speech and is sent.
        if (!gate) gate = [](const AudioSamples&) { return true; };
        auto t = std::make_shared<ChunkedTranscriber>(engine, kit::ChunkPlanner{chunkSeconds, 16000},
                                                      std::move(probabilities), std::move(gate));
        t->start("en", {"Zeduv"});
        return t;
    }

    // Feeds the recording as the coordinator does: once a second, from sentSamples on,
    // each offer awaited before the next.
    void pump(ChunkedTranscriber& t, const AudioSamples& recording, double upToSeconds) {
        const auto end = std::min(recording.size(), static_cast<std::size_t>(upToSeconds * 16000));
        for (std::size_t second = 16000;; second += 16000) {
            // Each offer starts at sentSamples, so after a cut at 132000 the offer at 10 s covers
            // [132000, 160000); the last one stops at end, e.g. 94400 for 5.9 s.
            const auto now = std::min(second, end);
            const auto from = static_cast<std::size_t>(t.sentSamples());
            bool done = false;
            t.offer(AudioSamples(recording.begin() + static_cast<std::ptrdiff_t>(from),
                                 recording.begin() + static_cast<std::ptrdiff_t>(now)),
                    t.sentSamples(), [&] { done = true; });
            // The ASSERT returns from pump only, so a test that times out here goes on to its
            // later checks.
            ASSERT_TRUE(Dispatch::main().runUntil([&] { return done; }, 30s));
            if (now == end) break;
        }
    }

    std::optional<std::string> finish(ChunkedTranscriber& t, const AudioSamples& recording) {
        bool done = false;
        std::optional<std::string> result;
        t.finish(recording, [&](std::optional<std::string> r) {
            result = std::move(r);
            done = true;
        });
        EXPECT_TRUE(Dispatch::main().runUntil([&] { return done; }, 30s));
        return result;
    }

    std::shared_ptr<ChunkEngine> engine = std::make_shared<ChunkEngine>();
};

// Under a desktop locale with a decimal comma, the console's figures keep their point.
TEST_F(ChunkedTranscriberTest, CutsAtPausesAndSendsTheTail) {
    // The probe shows that snprintf writes a comma under this locale, so the points in the log
    // lines below prove their figures ignore it.
    CommaDecimalLocale comma;
    if (!comma.active()) std::puts("localedef made no comma locale: figures are checked in the C locale only");
    char probe[16];
    std::snprintf(probe, sizeof probe, "%.1f", 0.5);
    EXPECT_EQ(std::string(probe), comma.active() ? "0,5" : "0.5");
    std::vector<std::string> console;
    platform::core::Log::setSink([&](const std::string& l) { console.push_back(l); });
    // The first pause's middle, 8.25 s, is sample 132000; only a range is required for the second
    // cut.
    auto t = make(pausesAt({{8.0, 8.5}, {19.0, 19.5}}));
    const auto recording = indexedRecording(30);
    pump(*t, recording, 30);
    const auto text = finish(*t, recording);
    platform::core::Log::setSink(nullptr);

    const auto chunks = engine->chunks();
    ASSERT_EQ(chunks.size(), 3u);
    EXPECT_EQ(chunks[0], (Chunk{0, 132000}));  // the middle of 8.0-8.5 s
    const auto secondEnd = chunks[1].start + chunks[1].length;
    EXPECT_EQ(chunks[1].start, 132000);
    EXPECT_GE(secondEnd, 19.0 * 16000);
    EXPECT_LE(secondEnd, 19.5 * 16000);
    // The tail runs from the second cut to 480000, the end of 30 s.
    EXPECT_EQ(chunks[2], (Chunk{secondEnd, 480000 - secondEnd}));
    EXPECT_EQ(text, "[0,132000) [132000," + std::to_string(secondEnd) + ") [" + std::to_string(secondEnd) +
                        ",480000)");
    ASSERT_GE(console.size(), 3u);
    EXPECT_EQ(console[0], "✂️ chunk 0: cut at 8.25s (8.25s of audio, on a pause), window 9.00s");
    EXPECT_EQ(console[2].rfind("✂️ tail: ", 0), 0u) << console[2];
    EXPECT_NE(console[2].find("(recording was 30.00s, 2 chunk(s) already sent)"), std::string::npos);
}

// Damaged audio makes the detector's frames NaN: the pump still returns (cutting at the
// longest chunk length) and the dictation is joined.
TEST_F(ChunkedTranscriberTest, NaNProbabilitiesStillCutAndJoin) {
    // With NaN frames no pause is ever found, so the cuts fall at 320000 samples (20 s) and 45 s
    // gives 20, 20 and 5 s.
    auto t = make([](const AudioSamples& window) {
        return std::vector<float>(window.size() / 1600, std::numeric_limits<float>::quiet_NaN());
    });
    const auto recording = indexedRecording(45);
    pump(*t, recording, 45);
    const auto text = finish(*t, recording);
    ASSERT_TRUE(text);
    const auto chunks = engine->chunks();
    ASSERT_EQ(chunks.size(), 3u);
    EXPECT_EQ(chunks[0], (Chunk{0, 320000}));
    EXPECT_EQ(chunks[1], (Chunk{320000, 320000}));
    EXPECT_EQ(chunks[2], (Chunk{640000, 80000}));
}

TEST_F(ChunkedTranscriberTest, NothingToJoinGivesNothing) {
    struct Case {
        const char* name;
        double chunkSeconds;
        double recordingSeconds;
        zeduv::PauseProbabilities probabilities;
    };
    // In each case nothing is sent during the pump and finish gives nullopt: chunking off, a
    // recording too short to cut, or a detector that returns no frames.
    const Case cases[] = {
        {"chunking off", 0, 30, pausesAt({{8.0, 8.5}})},
        {"5.9 s is never cut", 15, 5.9, pausesAt({{3.0, 3.5}})},
        {"no detector: no probabilities, no cut", 15, 30, [](const AudioSamples&) { return std::vector<float>{}; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        engine = std::make_shared<ChunkEngine>();
        auto t = make(c.probabilities, c.chunkSeconds);
        const auto recording = indexedRecording(c.recordingSeconds);
        pump(*t, recording, c.recordingSeconds);
        EXPECT_EQ(t->sentSamples(), 0);
        EXPECT_EQ(finish(*t, recording), std::nullopt);
        EXPECT_TRUE(engine->chunks().empty());
    }
}

TEST_F(ChunkedTranscriberTest, OutOfStepOffersAreIgnored) {
    // One cut, at the middle of 9.8 to 10.2 s, which is sample 160000.
    auto t = make(pausesAt({{9.8, 10.2}}));
    const auto recording = indexedRecording(12);
    pump(*t, recording, 12);
    ASSERT_EQ(t->sentSamples(), 160000);
    bool done = false;
    // Position 0 no longer matches sentSamples, so the callback runs at once and nothing new is
    // sent.
    t->offer(recording, 0, [&] { done = true; });
    EXPECT_TRUE(done) << "an out-of-step offer returns at once";
    Dispatch::main().runFor(50ms);
    EXPECT_EQ(t->sentSamples(), 160000);
    EXPECT_EQ(engine->chunks().size(), 1u);
}

TEST_F(ChunkedTranscriberTest, AFailedChunkDiscardsTheRun) {
    std::vector<std::string> console;
    platform::core::Log::setSink([&](const std::string& l) { console.push_back(l); });
    // Only the first chunk fails, and that is enough for finish to give nullopt and log the
    // abandon line.
    engine->answer = [](Chunk c) -> std::optional<std::string> {
        if (c.start == 0) return std::nullopt;
        return "ok";
    };
    auto t = make(pausesAt({{8.0, 8.5}}));
    const auto recording = indexedRecording(12);
    pump(*t, recording, 12);
    EXPECT_EQ(finish(*t, recording), std::nullopt);
    platform::core::Log::setSink(nullptr);
    EXPECT_NE(std::find(console.begin(), console.end(),
                        "⚠️ chunk failed, abandoning the chunked path: fake 5: upload failed"),
              console.end());
}

// Chunks that end out of order still join in recording order; a chunk the gate judges
// silent is not sent and adds nothing.
TEST_F(ChunkedTranscriberTest, JoinsInRecordingOrder) {
    std::mutex mutex;
    std::map<std::int64_t, std::shared_ptr<std::promise<void>>> holds;
    // One promise per chunk start, made by whichever side asks first, the engine or the test; the
    // lock makes both get the same one.
    auto hold = [&](std::int64_t start) {
        std::lock_guard lock(mutex);
        auto& p = holds[start];
        if (!p) p = std::make_shared<std::promise<void>>();
        return p;
    };
    engine->beforeAnswer = [&](Chunk c) { hold(c.start)->get_future().wait(); };
    // " two\n" joining as "zero one two" shows that pieces are trimmed and joined with single
    // spaces.
    const std::map<std::int64_t, std::string> texts{{0, "zero"}, {112000, "one"}, {224000, " two\n"}};
    engine->answer = [&](Chunk c) -> std::optional<std::string> { return texts.at(c.start); };
    // Pauses at 7, 14 and 21 s; the tail from 21 s on is silent to the gate.
    auto t = make(pausesAt({{6.8, 7.2}, {13.8, 14.2}, {20.8, 21.2}}), 15, [](const AudioSamples& chunk) {
        return chunk[0] < 21 * 16000;
    });
    const auto recording = indexedRecording(27);
    pump(*t, recording, 27);

    std::optional<std::string> result;
    bool done = false;
    t->finish(recording, [&](std::optional<std::string> r) {
        result = r;
        done = true;
    });
    // Released out of order, with done checked before each release, so the result waits for every
    // chunk and still joins in recording order.
    for (std::int64_t start : {224000, 0, 112000}) {
        Dispatch::main().runFor(20ms);
        EXPECT_FALSE(done);
        hold(start)->set_value();
    }
    ASSERT_TRUE(Dispatch::main().runUntil([&] { return done; }, 30s));
    EXPECT_EQ(result, "zero one two");
    EXPECT_EQ(engine->chunks().size(), 3u) << "the silent tail is not sent";
}

TEST_F(ChunkedTranscriberTest, StartDuringFinishDropsTheOldRunOnly) {
    auto release = std::make_shared<std::promise<void>>();
    auto released = release->get_future().share();
    engine->beforeAnswer = [released](Chunk c) {
        // Only the first run's first chunk, 0 to 132000, waits for the release.
        if (c.start == 0 && c.length == 132000) released.wait();
    };
    engine->answer = [](Chunk c) -> std::optional<std::string> {
        return c.start >= 1'600'000 ? "second run" : "first run";
    };
    auto t = make(pausesAt({{8.0, 8.5}, {108.0, 108.5}}));
    const auto first = indexedRecording(10);
    pump(*t, first, 10);
    std::optional<std::optional<std::string>> firstResult;
    t->finish(first, [&](std::optional<std::string> r) { firstResult = r; });

    // A new recording starts while the first one's chunk is still uploading.
    t->start("en", {});
    AudioSamples second(16000 * 12);
    // Indices start at 1'600'000 (100 s), so answers tell the runs apart and the pause at 108 s
    // falls 8 s into this recording.
    for (std::size_t i = 0; i < second.size(); ++i) second[i] = static_cast<float>(i + 1'600'000);
    pump(*t, second, 12);
    release->set_value();
    ASSERT_TRUE(Dispatch::main().runUntil([&] { return firstResult.has_value(); }, 30s));
    EXPECT_EQ(*firstResult, std::nullopt);
    EXPECT_EQ(finish(*t, second), "second run second run");
}

// The whole path on real speech: the detector's probabilities place the cuts, chunks are
// 6 to 20 s and cover the recording without gap or overlap.
TEST_F(ChunkedTranscriberTest, RealSpeechIsCutIntoContiguousChunks) {
    auto box = std::make_shared<zeduv::VADBox>(
        [] { return zeduv::SileroVADService::create(ZEDUV_SHARED_DATA "/silero-vad/silero_vad_v5.1.2.onnx"); });
    ASSERT_NE(box->value(), nullptr);
    auto speech = testwav::read(ZEDUV_SHARED_DATA "/speech/silero_test.wav");
    // Real probabilities, but the engine still needs to know where each chunk lies: it
    // finds the chunk's samples in the recording.
    auto probabilities = zeduv::makePauseProbabilities(box);
    std::vector<std::pair<std::int64_t, std::int64_t>> sent;
    std::mutex mutex;
    // The engine gets only samples, so each chunk's start is found by searching for its samples in
    // the recording.
    auto locate = std::make_shared<std::function<std::int64_t(const AudioSamples&)>>(
        [&speech](const AudioSamples& chunk) {
            auto it = std::search(speech.begin(), speech.end(), chunk.begin(), chunk.end());
            return static_cast<std::int64_t>(it - speech.begin());
        });
    class LocatingEngine : public kit::TranscriptionEngine {
    public:
        std::function<void(std::int64_t, std::int64_t)> note;
        std::shared_ptr<std::function<std::int64_t(const AudioSamples&)>> locate;
        kit::TranscriptionResult transcribe(const AudioSamples& s, const std::string&, const kit::Vocabulary&,
                                            const platform::core::CancellationToken&) override {
            const auto start = (*locate)(s);
            note(start, static_cast<std::int64_t>(s.size()));
            return "<" + std::to_string(start) + ">";
        }
    };
    auto locating = std::make_shared<LocatingEngine>();
    locating->locate = locate;
    locating->note = [&](std::int64_t start, std::int64_t length) {
        std::lock_guard lock(mutex);
        sent.emplace_back(start, length);
    };
    auto t = std::make_shared<ChunkedTranscriber>(locating, kit::ChunkPlanner{15, 16000}, probabilities,
                                                  [](const AudioSamples&) { return true; });
    t->start("en", {});
    // pump stops at the recording's end, so 60 s just means "all of it".
    pump(*t, speech, 60);
    auto text = finish(*t, speech);
    ASSERT_TRUE(text.has_value());
    // Sorted by start, the chunks must follow one another without gap or overlap, all but the last
    // must be 6 to 20 s long, and together they must cover the recording.
    std::sort(sent.begin(), sent.end());
    ASSERT_GE(sent.size(), 3u);
    std::int64_t expectedStart = 0;
    std::string expectedText;
    for (std::size_t i = 0; i < sent.size(); ++i) {
        EXPECT_EQ(sent[i].first, expectedStart);
        if (i + 1 < sent.size()) {
            EXPECT_GE(sent[i].second, 6 * 16000);
            EXPECT_LE(sent[i].second, 20 * 16000);
        }
        expectedStart += sent[i].second;
        expectedText += (i ? " <" : "<") + std::to_string(sent[i].first) + ">";
    }
    EXPECT_EQ(expectedStart, std::ssize(speech));
    EXPECT_EQ(*text, expectedText);
}

}  // namespace
