// Audio loading, mixing down, resampling, windows, and the energy measures.
#include "Murova/AudioProcessor.h"
#include "RecognizerTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <limits>

using namespace murova;
using namespace recognizer_test;

namespace {

// Returns the largest absolute sample value, or 0 for an empty vector, so an empty or silent read
// fails the peak checks below.
float peakOf(const std::vector<float>& samples) {
    float peak = 0;
    for (float s : samples) peak = std::max(peak, std::fabs(s));
    return peak;
}

// One 44.1 kHz stereo FLAC is checked three ways: its length after conversion to 16 kHz mono,
// whether a read in pieces matches a single read, and whether its shape matches the stored 16 kHz
// mono copy.
TEST(AudioLoading, FlacAt44kStereoBecomes16kMonoWithoutSeamsBetweenPieces) {
    auto file = AudioFileReader::open(speech("jfk.flac"));
    ASSERT_TRUE(file);
    ASSERT_EQ((*file)->sampleRate(), 44100);
    ASSERT_EQ((*file)->channelCount(), 2);
    // Source duration in seconds from the frame count. The 16 kHz read must match it within 0.5 %,
    // so about 11 s allows roughly 55 ms of difference.
    const double duration = static_cast<double>((*file)->length()) / 44100.0;

    auto whole = AudioProcessor::loadAudioAsFloatArray(speech("jfk.flac"));
    ASSERT_TRUE(whole);
    EXPECT_NEAR(static_cast<double>(whole->size()) / 16000.0, duration, duration * 0.005);
    // A peak above 0.1 shows that mixing the two channels did not cancel the speech or scale it to
    // near silence.
    EXPECT_GT(peakOf(*whole), 0.1f);

    // Pieces of 10000 frames: the one converter carries its state across every boundary and
    // the mix has one gain for the whole file, so the result matches the one-piece read.
    auto pieces = AudioProcessor::loadAudio(speech("jfk.flac"), ChannelMode::sumChannels(), 0.0, std::nullopt, 10000u);
    ASSERT_TRUE(pieces);
    EXPECT_EQ(pieces->format(), (AudioFormat{16000, 1}));
    auto pieceSamples = AudioProcessor::convertBufferToArray(*pieces);
    // The sizes must match exactly before the element loop, because that loop indexes pieceSamples
    // up to the size of whole.
    ASSERT_EQ(pieceSamples.size(), whole->size());
    float largest = 0;
    for (std::size_t i = 0; i < whole->size(); ++i) largest = std::max(largest, std::fabs(pieceSamples[i] - (*whole)[i]));
    // A largest difference under 1e-5 leaves room only for rounding. A converter reset or a
    // different gain at any 10000-frame boundary would show up here.
    EXPECT_LT(largest, 1e-5f);

    // The same speech as the 16 kHz copy: correlation of the two near 1.
    auto reference = AudioProcessor::loadAudioAsFloatArray(speech("jfk_16k_mono.wav"));
    ASSERT_TRUE(reference);
    // Only the common length is compared, since the two decodes may differ by a few samples.
    const std::size_t n = std::min(reference->size(), whole->size());
    double dot = 0, a = 0, b = 0;
    for (std::size_t i = 0; i < n; ++i) {
        dot += (*reference)[i] * (*whole)[i];
        a += (*reference)[i] * (*reference)[i];
        b += (*whole)[i] * (*whole)[i];
    }
    // Normalised correlation is the dot product divided by the product of the two norms. It is 1
    // for identical shapes at any level, so it ignores gain differences between the two files.
    EXPECT_GT(dot / std::sqrt(a * b), 0.95);
}

TEST(AudioLoading, SpansOfAFile) {
    const auto path = speech("jfk_16k_mono.wav");
    auto all = AudioProcessor::loadAudioAsFloatArray(path);
    ASSERT_TRUE(all);
    auto second = AudioProcessor::loadAudioAsFloatArray(path, ChannelMode::sumChannels(), 1.0, 2.0);
    ASSERT_TRUE(second);
    // Seconds 1.0 to 2.0 at 16 kHz give exactly 16000 samples. The first of them must equal sample
    // 16000 of the whole read, so the span start is neither shifted nor interpolated.
    ASSERT_EQ(second->size(), 16000u);
    EXPECT_EQ((*second)[0], (*all)[16000]);

    // A zero-length span, a reversed span and a span wholly past the end of the file each give an
    // empty but successful result, not an error.
    for (auto [start, end] : {std::pair{2.0, 2.0}, std::pair{3.0, 1.0}, std::pair{60.0, 70.0}}) {
        auto none = AudioProcessor::loadAudioAsFloatArray(path, ChannelMode::sumChannels(), start, end);
        ASSERT_TRUE(none);
        EXPECT_TRUE(none->empty()) << start << " " << end;
    }
    // Ogg Opus reads as well, to the length of its 16 kHz WAV copy.
    auto opus = AudioProcessor::loadAudioAsFloatArray(speech("fleurs/fleurs-en-000.ogg"));
    auto wav = AudioProcessor::loadAudioAsFloatArray(speech("fleurs/fleurs-en-000_16k.wav"));
    ASSERT_TRUE(opus);
    ASSERT_TRUE(wav);
    EXPECT_NEAR(static_cast<double>(opus->size()), static_cast<double>(wav->size()), wav->size() * 0.005);

    // And MP3: one second at 44.1 kHz.
    TempFolder folder;
    const auto mp3 = (folder.path() / "tone.mp3").string();
    // The MP3 is encoded here with libsndfile. If the linked library cannot write MPEG Layer III,
    // the assertion stops the test and reports sf_strerror.
    SF_INFO info{};
    info.samplerate = 44100;
    info.channels = 1;
    info.format = SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III;
    SNDFILE* file = sf_open(mp3.c_str(), SFM_WRITE, &info);
    ASSERT_NE(file, nullptr) << sf_strerror(nullptr);
    const auto samples = tone(1.0, 44100, 0.5f);
    // One second of the support helper's tone at level 0.5; the peak check below expects that
    // level back within 0.05.
    sf_writef_float(file, samples.data(), static_cast<sf_count_t>(samples.size()));
    sf_close(file);
    auto decoded = AudioProcessor::loadAudioAsFloatArray(mp3);
    ASSERT_TRUE(decoded);
    // 44100 frames resampled to 16 kHz give 16000 samples. The 80-sample (5 ms) slack allows for
    // the frames MP3 coding adds or drops at the edges.
    EXPECT_NEAR(static_cast<double>(decoded->size()), 16000.0, 80.0);
    EXPECT_NEAR(peakOf(*decoded), 0.5f, 0.05f);
}

// Correlation of two signals over their common length.
double correlation(const std::vector<float>& x, const std::vector<float>& y) {
    // Sums in double over the shorter length. If either signal is all zero, the result is 0/0,
    // which is NaN, and every EXPECT_GT against it fails.
    const std::size_t n = std::min(x.size(), y.size());
    double dot = 0, a = 0, b = 0;
    for (std::size_t i = 0; i < n; ++i) {
        dot += static_cast<double>(x[i]) * y[i];
        a += static_cast<double>(x[i]) * x[i];
        b += static_cast<double>(y[i]) * y[i];
    }
    return dot / std::sqrt(a * b);
}

TEST(AudioLoading, PhoneAndBrowserRecordingsReadLikeTheirWav) {
    // The test is skipped, not failed, when no ffmpeg is on the path, because the compressed files
    // are made at run time.
    if (std::system("command -v ffmpeg >/dev/null 2>&1") != 0) GTEST_SKIP() << "ffmpeg is not installed (scripts/setup installs it)";
    const auto wavPath = speech("jfk_16k_mono.wav");
    auto wav = AudioProcessor::loadAudioAsFloatArray(wavPath);
    ASSERT_TRUE(wav);
    TempFolder folder;
    // Cutting to 64000 samples (4 s at 16 kHz) matches the -t 4 given to ffmpeg, so length,
    // correlation and peak compare the same stretch of speech.
    wav->resize(4 * 16000);
    // AAC in an MP4 container at 44.1 kHz (as phones record) and Opus in WebM (as browsers
    // record; its decoder runs at 48 kHz), both made from the first 4 s of the WAV.
    const struct {
        const char* name;
        const char* arguments;
    } formats[] = {
        {"speech.m4a", "-ar 44100 -c:a aac -b:a 192k"},
        {"speech.webm", "-c:a libopus -b:a 128k"},
    };
    // One ffmpeg run writes both (its start-up is most of the time).
    std::string command = "ffmpeg -nostdin -loglevel error -y -t 4 -i '" + wavPath + "'";
    // In ffmpeg, each output path takes the options written just before it, so one command line
    // with two outputs yields both files. The paths are single-quoted for the shell.
    for (const auto& format : formats) command += std::string(" ") + format.arguments + " '" + (folder.path() / format.name).string() + "'";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    for (const auto& format : formats) {
        const auto path = folder.path() / format.name;
        auto decoded = AudioProcessor::loadAudioAsFloatArray(path.string());
        // The streamed message runs only when the assertion fails, so decoded.error() is never
        // read on a successful result.
        ASSERT_TRUE(decoded) << format.name << ": " << decoded.error().message();
        EXPECT_NEAR(static_cast<double>(decoded->size()), static_cast<double>(wav->size()), wav->size() * 0.005) << format.name;
        EXPECT_GT(correlation(*wav, *decoded), 0.95) << format.name;
        // A peak within 0.1 of the WAV's shows that lossy decoding kept the level, not just the
        // shape that the correlation checks.
        EXPECT_NEAR(peakOf(*decoded), peakOf(*wav), 0.1f) << format.name;
    }

    // What neither library reads still fails with both reasons.
    const auto broken = (folder.path() / "broken.m4a").string();
    // The temporary ofstream writes and closes at the end of this statement, so the file is
    // complete before it is read.
    std::ofstream(broken) << "not audio";
    auto refused = AudioProcessor::loadAudioAsFloatArray(broken);
    ASSERT_FALSE(refused);
    // rfind(prefix, 0) == 0 checks only that the message starts with this prefix. The reasons
    // after it come from the two libraries and can vary.
    EXPECT_EQ(refused.error().message().rfind("The audio file " + broken + " could not be opened: ", 0), 0u)
        << refused.error().message();
}

TEST(AudioLoading, NonFiniteSamplesOfAFileReadAsSilence) {
    TempFolder folder;
    auto samples = tone(1.0, 16000, 0.5f);
    // Three non-finite values are placed at known indices of a one-second 16 kHz tone.
    samples[100] = std::numeric_limits<float>::quiet_NaN();
    samples[200] = std::numeric_limits<float>::infinity();
    samples[300] = -std::numeric_limits<float>::infinity();
    const auto path = folder.path() / "damaged.wav";
    writeWav(path, samples, 16000, 1);
    // Straight read (16 kHz mono) and through the resampler (as 8 kHz stereo).
    auto direct = AudioProcessor::loadAudioAsFloatArray(path.string());
    ASSERT_TRUE(direct);
    ASSERT_EQ(direct->size(), samples.size());
    // Without resampling, each damaged sample comes back as exactly zero at its own index.
    for (std::size_t i : {100u, 200u, 300u}) EXPECT_EQ((*direct)[i], 0.0f) << i;
    std::vector<float> stereo;
    for (float s : samples) stereo.insert(stereo.end(), {s, s});
    // The same path is rewritten as 8 kHz stereo, so the read must mix down and resample. Indices
    // no longer line up, so every output sample is checked for being finite instead.
    writeWav(path, stereo, 8000, 2);
    auto resampled = AudioProcessor::loadAudioAsFloatArray(path.string());
    ASSERT_TRUE(resampled);
    EXPECT_TRUE(std::all_of(resampled->begin(), resampled->end(), [](float s) { return std::isfinite(s); }));
    // A peak near 0.5 shows that the rest of the tone survives the mix and the resampling at its
    // level.
    EXPECT_NEAR(peakOf(*resampled), 0.5f, 0.1f);
}

TEST(AudioLoading, MissingAndBrokenFiles) {
    TempFolder folder;
    const auto missing = (folder.path() / "missing.wav").string();
    const auto broken = (folder.path() / "broken.wav").string();
    std::ofstream(broken) << "not audio";

    // The list form returns one result per path, in input order. A failure for one path does not
    // stop the others.
    auto results = AudioProcessor::loadAudio({speech("jfk_16k_mono.wav"), missing, broken});
    ASSERT_EQ(results.size(), 3u);
    EXPECT_TRUE(results[0]);
    ASSERT_FALSE(results[1]);
    // The missing path must give this exact error, message included; the broken file is only
    // checked for its error kind.
    EXPECT_EQ(results[1].error(), WhisperError::loadAudioFailed("Resource path does not exist " + missing));
    ASSERT_FALSE(results[2]);
    EXPECT_EQ(results[2].error().kind(), WhisperError::Kind::loadAudioFailed);

    // The result of loadAudioAsync is checked directly here and carries the same message as the
    // list form.
    auto buffer = AudioProcessor::loadAudioAsync(missing);
    ASSERT_FALSE(buffer);
    EXPECT_EQ(buffer.error().message(), "Resource path does not exist " + missing);
}

TEST(AudioLoading, ChannelModesOfAStereoFile) {
    TempFolder folder;
    const auto left = tone(0.5, 44100, 0.5f);
    const auto right = tone(0.5, 44100, 0.25f);
    std::vector<float> interleaved;
    for (std::size_t i = 0; i < left.size(); ++i) {
        interleaved.push_back(left[i]);
        interleaved.push_back(-right[i]);  // opposite phase: a plain sum would lose level
    }
    const auto path = (folder.path() / "stereo.wav").string();
    writeWav(path, interleaved, 44100, 2);

    struct Case {
        ChannelMode mode;
        float peak;
        bool logsDefault;
    };
    // Expected peaks: summing both channels gives 0.5, the louder channel's peak, even though the
    // channels partly cancel. An empty index list reads like the default sum. Only the
    // out-of-range list {5} logs the fallback to channel 0; specificChannel(7) falls back
    // silently. The duplicated list {1, 1} gives 0.25, channel 1's level alone, not twice it.
    const Case cases[] = {
        {ChannelMode::sumChannels(), 0.5f, false},  // rescaled to the louder channel's peak
        {ChannelMode::sumChannels(std::vector<int>{}), 0.5f, false},
        {ChannelMode::specificChannel(1), 0.25f, false},
        {ChannelMode::specificChannel(7), 0.5f, false},  // no such channel: channel 0
        {ChannelMode::sumChannels(std::vector<int>{5}), 0.5f, true},
        {ChannelMode::sumChannels(std::vector<int>{1, 1}), 0.25f, false},
    };
    for (const auto& c : cases) {
        LogCapture log;
        auto samples = AudioProcessor::loadAudioAsFloatArray(path, c.mode);
        ASSERT_TRUE(samples);
        // Half a second at 44.1 kHz becomes 8000 samples at 16 kHz, with two samples of slack.
        EXPECT_NEAR(samples->size(), 8000u, 2u);
        // Printing the mode as JSON names the case that failed.
        EXPECT_NEAR(peakOf(*samples), c.peak, 0.01f) << Json(c.mode).dump();
        EXPECT_EQ(log.contains("No valid channel indices provided, defaulting to first channel"), c.logsDefault);
    }

    AudioPCMBuffer mono({44100, 1}, 3);
    mono.setFrameLength(3);
    // The buffer is already mono, so the nonexistent channel 4 is not an error and the 44.1 kHz
    // one-channel format is kept.
    auto same = AudioProcessor::convertToMono(mono, ChannelMode::specificChannel(4));
    ASSERT_TRUE(same);
    EXPECT_EQ(same->format(), mono.format());
}

TEST(AudioLoading, ChannelModeJson) {
    // Each mode encodes as an object with one key naming its case and the payload under "_0". The
    // argument-less sumChannels encodes as an empty object.
    const std::pair<ChannelMode, const char*> cases[] = {
        {ChannelMode::specificChannel(1), R"({"specificChannel":{"_0":1}})"},
        {ChannelMode::sumChannels(), R"({"sumChannels":{}})"},
        {ChannelMode::sumChannels(std::vector<int>{0, 2}), R"({"sumChannels":{"_0":[0,2]}})"},
    };
    for (const auto& [mode, text] : cases) {
        EXPECT_EQ(Json(mode).dump(), text);
        auto decoded = decodeJsonText<ChannelMode>(text);
        ASSERT_TRUE(decoded) << text;
        EXPECT_EQ(*decoded, mode);
        // Equal values must hash equally, so the decoded mode and the original give the same hash.
        EXPECT_EQ(std::hash<ChannelMode>{}(*decoded), std::hash<ChannelMode>{}(mode));
    }
    // sumChannels with no list and with an empty list are distinct values, even though both read
    // alike in the channel-mode test.
    EXPECT_NE(ChannelMode::sumChannels(), ChannelMode::sumChannels(std::vector<int>{}));
    // Zero keys and two keys both fail as typeMismatch with the same description.
    for (const char* bad : {"{}", R"({"sumChannels":{},"specificChannel":{"_0":1}})"}) {
        auto decoded = decodeJsonText<ChannelMode>(bad);
        ASSERT_FALSE(decoded);
        EXPECT_EQ(decoded.error().kind, CodingError::Kind::typeMismatch);
        EXPECT_EQ(decoded.error().debugDescription, "Invalid number of keys found, expected one.");
    }
}

TEST(AudioBuffers, PadOrTrimAndAppend) {
    LogCapture log;
    std::vector<float> samples(100, 0.5f);
    // 100 samples padded to a 480000-sample window: the 100 values are copied and everything after
    // them is zero.
    auto window = AudioProcessor::padOrTrimAudio(samples, 0, 480000);
    ASSERT_TRUE(window);
    ASSERT_EQ(window->count(), 480000);
    EXPECT_EQ(window->floatAt(99), 0.5f);
    EXPECT_EQ(window->floatAt(100), 0.0f);
    // Start 90 with length 5 takes indices 90 to 94, all inside the 100 samples, so nothing is
    // padded.
    auto trimmed = AudioProcessor::padOrTrimAudio(samples, 90, 5);
    ASSERT_TRUE(trimmed);
    EXPECT_EQ(trimmed->toFloats(), std::vector<float>(5, 0.5f));
    // A start equal to the size (100) is refused and logged, even though the window would
    // otherwise be all padding.
    EXPECT_FALSE(AudioProcessor::padOrTrimAudio(samples, 100, 480000));
    EXPECT_TRUE(log.contains("startIndex is outside the buffer size"));
    AudioProcessor processor;
    // The instance method padOrTrim signals failure with a null pointer rather than an error
    // value, and a start of -1 counts as a failure.
    EXPECT_NE(processor.padOrTrim(samples, 0, 10), nullptr);
    EXPECT_EQ(processor.padOrTrim(samples, -1, 10), nullptr);

    AudioPCMBuffer destination({16000, 1}, 5);
    AudioPCMBuffer source({16000, 1}, 4);
    for (int i = 0; i < 4; ++i) source.channelData(0)[i] = static_cast<float>(i + 1);
    source.setFrameLength(4);
    // Copies source frames 1 to 3 (values 2, 3, 4) into the empty five-frame destination.
    EXPECT_TRUE(destination.appendContents(source, 1, 3));
    EXPECT_TRUE(destination.appendContents(source, 0, 4));  // only two frames fit
    EXPECT_EQ(destination.frameLength(), 5);
    // After the second append the destination holds 2, 3, 4, then the first two source frames, 1
    // and 2. The clipped append still returns true and logs the reduction.
    EXPECT_EQ(std::vector<float>(destination.channelData(0), destination.channelData(0) + 5),
              (std::vector<float>{2, 3, 4, 1, 2}));
    EXPECT_TRUE(log.contains("Insufficient space in buffer, reducing frame count to fit"));
    // A 44.1 kHz source does not match the 16 kHz destination, so even an empty append fails on
    // the format.
    EXPECT_FALSE(destination.appendContents(AudioPCMBuffer({44100, 1}, 1), 0, 0));
    EXPECT_TRUE(log.contains("Format mismatch"));
    // Start 2 with 3 frames needs frames 2 to 4, but the source has only four frames (0 to 3).
    EXPECT_FALSE(destination.appendContents(source, 2, 3));
    EXPECT_TRUE(log.contains("Insufficient audio in buffer"));

    // Six values at width 3 and height 2: 12 bytes per row means three four-byte floats per row,
    // 24 bytes in all.
    auto image = AudioProcessor::createWaveformImage(std::vector<float>(6, 1.0f), 3, 2);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->bytesPerRow, 12);
    EXPECT_EQ(image->pixels.size(), 24u);
    EXPECT_EQ(image->pixels[3], 0x3f);  // 1.0f little-endian: 00 00 80 3f
    // Five values cannot fill a 3 by 2 image, and a width of 1.5 is not whole, so both are
    // refused.
    EXPECT_FALSE(AudioProcessor::createWaveformImage(std::vector<float>(5, 1.0f), 3, 2));
    EXPECT_FALSE(AudioProcessor::createWaveformImage(std::vector<float>(6, 1.0f), 1.5, 2));

    // All four frames come back despite the argument 3.
    auto copied = AudioProcessor::convertBufferToArray(source, 3);
    EXPECT_EQ(copied, (std::vector<float>{1, 2, 3, 4}));
    EXPECT_EQ(source.channelData(0)[3], 0.0f);  // consumed
}

TEST(EnergyMeasures, RelativeEnergyAndVoiceDetection) {
    struct Relative {
        float level;
        std::optional<float> reference;
        float expected;
    };
    // The expected values fit a scale that is linear in decibels. With no reference, 0.001 (−60
    // dB) gives 0, 1.0 (0 dB) gives 1 and 0.0316228 (−30 dB) gives 0.5. With reference 0.01 (−40
    // dB), 0.1 (−20 dB) sits halfway at 0.5 and 0.001, below the reference, gives 0. Silence gives
    // 0.
    for (const auto& c : {Relative{0.001f, std::nullopt, 0.0f}, Relative{1.0f, std::nullopt, 1.0f},
                          Relative{0.0f, std::nullopt, 0.0f}, Relative{0.0316228f, std::nullopt, 0.5f},
                          Relative{0.1f, 0.01f, 0.5f}, Relative{0.001f, 0.01f, 0.0f}}) {
        std::vector<float> samples(160, c.level);
        EXPECT_NEAR(AudioProcessor::calculateRelativeEnergy(samples, c.reference), c.expected, 1e-4f) << c.level;
    }
    // max and min are over absolute values (0.5 from −0.5, 0.1 from ±0.1), and avg is the root
    // mean square, as the third check computes.
    const auto measures = AudioProcessor::calculateEnergy(std::vector<float>{-0.5f, 0.25f, 0.1f, -0.1f});
    EXPECT_FLOAT_EQ(measures.max, 0.5f);
    EXPECT_FLOAT_EQ(measures.min, 0.1f);
    EXPECT_NEAR(measures.avg, std::sqrt((0.25 + 0.0625 + 0.01 + 0.01) / 4), 1e-6);

    // 40 values: index i holds i / 100. The threshold picks which of them count.
    std::vector<float> energies;
    // In these cases ten values make one second, so 3 s selects the newest 30. A duration of 0.05
    // s covers less than one value and never counts as a detection, even at threshold 0.
    for (int i = 0; i < 40; ++i) energies.push_back(static_cast<float>(i) / 100.0f);
    struct Detect {
        float seconds;
        float threshold;
        bool expected;
    };
    for (const auto& c : {Detect{3, 0.285f, true},   // newest 30: indices 10..39, first 20: 10..29
                          Detect{3, 0.29f, false},   // index 30 lies outside the first 20
                          Detect{1, 0.385f, true},   // newest 10: 30..39, all looked at
                          Detect{1, 0.39f, false},  Detect{0.05f, 0.0f, false},
                          Detect{100, 0.285f, true},  // all 40: the first 30 of them
                          Detect{100, 0.29f, false}}) {
        EXPECT_EQ(AudioProcessor::isVoiceDetected(energies, c.seconds, c.threshold), c.expected)
            << c.seconds << " " << c.threshold;
    }
    // An empty energy list is never a detection.
    EXPECT_FALSE(AudioProcessor::isVoiceDetected({}, 3, 0.0f));

    std::vector<float> quiet(3200, 0.0f);
    // 1600 samples of silence are followed by 1600 samples at 0.5. The single expected range
    // starts where the signal does and ends at the buffer's end, leaving out the silent first
    // half.
    std::fill(quiet.begin() + 1600, quiet.end(), 0.5f);
    const auto ranges = AudioProcessor::calculateNonSilentChunks(quiet);
    ASSERT_EQ(ranges.size(), 1u);
    EXPECT_EQ(ranges[0], (IndexRange{1600, 3200}));
}

}  // namespace
