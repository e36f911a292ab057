// Capture sources: the file-fed source and the sound server's inputs.
#include "AudioTestSupport.h"
#include "PulseTestServer.h"
#include "TestSupport.h"
#include "platform/audio/FileCaptureSource.h"
#include "platform/audio/PulseCaptureSource.h"
#include "platform/audio/QtCaptureSource.h"

#include <QMediaDevices>
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <limits>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

using namespace platform::audio;
using namespace std::chrono_literals;

namespace {

struct Collector {
    std::mutex mutex;
    std::vector<std::size_t> sizes;
    std::vector<float> samples;
    std::atomic<bool> afterStop{false};
    std::atomic<int> callsAfterStop{0};
    CaptureSource::BufferHandler handler(int channels) {
        return [this, channels](const float* data, std::size_t frames) {
            if (afterStop) ++callsAfterStop;
            std::lock_guard lock(mutex);
            sizes.push_back(frames);
            samples.insert(samples.end(), data, data + frames * static_cast<std::size_t>(channels));
        };
    }
};

// Chooses the input once the source lists it (Qt may need a moment to see a new one).
bool selectWhenListed(CaptureSource& source, const std::string& input) {
    for (int i = 0; i < 40; ++i) {
        if (source.selectDevice(input).hasValue()) return true;
        std::this_thread::sleep_for(50ms);
    }
    return false;
}

}  // namespace

// The handler sees finite numbers only, as from a microphone.
TEST(FileCaptureSource, SamplesThatAreNotNumbersArriveAsSilence) {
    PcmAudio pcm{testsupport::sine(440, 16000, 0.2, 0.5f), 16000, 1};
    const auto clean = pcm.samples;
    pcm.samples[3] = std::numeric_limits<float>::quiet_NaN();
    pcm.samples[2000] = -std::numeric_limits<float>::infinity();
    FileCaptureSource source(pcm);
    Collector c;
    source.setBufferHandler(c.handler(1));
    ASSERT_TRUE(source.start().hasValue());
    ASSERT_TRUE(source.waitUntilDelivered(5s));
    source.stop();
    std::lock_guard lock(c.mutex);
    ASSERT_EQ(c.samples.size(), clean.size());
    for (std::size_t i = 0; i < clean.size(); ++i)
        EXPECT_EQ(c.samples[i], i == 3 || i == 2000 ? 0.0f : clean[i]) << i;
}

TEST(FileCaptureSource, DeliversTheFileInBuffersFromTheStartOfEachCapture) {
    PcmAudio pcm{testsupport::sine(440, 48000, 0.25, 0.5f, 2), 48000, 2};  // 12000 frames
    FileCaptureSource source(pcm);
    EXPECT_EQ(source.format().sampleRate, 48000);
    EXPECT_EQ(source.format().channels, 2);
    Collector c;
    source.setBufferHandler(c.handler(2));
    for (int run = 0; run < 2; ++run) {
        {
            std::lock_guard lock(c.mutex);
            c.sizes.clear();
            c.samples.clear();
        }
        ASSERT_TRUE(source.start().hasValue());
        ASSERT_TRUE(source.waitUntilDelivered(5s));
        source.stop();
        std::lock_guard lock(c.mutex);
        ASSERT_EQ(c.sizes.size(), 12u);  // 11 × 1024 + 736
        EXPECT_EQ(c.sizes.front(), 1024u);
        EXPECT_EQ(c.sizes.back(), 12000u - 11 * 1024);
        EXPECT_EQ(c.samples, pcm.samples);
    }
    EXPECT_EQ(source.startCount(), 2);
}

TEST(FileCaptureSource, DevicesAndFailures) {
    FileCaptureSource source(PcmAudio{std::vector<float>(4800), 48000, 1});
    source.setKnownDevices({"mic-a"});
    auto bad = source.selectDevice("mic-b");
    ASSERT_FALSE(bad.hasValue());
    EXPECT_EQ(bad.error().kind, AudioError::Kind::noDevice);
    EXPECT_FALSE(source.selectedDevice().has_value());
    EXPECT_TRUE(source.selectDevice("mic-a").hasValue());
    EXPECT_EQ(source.selectedDevice(), "mic-a");

    source.failNextStart(AudioError{AudioError::Kind::deviceOpenFailed, "busy"});
    auto failed = source.start();
    ASSERT_FALSE(failed.hasValue());
    EXPECT_EQ(failed.error().message, "busy");
    EXPECT_TRUE(source.start().hasValue());  // once only
    source.stop();

    // Empty audio stands for a machine without an input device.
    FileCaptureSource none(PcmAudio{});
    EXPECT_FALSE(none.format().isUsable());
    EXPECT_FALSE(none.start().hasValue());
}

namespace {

// A sine source on the private server: buffers of 1024 frames of the tone, nothing after stop,
// and capture can start again.
template <typename Source>
void capturesAServerInputAndStopsCleanly() {
    auto& pulse = testsupport::PulseTestServer::instance();
    auto module = pulse.pactl("load-module module-sine-source source_name=ztone rate=48000 frequency=440");
    ASSERT_TRUE(module);
    testsupport::ensureQtApp();
    Source source;
    auto unknown = source.selectDevice("no-such-source");
    ASSERT_FALSE(unknown.hasValue());
    EXPECT_EQ(unknown.error().kind, AudioError::Kind::noDevice);
    ASSERT_TRUE(selectWhenListed(source, "ztone"));
    ASSERT_TRUE(source.format().isUsable());
    const int channels = source.format().channels;
    Collector c;
    source.setBufferHandler(c.handler(channels));
    for (int run = 0; run < 2; ++run) {
        ASSERT_TRUE(source.start().hasValue());
        const auto deadline = std::chrono::steady_clock::now() + 5s;
        for (;;) {
            {
                std::lock_guard lock(c.mutex);
                if (c.sizes.size() >= 5) break;
            }
            ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "no buffers captured";
            std::this_thread::sleep_for(10ms);
        }
        source.stop();
        c.afterStop = true;
        std::this_thread::sleep_for(200ms);
        EXPECT_EQ(c.callsAfterStop, 0);
        c.afterStop = false;
    }
    std::lock_guard lock(c.mutex);
    for (std::size_t i = 0; i + 1 < c.sizes.size(); ++i) {
        if (c.sizes[i] != 1024u) {
            // Only the buffer handed over at a stop may be short.
            EXPECT_LT(c.sizes[i], 1024u);
        }
    }
    float peak = 0;
    for (float s : c.samples) peak = std::max(peak, std::fabs(s));
    EXPECT_GT(peak, 0.05f) << "the tone did not arrive";
    pulse.pactl("unload-module " + *module);
}

}  // namespace

TEST(QtCaptureSource, CapturesAServerInputAndStopsCleanly) {
    ZEDUV_REQUIRE_PULSE();
    capturesAServerInputAndStopsCleanly<QtCaptureSource>();
}

TEST(PulseCaptureSource, CapturesAServerInputAndStopsCleanly) {
    ZEDUV_REQUIRE_PULSE();
    capturesAServerInputAndStopsCleanly<PulseCaptureSource>();
}

// An output's monitor is no input, as for the device list.
TEST(PulseCaptureSource, AMonitorIsNoInput) {
    ZEDUV_REQUIRE_PULSE();
    PulseCaptureSource source;
    ASSERT_TRUE(source.isConnected());
    ASSERT_TRUE(source.selectDevice("zsink.monitor").hasValue());
    EXPECT_FALSE(source.format().isUsable());
    auto started = source.start();
    ASSERT_FALSE(started.hasValue());
    EXPECT_EQ(started.error().kind, AudioError::Kind::noDevice);
}

namespace {

// The server takes a stream's opening or closing a moment after the client did.
int settledRecordStreamsOn(const std::string& sourceName, int expected) {
    auto count = [&] {
        const auto streams = testsupport::PulseTestServer::instance().recordStreamsOn(sourceName);
        return streams ? static_cast<int>(streams->size()) : -1;
    };
    int seen = count();
    for (int i = 0; i < 20 && seen != expected; ++i) {
        std::this_thread::sleep_for(50ms);
        seen = count();
    }
    return seen;
}

}  // namespace

// A microphone is open from start to stop only. An input whose audio comes from an output's
// monitor (a remap of it, a virtual source on that remap) is recorded from prepare on, so
// what the output rendered ahead of a press reaches the next recording; choosing another
// input or ending the source closes that stream.
TEST(PulseCaptureSource, OnlyAnInputFedFromAnOutputsMonitorIsRecordedBetweenDictations) {
    ZEDUV_REQUIRE_PULSE();
    auto& pulse = testsupport::PulseTestServer::instance();
    std::vector<std::string> modules;
    for (const char* module : {"module-null-sink sink_name=zfeed channels=1",
                               "module-remap-source source_name=zremap master=zfeed.monitor channels=1",
                               "module-virtual-source source_name=zvirtual master=zremap",
                               "module-sine-source source_name=ztone rate=48000 frequency=440",
                               "module-remap-source source_name=zremaptone master=ztone channels=1",
                               "module-null-source source_name=zquiet"}) {
        auto loaded = pulse.pactl(std::string("load-module ") + module);
        ASSERT_TRUE(loaded) << module;
        modules.push_back(*loaded);
    }
    struct Case {
        const char* input;
        bool recordedBetween;
    };
    for (const Case& c : {Case{"ztone", false}, Case{"zquiet", false}, Case{"zremaptone", false},
                          Case{"zremap", true}, Case{"zvirtual", true}}) {
        SCOPED_TRACE(c.input);
        const int between = c.recordedBetween ? 1 : 0;
        {
            PulseCaptureSource source;
            ASSERT_TRUE(selectWhenListed(source, c.input));
            Collector collector;
            source.setBufferHandler(collector.handler(source.format().channels));
            ASSERT_TRUE(source.prepare().hasValue());
            EXPECT_EQ(settledRecordStreamsOn(c.input, between), between) << "prepared";
            for (int run = 0; run < 2; ++run) {
                collector.afterStop = false;
                ASSERT_TRUE(source.start().hasValue());
                EXPECT_EQ(settledRecordStreamsOn(c.input, 1), 1) << "recording";
                std::this_thread::sleep_for(200ms);
                source.stop();
                collector.afterStop = true;
                EXPECT_EQ(settledRecordStreamsOn(c.input, between), between) << "stopped";
                ASSERT_TRUE(source.prepare().hasValue());
                EXPECT_EQ(settledRecordStreamsOn(c.input, between), between) << "prepared again";
            }
            EXPECT_EQ(collector.callsAfterStop, 0) << "buffers between recordings";
            if (c.recordedBetween) {
                ASSERT_TRUE(source.selectDevice("zquiet").hasValue());
                EXPECT_EQ(settledRecordStreamsOn(c.input, 0), 0) << "another input chosen";
                ASSERT_TRUE(source.selectDevice(c.input).hasValue());
                ASSERT_TRUE(source.prepare().hasValue());
                EXPECT_EQ(settledRecordStreamsOn(c.input, 1), 1) << "chosen again";
            }
        }
        EXPECT_EQ(settledRecordStreamsOn(c.input, 0), 0) << "the source is gone";
    }
    for (auto it = modules.rbegin(); it != modules.rend(); ++it) pulse.pactl("unload-module " + *it);
}

// Inputs with more channels than the server has a default layout for (multichannel
// interfaces, microphone arrays) record like any other: silent null sources, and a tone
// copied to all seven channels of a remap, which must arrive in every one of them.
TEST(PulseCaptureSource, RecordsInputsOfUpTo32Channels) {
    ZEDUV_REQUIRE_PULSE();
    auto& pulse = testsupport::PulseTestServer::instance();
    std::vector<std::string> modules;
    for (const std::string module : {"module-null-source source_name=c7 channels=7 rate=48000",
                                     "module-null-source source_name=c8 channels=8 rate=44100",
                                     "module-null-source source_name=c32 channels=32 rate=16000",
                                     "module-sine-source source_name=ztone7 rate=48000 frequency=440",
                                     "module-remap-source source_name=tone7 master=ztone7 channels=7 "
                                     "master_channel_map=mono,mono,mono,mono,mono,mono,mono "
                                     "channel_map=aux0,aux1,aux2,aux3,aux4,aux5,aux6"}) {
        auto loaded = pulse.pactl("load-module " + module);
        ASSERT_TRUE(loaded) << module;
        modules.push_back(*loaded);
    }
    struct Case {
        const char* input;
        int channels;
        bool tone;
    };
    for (const Case& c : {Case{"c7", 7, false}, Case{"c8", 8, false}, Case{"c32", 32, false}, Case{"tone7", 7, true}}) {
        SCOPED_TRACE(c.input);
        PulseCaptureSource source;
        ASSERT_TRUE(selectWhenListed(source, c.input));
        ASSERT_EQ(source.format().channels, c.channels);
        Collector collector;
        source.setBufferHandler(collector.handler(c.channels));
        auto started = source.start();
        ASSERT_TRUE(started.hasValue()) << started.error().message;
        // A busy server may take a while to wake the sine source behind the remap: wait for
        // a tenth of a second of audio rather than a fixed time.
        const std::size_t wanted = static_cast<std::size_t>(source.format().sampleRate / 10 * c.channels);
        const auto deadline = std::chrono::steady_clock::now() + 10s;
        do {
            std::this_thread::sleep_for(100ms);
            std::lock_guard lock(collector.mutex);
            if (collector.samples.size() >= wanted) break;
        } while (std::chrono::steady_clock::now() < deadline);
        source.stop();
        std::lock_guard lock(collector.mutex);
        ASSERT_FALSE(collector.samples.empty()) << "nothing recorded";
        ASSERT_EQ(collector.samples.size() % static_cast<std::size_t>(c.channels), 0u);
        if (!c.tone) continue;
        std::vector<float> peaks(static_cast<std::size_t>(c.channels), 0.0f);
        for (std::size_t i = 0; i < collector.samples.size(); ++i) {
            float& peak = peaks[i % peaks.size()];
            peak = std::max(peak, std::fabs(collector.samples[i]));
        }
        for (std::size_t ch = 0; ch < peaks.size(); ++ch) EXPECT_GT(peaks[ch], 0.05f) << "channel " << ch;
    }
    for (auto it = modules.rbegin(); it != modules.rend(); ++it) pulse.pactl("unload-module " + *it);
}

TEST(QtCaptureSource, NoUsableInputMeansNoFormat) {
    ZEDUV_REQUIRE_PULSE();
    testsupport::ensureQtApp();
    // The private server's default source is the null sink's monitor, which is no input.
    ASSERT_TRUE(testsupport::PulseTestServer::instance().pactl("set-default-source zsink.monitor"));
    const auto deadline = std::chrono::steady_clock::now() + 3s;
    while (!QMediaDevices::defaultAudioInput().isNull() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(20ms);
    }
    QtCaptureSource source;
    EXPECT_FALSE(source.format().isUsable());
    auto started = source.start();
    ASSERT_FALSE(started.hasValue());
    EXPECT_EQ(started.error().kind, AudioError::Kind::noDevice);
}

// Qt runs no event loop before the application object exists: the Qt layers then report no
// device rather than wait for a thread that never answers.
TEST(QtCaptureSource, WithoutAnApplicationObjectThereIsNoDevice) {
    ZEDUV_REQUIRE_PULSE();
    if (QCoreApplication::instance()) GTEST_SKIP() << "this process already has an application object";
    auto module = testsupport::PulseTestServer::instance().pactl("load-module module-null-source source_name=zlone");
    ASSERT_TRUE(module);
    QtCaptureSource source;
    (void)source.selectDevice("zlone");
    EXPECT_FALSE(source.format().isUsable());
    EXPECT_FALSE(source.start().hasValue());
    testsupport::PulseTestServer::instance().pactl("unload-module " + *module);
}
