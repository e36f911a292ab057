// The microphone recorder, fed by file sources (and by a tone source on a private sound
// server where one can start).
#include "TestSupport.h"
#include "Zeduv/Audio/AudioRecorder.h"
#include "platform/audio/AudioTestSupport.h"
#include "platform/audio/FileCaptureSource.h"
#include "platform/audio/PulseTestServer.h"
#include "platform/core/Dispatch.h"
#include "platform/core/Logging.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <thread>

using namespace zeduv;
using namespace platform::audio;
namespace Dispatch = platform::core::Dispatch;
using namespace std::chrono_literals;

namespace {

// The file is decoded once and shared. A test that alters the samples works on a copy of its own.
const PcmAudio& jfk() {
    static PcmAudio pcm = readAudioFile(testsupport::sharedData("speech/jfk.flac")).value();
    return pcm;
}

// Makes file sources over one recording and remembers the last one made.
struct Sources {
    // Fed to every source that the factory makes.
    PcmAudio audio;
    std::vector<std::string> knownDevices;
    // How many sources have been built, so tests can tell a reused engine from a rebuilt one.
    int made = 0;
    // The newest source. It is owned by the recorder that took it from the factory.
    FileCaptureSource* last = nullptr;
    // When set, each new source fails its next start with this error.
    std::optional<AudioError> failStart;
    CaptureSourceFactory factory() {
        // The lambda captures this, so Sources must outlive the recorder that holds the factory.
        return [this]() -> std::unique_ptr<CaptureSource> {
            auto s = std::make_unique<FileCaptureSource>(audio);
            s->setKnownDevices(knownDevices);
            if (failStart) s->failNextStart(*failStart);
            ++made;
            last = s.get();
            return s;
        };
    }
};

// The source must have delivered all its samples before the stop. A failed start returns an empty
// vector, and its error goes into the failure message.
std::vector<float> record(AudioRecorder& recorder, Sources& sources) {
    auto started = recorder.startRecording();
    // describe is only called when the start failed, since the ternary reads the error only then.
    EXPECT_TRUE(started.hasValue()) << (started ? "" : describe(started.error()));
    if (!started) return {};
    EXPECT_TRUE(sources.last->waitUntilDelivered(10s));
    return recorder.stopRecording();
}

// The best normalised correlation of a and b over small shifts.
double bestCorrelation(const std::vector<float>& a, const std::vector<float>& b, int maxLag) {
    // -1 is the lowest normalised correlation, so any lag's value replaces it.
    double best = -1;
    for (int lag = -maxLag; lag <= maxLag; ++lag) {
        double ab = 0, aa = 0, bb = 0;
        // Indices run from maxLag to min(size) − maxLag, so i + lag stays in bounds for every lag.
        // For example, maxLag 20 with 1000 samples covers i from 20 to 979.
        for (std::size_t i = static_cast<std::size_t>(maxLag); i + static_cast<std::size_t>(maxLag) < std::min(a.size(), b.size()); ++i) {
            double x = a[i], y = b[static_cast<std::size_t>(static_cast<long>(i) + lag)];
            ab += x * y;
            aa += x * x;
            bb += y * y;
        }
        best = std::max(best, ab / std::sqrt(aa * bb));
    }
    return best;
}

class Recorder : public ::testing::Test {
protected:
    // The recorder posts its levels to the main queue, and runUntil delivers them here.
    void SetUp() override { Dispatch::main().adoptCurrentThread(); }
    void TearDown() override { platform::core::Log::setSink(nullptr); }
};

}  // namespace

TEST_F(Recorder, RecordsTheFileAt16kHzWithLevelsOnTheMainQueue) {
    Sources sources{jfk()};
    AudioRecorder recorder(sources.factory());
    std::vector<float> levels;
    bool offMainThread = false;
    recorder.setOnAudioLevel([&](float level) {
        levels.push_back(level);
        offMainThread |= !Dispatch::main().isMainThread();
    });
    auto samples = record(recorder, sources);

    // 11 s of speech at 16 kHz, the same signal as the reference conversion of the file.
    EXPECT_NEAR(static_cast<double>(samples.size()), 176000.0, 50.0);
    auto reference = readAudioFile(testsupport::sharedData("speech/jfk_16k_mono.wav")).value();
    // A lag of up to 20 samples allows for delay from the rate conversion.
    EXPECT_GT(bestCorrelation(samples, reference.samples, 20), 0.98);

    // One level per captured buffer, delivered on the main thread.
    const std::size_t buffers = (jfk().frames() + 1023) / 1024;
    ASSERT_TRUE(Dispatch::main().runUntil([&] { return levels.size() >= buffers; }, 5000ms)) << levels.size();
    EXPECT_EQ(levels.size(), buffers);
    EXPECT_FALSE(offMainThread);
    EXPECT_EQ(*std::min_element(levels.begin(), levels.end()) >= 0.0f, true);
    EXPECT_LE(*std::max_element(levels.begin(), levels.end()), 1.0f);
    // A peak above 0.3 shows that the speech registered at all.
    EXPECT_GT(*std::max_element(levels.begin(), levels.end()), 0.3f);
}

// A source that hands its samples over exactly as they are, the way a driver might.
class RawSource : public CaptureSource {
public:
    explicit RawSource(PcmAudio audio) : audio_(std::move(audio)) {}
    platform::core::Expected<void, AudioError> selectDevice(const std::string&) override { return {}; }
    // The recording's own rate and channel count, so the recorder has to convert them.
    CaptureFormat format() const override { return {static_cast<double>(audio_.sampleRate), audio_.channels}; }
    void setBufferHandler(BufferHandler handler) override { handler_ = std::move(handler); }
    platform::core::Expected<void, AudioError> prepare() override { return {}; }
    // The whole recording goes through the handler synchronously, before start returns. This is
    // why the test below can stop straight after starting.
    platform::core::Expected<void, AudioError> start() override {
        const auto channels = static_cast<std::size_t>(audio_.channels);
        // pos counts frames; the pointer moves by pos × channels interleaved samples. The last
        // buffer can be shorter.
        for (std::size_t pos = 0; pos < audio_.frames(); pos += bufferFrames)
            handler_(audio_.samples.data() + pos * channels, std::min(bufferFrames, audio_.frames() - pos));
        return {};
    }
    void stop() override {}

private:
    PcmAudio audio_;
    BufferHandler handler_;
};

// One NaN sample from the device costs one sample, not the dictation: the recording is the
// clean one with silence in its place.
TEST_F(Recorder, ASampleThatIsNotANumberBecomesSilence) {
    // A copy of the shared recording with three NaN samples, two of them adjacent.
    PcmAudio damaged = jfk();
    for (std::size_t i : {std::size_t(48000), std::size_t(48001), damaged.samples.size() / 2})
        damaged.samples[i] = std::numeric_limits<float>::quiet_NaN();
    // An infinity as well, which must also come out finite.
    damaged.samples[100000] = std::numeric_limits<float>::infinity();
    auto recordFrom = [](PcmAudio audio) {
        // The lambda captures audio by value, so each source it makes holds a copy.
        AudioRecorder recorder([audio] { return std::make_unique<RawSource>(audio); });
        EXPECT_TRUE(recorder.startRecording().hasValue());
        return recorder.stopRecording();
    };
    const auto clean = recordFrom(jfk());
    const auto samples = recordFrom(damaged);
    // The same length: the bad samples are replaced, not dropped.
    ASSERT_EQ(samples.size(), clean.size());
    EXPECT_TRUE(std::all_of(samples.begin(), samples.end(), [](float v) { return std::isfinite(v); }));
    // A lag of 2 and a correlation above 0.999 show that the rest of the signal is untouched.
    EXPECT_GT(bestCorrelation(samples, clean, 2), 0.999);
}

TEST_F(Recorder, StopWithoutStartAndTheBufferReads) {
    Sources sources{jfk()};
    AudioRecorder recorder(sources.factory());
    EXPECT_TRUE(recorder.stopRecording().empty());
    // A stop with no start builds no source.
    EXPECT_EQ(sources.made, 0);

    ASSERT_TRUE(recorder.startRecording().hasValue());
    ASSERT_TRUE(sources.last->waitUntilDelivered(10s));
    // The count is read after all samples were delivered; over 170000 is nearly the full 11 s.
    const std::size_t count = recorder.capturedSampleCount();
    EXPECT_GT(count, 170000u);
    // samplesFrom(n) gives the samples from index n on: count − 100 gives the last 100, and an
    // index past the end gives none.
    EXPECT_EQ(recorder.samplesFrom(count - 100).size(), 100u);
    EXPECT_TRUE(recorder.samplesFrom(count + 5).empty());
    auto samples = recorder.stopRecording();
    EXPECT_GE(samples.size(), count);
    // The stop returns at least the counted samples and then resets the count to 0.
    EXPECT_EQ(recorder.capturedSampleCount(), 0u);
}

// The engine is built once; the second recording holds exactly its own samples.
TEST_F(Recorder, SecondRecordingReusesTheEngineAndHoldsOnlyItsOwnSamples) {
    // 1 s at 48 kHz becomes about 16000 samples at 16 kHz.
    Sources sources{PcmAudio{testsupport::sine(440, 48000, 1.0, 0.5f), 48000, 1}};
    AudioRecorder recorder(sources.factory());
    auto first = record(recorder, sources);
    auto second = record(recorder, sources);
    EXPECT_EQ(sources.made, 1);
    // One source started twice confirms that the engine was reused.
    EXPECT_EQ(sources.last->startCount(), 2);
    EXPECT_NEAR(static_cast<double>(first.size()), 16000.0, 2.0);
    // Equal recordings of the same input show that the second holds nothing left over from the
    // first.
    EXPECT_EQ(second, first);
}

TEST_F(Recorder, InputDeviceChoice) {
    Sources sources{PcmAudio{testsupport::sine(440, 48000, 0.2, 0.5f), 48000, 1}, {"mic-a", "mic-b"}};
    AudioRecorder recorder(sources.factory());
    // preparedEngine builds the first source for the default device.
    ASSERT_TRUE(recorder.preparedEngine().hasValue());
    recorder.setInputDeviceID(std::nullopt);  // the same value: kept
    EXPECT_TRUE(recorder.hasPreparedEngine());

    recorder.setInputDeviceID("mic-a");  // another value: dropped, rebuilt at the next start
    EXPECT_FALSE(recorder.hasPreparedEngine());
    EXPECT_FALSE(record(recorder, sources).empty());
    // The second source is the rebuild for mic-a.
    EXPECT_EQ(sources.made, 2);
    EXPECT_EQ(sources.last->selectedDevice(), "mic-a");
    // Setting mic-a again leaves the rebuilt engine in place.
    recorder.setInputDeviceID("mic-a");
    EXPECT_TRUE(recorder.hasPreparedEngine());

    // A device the source rejects: a warning, then the default input records.
    std::vector<std::string> log;
    platform::core::Log::setSink([&](const std::string& line) { log.push_back(line); });
    // unplugged is not among the known devices, so the source rejects it.
    recorder.setInputDeviceID("unplugged");
    auto samples = record(recorder, sources);
    EXPECT_FALSE(samples.empty());
    // The fallback records with no device selected.
    EXPECT_FALSE(sources.last->selectedDevice().has_value());
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].rfind("⚠️ Failed to set input device (status: ", 0), 0u) << log[0];
    EXPECT_NE(log[0].find("), using system default"), std::string::npos) << log[0];
}

TEST_F(Recorder, StartFailures) {
    struct Case {
        const char* name;
        PcmAudio audio;
        std::optional<MicrophoneAuthorization> authorization;
        RecordingError expected;
        bool buildsEngine;
    };
    // Any authorization the provider denies fails before a source is built. An empty recording
    // stands for no input device, and a rate of 16000000 Hz cannot be converted; both of these
    // fail only after the source is built.
    std::vector<Case> cases = {
        {"denied", jfk(), MicrophoneAuthorization::denied, RecordingError::microphoneAccessDenied, false},
        {"restricted", jfk(), MicrophoneAuthorization::restricted, RecordingError::microphoneAccessDenied, false},
        {"not determined", jfk(), MicrophoneAuthorization::notDetermined, RecordingError::microphoneAccessDenied, false},
        {"no input device", PcmAudio{}, std::nullopt, RecordingError::formatError, true},
        {"unconvertible rate", PcmAudio{std::vector<float>(100), 16000 * 1000, 1}, std::nullopt,
         RecordingError::converterError, true},
    };
    for (auto& c : cases) {
        // Fresh sources and a fresh recorder for each case, so made counts only this case's
        // builds.
        Sources sources{c.audio};
        AudioRecorder recorder(sources.factory());
        if (c.authorization) {
            auto a = *c.authorization;
            recorder.setAuthorizationProvider([a] { return a; });
        }
        auto r = recorder.startRecording();
        ASSERT_FALSE(r.hasValue()) << c.name;
        ASSERT_TRUE(std::holds_alternative<RecordingError>(r.error())) << c.name;
        EXPECT_EQ(std::get<RecordingError>(r.error()), c.expected) << c.name;
        // The error's description is the enum's own text.
        EXPECT_EQ(describe(r.error()), toString(c.expected)) << c.name;
        EXPECT_EQ(sources.made > 0, c.buildsEngine) << c.name;
        EXPECT_FALSE(recorder.hasPreparedEngine()) << c.name;
        EXPECT_TRUE(recorder.stopRecording().empty()) << c.name;
    }
}

// failNextStart fails only the first start, so the same source records on the second one.
TEST_F(Recorder, EngineStartErrorIsPassedThroughAndTheEngineKept) {
    Sources sources{jfk()};
    sources.failStart = AudioError{AudioError::Kind::deviceOpenFailed, "device busy"};
    AudioRecorder recorder(sources.factory());
    auto r = recorder.startRecording();
    ASSERT_FALSE(r.hasValue());
    ASSERT_TRUE(std::holds_alternative<AudioError>(r.error()));
    EXPECT_EQ(describe(r.error()), "device busy");
    EXPECT_TRUE(recorder.hasPreparedEngine());
    // A failed start leaves no samples counted.
    EXPECT_EQ(recorder.capturedSampleCount(), 0u);
    EXPECT_FALSE(record(recorder, sources).empty());  // the next press works
    EXPECT_EQ(sources.made, 1);
}

TEST_F(Recorder, LevelOfABuffer) {
    struct Case {
        std::vector<float> samples;
        float level;
    };
    // Empty input and silence give 0, and full scale gives 1 whatever its sign. A constant 0.01
    // gives 0.25, so the level is not linear in amplitude.
    std::vector<Case> cases = {
        {{}, 0.0f},
        {std::vector<float>(1024, 0.0f), 0.0f},
        {std::vector<float>(1024, 1.0f), 1.0f},
        {std::vector<float>(1024, -1.0f), 1.0f},
        {std::vector<float>(1024, 0.01f), 0.25f},
    };
    for (const auto& c : cases) EXPECT_NEAR(AudioRecorder::level(c.samples.data(), c.samples.size()), c.level, 1e-6);
}

// A level posted before the callback is cleared is not delivered to the cleared callback.
TEST_F(Recorder, ClearedLevelCallbackGetsNothingMore) {
    Sources sources{jfk()};
    AudioRecorder recorder(sources.factory());
    int calls = 0;
    recorder.setOnAudioLevel([&](float) { ++calls; });
    // hasAudioLevelCallback reports the callback that was just set.
    EXPECT_TRUE(recorder.hasAudioLevelCallback());
    ASSERT_TRUE(recorder.startRecording().hasValue());
    ASSERT_TRUE(sources.last->waitUntilDelivered(10s));
    recorder.stopRecording();
    // The queue was not run during the recording, so every level is still pending when the
    // callback is cleared.
    recorder.setOnAudioLevel(nullptr);
    Dispatch::main().runFor(100ms);
    EXPECT_EQ(calls, 0);
}

namespace {

// Records half a second or more of a tone input and checks that the tone is in it.
void expectTheToneRecorded(AudioRecorder& recorder) {
    auto started = recorder.startRecording();
    ASSERT_TRUE(started.hasValue()) << describe(started.error());
    // The test server's tone source hands its audio over in blocks of up to two seconds.
    const auto deadline = std::chrono::steady_clock::now() + 8s;
    // 8000 samples is 0.5 s at 16 kHz. This polls every 20 ms for up to 8 s and does not run the
    // main queue.
    while (recorder.capturedSampleCount() < 8000 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(20ms);
    }
    auto samples = recorder.stopRecording();
    EXPECT_GE(samples.size(), 8000u);
    float peak = 0;
    for (float s : samples) peak = std::max(peak, std::fabs(s));
    // A peak above 0.05 shows that the tone is there rather than silence.
    EXPECT_GT(peak, 0.05f);
}

}  // namespace

// The whole chain on a sound server: a tone input chosen by id, recorded at 16 kHz.
TEST_F(Recorder, RecordsAServerInputByItsID) {
    ZEDUV_REQUIRE_PULSE();
    auto& pulse = testsupport::PulseTestServer::instance();
    testsupport::ensureQtApp();
    // pactl returns the loaded module's id, which is used to unload it below.
    auto module = pulse.pactl("load-module module-sine-source source_name=ztone rate=44100 frequency=500");
    ASSERT_TRUE(module);
    AudioRecorder recorder;
    recorder.setInputDeviceID("ztone");
    // Qt may need a moment to list the new source.
    bool ready = false;
    // Up to 40 tries, 50 ms apart: about 2 s. Each try discards the engine so the source is looked
    // up again. A rate of 44100 Hz shows that the tone source is the one in use.
    for (int i = 0; i < 40 && !ready; ++i) {
        recorder.discardPreparedEngine();
        auto prepared = recorder.preparedEngine();
        ready = prepared.hasValue() && (*prepared)->engine->format().sampleRate == 44100;
        if (!ready) std::this_thread::sleep_for(50ms);
    }
    ASSERT_TRUE(ready);
    expectTheToneRecorded(recorder);
    pulse.pactl("unload-module " + *module);
}

// Inputs of 7 and 32 channels (the server has no default layout past 6): a tone copied to
// every channel comes out of the recorder as 16 kHz mono at its full level.
TEST_F(Recorder, RecordsInputsOfManyChannelsAsMono) {
    ZEDUV_REQUIRE_PULSE();
    auto& pulse = testsupport::PulseTestServer::instance();
    auto tone = pulse.pactl("load-module module-sine-source source_name=ztonemany rate=48000 frequency=500");
    ASSERT_TRUE(tone);
    for (int channels : {7, 32}) {
        SCOPED_TRACE(std::to_string(channels) + " channels");
        std::string masters, positions;
        // For 7 channels, the maps are "mono" seven times and aux0 to aux6, so each channel
        // carries the same mono tone.
        for (int c = 0; c < channels; ++c) {
            masters += std::string(c ? "," : "") + "mono";
            positions += std::string(c ? "," : "") + "aux" + std::to_string(c);
        }
        const std::string name = "zmany" + std::to_string(channels);
        auto remap = pulse.pactl("load-module module-remap-source source_name=" + name + " master=ztonemany channels=" +
                                 std::to_string(channels) + " master_channel_map=" + masters + " channel_map=" + positions);
        ASSERT_TRUE(remap);
        AudioRecorder recorder;
        recorder.setInputDeviceID(name);
        auto prepared = recorder.preparedEngine();
        ASSERT_TRUE(prepared.hasValue());
        // The engine sees all of the remapped source's channels before it mixes them down to mono.
        EXPECT_EQ((*prepared)->engine->format().channels, channels);
        expectTheToneRecorded(recorder);
        pulse.pactl("unload-module " + *remap);
    }
    pulse.pactl("unload-module " + *tone);
}
