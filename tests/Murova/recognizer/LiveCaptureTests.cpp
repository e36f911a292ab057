// Live capture through a capture source: a file played as if a microphone heard it.
#include "Murova/AudioProcessor.h"
#include "platform/audio/FileCaptureSource.h"
#include "RecognizerTestSupport.h"

#include <gtest/gtest.h>

using namespace murova;
using namespace recognizer_test;
using platform::audio::AudioError;
using platform::audio::FileCaptureSource;
using platform::audio::PcmAudio;

namespace {

// Makes a new file-fed source for every engine and keeps the last one for the test.
struct Sources {
    // The audio that every source made by the factory plays.
    PcmAudio audio;
    std::vector<std::string> knownDevices;
    // Non-owning: the processor owns each source. This points at the newest one so the test can
    // wait on it and read its device and start count.
    FileCaptureSource* last = nullptr;
    int made = 0;

    // The factory captures this, so the Sources object must outlive every processor built from it;
    // each test declares it first for that reason.
    platform::audio::CaptureSourceFactory factory() {
        return [this]() -> std::unique_ptr<platform::audio::CaptureSource> {
            auto source = std::make_unique<FileCaptureSource>(audio);
            source->setKnownDevices(knownDevices);
            last = source.get();
            ++made;
            return source;
        };
    }
};

// Reads the FLAC with the platform reader. A failed read is recorded by the EXPECT in whichever
// test is running.
PcmAudio jfk() {
    auto audio = platform::audio::readAudioFile(speech("jfk.flac"));
    EXPECT_TRUE(audio);
    return *audio;
}

TEST(LiveCapture, RecordsA44kStereoSourceAs16kMonoBuffers) {
    Sources sources{jfk()};
    AudioProcessor processor(sources.factory());
    // Atomic because the buffer callback can run on a thread other than the test's.
    std::atomic<std::size_t> delivered = 0;
    ASSERT_TRUE(processor.startRecordingLive(std::nullopt, [&](const std::vector<float>& s) { delivered += s.size(); }));
    // Waits up to 10 s until the source has delivered all its audio, so stopRecording does not cut
    // the capture short.
    ASSERT_TRUE(sources.last->waitUntilDelivered(std::chrono::seconds(10)));
    processor.stopRecording();
    EXPECT_FALSE(processor.isRecording());

    const auto samples = processor.audioSamples();
    EXPECT_NEAR(static_cast<double>(samples.size()) / 16000.0, sources.audio.duration(), sources.audio.duration() * 0.005);
    // Every sample handed to the callback is also kept by the processor, so the two totals are
    // equal.
    EXPECT_EQ(delivered.load(), samples.size());
    const auto energy = processor.audioEnergy();
    EXPECT_EQ(energy.size(), (samples.size() + 1599) / 1600);  // one record per 0.1 s buffer
    EXPECT_EQ(energy.front().rel, 0.0f);                        // nothing to compare the first with
    EXPECT_EQ(processor.relativeEnergy().size(), energy.size());
    EXPECT_TRUE(std::any_of(energy.begin(), energy.end(), [](const AudioEnergy& e) { return e.rel > 0.3f; }));

    // purgeAudioSamples(n) keeps the newest n samples. A count above the total keeps everything,
    // 100 keeps the last 100 and 0 empties the store. The energy records stay untouched.
    processor.purgeAudioSamples(1'000'000);
    EXPECT_EQ(processor.audioSamples().size(), samples.size());
    processor.purgeAudioSamples(100);
    EXPECT_EQ(processor.audioSamples(), std::vector<float>(samples.end() - 100, samples.end()));
    processor.purgeAudioSamples(0);
    EXPECT_TRUE(processor.audioSamples().empty());
    EXPECT_EQ(processor.audioEnergy().size(), energy.size());

    processor.stopRecording();  // stopping twice does nothing
}

TEST(LiveCapture, SuppressedInputRecordsSilence) {
    // One second of 16 kHz mono audio, so the source needs no resampling.
    Sources sources{PcmAudio{tone(1.0, 16000, 0.5f), 16000, 1}};
    AudioProcessor processor(sources.factory());
    // Set before the start: buffers still arrive but hold zeros. The 16000 samples form ten
    // 1600-sample buffers, and each gets an energy record.
    processor.setInputSuppressed(true);
    ASSERT_TRUE(processor.startRecordingLive());
    ASSERT_TRUE(sources.last->waitUntilDelivered(std::chrono::seconds(5)));
    processor.stopRecording();
    const auto samples = processor.audioSamples();
    EXPECT_EQ(samples.size(), 16000u);
    EXPECT_TRUE(std::all_of(samples.begin(), samples.end(), [](float s) { return s == 0.0f; }));
    EXPECT_EQ(processor.audioEnergy().size(), 10u);
}

TEST(LiveCapture, PauseResumeAndDevices) {
    Sources sources{PcmAudio{tone(0.5, 16000, 0.5f), 16000, 1}, {"mic-a", "mic-b"}};
    AudioProcessor processor(sources.factory());
    int calls = 0;
    // Starting with a named device selects it on the source and records it as the last input
    // device.
    ASSERT_TRUE(processor.startRecordingLive(std::string("mic-a"), [&](const std::vector<float>&) { ++calls; }));
    EXPECT_EQ(processor.lastInputDevice(), "mic-a");
    EXPECT_EQ(sources.last->selectedDevice(), "mic-a");
    ASSERT_TRUE(sources.last->waitUntilDelivered(std::chrono::seconds(5)));
    processor.pauseRecording();
    const int callsBefore = calls;

    // The same device and no callback: the same engine starts again and keeps the callback.
    ASSERT_TRUE(processor.resumeRecordingLive(std::string("mic-a")));
    EXPECT_EQ(sources.made, 1);
    // Two starts on the same engine: the first start and this resume.
    EXPECT_EQ(sources.last->startCount(), 2);
    ASSERT_TRUE(sources.last->waitUntilDelivered(std::chrono::seconds(5)));
    processor.pauseRecording();
    EXPECT_GT(calls, callsBefore);

    // Another device: a new engine; the remembered device stays the one of the start.
    ASSERT_TRUE(processor.resumeRecordingLive(std::string("mic-b")));
    EXPECT_EQ(sources.made, 2);
    EXPECT_EQ(processor.lastInputDevice(), "mic-a");
    processor.stopRecording();

    // A device that cannot be selected does not stop the capture.
    LogCapture log;
    // An unknown device only logs an error; the capture still starts on the source's default.
    ASSERT_TRUE(processor.startRecordingLive(std::string("gone")));
    EXPECT_TRUE(log.contains("Error selecting input device gone"));
    processor.stopRecording();

    // A catalog with one named device and one with an empty id. getAudioDevices leaves out the one
    // with the empty id.
    struct Catalog : platform::audio::DeviceCatalog {
        std::vector<platform::audio::AudioDeviceInfo> inputDevices() override { return {{"alsa_input.usb", "USB Mic"}, {"", "Nameless"}}; }
        std::optional<platform::audio::AudioDeviceInfo> defaultInputDevice() override { return std::nullopt; }
        std::unique_ptr<Watch> watchDevices(std::function<void()>) override { return nullptr; }
    } catalog;
    EXPECT_EQ(AudioProcessor::getAudioDevices(catalog), (std::vector<AudioDevice>{{"alsa_input.usb", "USB Mic"}}));
}

TEST(LiveCapture, StreamingAndFailedStarts) {
    Sources sources{PcmAudio{tone(0.5, 16000, 0.5f), 16000, 1}};
    AudioProcessor processor(sources.factory());
    auto stream = processor.startStreamingRecordingLive();
    std::size_t received = 0;
    // Pulls buffers until the whole half-second tone, 8000 samples at 16 kHz, has arrived.
    while (received < 8000) {
        auto buffer = stream->next();
        ASSERT_TRUE(buffer);
        received += buffer->size();
    }
    // Exactly 8000: the stream delivers nothing beyond the source audio.
    EXPECT_EQ(received, 8000u);
    stream->cancel();  // the consumer stops: so does the capture
    EXPECT_FALSE(processor.isRecording());
    // Cancelling the stream also clears the buffer callback the streaming start had installed.
    EXPECT_FALSE(processor.audioBufferCallback());

    // With empty audio, the file source reports noDevice, and startRecordingLive passes that
    // AudioError on.
    Sources silent{PcmAudio{}};
    AudioProcessor noDevice(silent.factory());
    auto failed = noDevice.startRecordingLive();
    ASSERT_FALSE(failed);
    EXPECT_EQ(std::get<AudioError>(failed.error()).kind, AudioError::Kind::noDevice);
    // The streaming form does not fail at the start. Its stream ends at once and carries the error
    // instead.
    auto ended = noDevice.startStreamingRecordingLive();
    EXPECT_FALSE(ended->next());
    ASSERT_TRUE(ended->error());

    // A processor built without a source factory refuses to start with microphoneUnavailable, and
    // stopping it afterwards is harmless.
    AudioProcessor withoutSource;
    auto refused = withoutSource.startRecordingLive();
    ASSERT_FALSE(refused);
    EXPECT_EQ(std::get<WhisperError>(refused.error()).kind(), WhisperError::Kind::microphoneUnavailable);
    withoutSource.stopRecording();
}

}  // namespace
