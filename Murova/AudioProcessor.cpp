/*
 * Turns audio files into 16000 Hz mono float samples, and records live input into a growing sample
 * buffer with one energy record per buffer. To load a file, the code seeks to a frame span;
 * streamFile then reads that span in bounded pieces, mixes each piece through mixToMono into a
 * shared MixPeaks, resamples all pieces with one converter, and hands them to a sink that appends
 * them to a buffer or vector, with the peak-based gain applied once at the end. Live capture
 * builds an Engine whose source handler, tap, downmixes, resamples and cuts the audio into
 * minBufferLength pieces for processBuffer. processBuffer appends samples and an energy record
 * under mutex_, then calls the callback outside the lock. Start, pause, resume and stop swap or
 * stop the engine under mutex_, and a shared Liveness record lets stream termination handlers
 * reach the processor only while it exists.
 */
#include "Murova/AudioProcessor.h"

#include "Murova/EnergyVAD.h"
#include "OstrelCore/Logging.h"
#include "OstrelCore/NumberFormat.h"
#include "OstrelCore/NumericCast.h"
#include "platform/core/Processors.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <atomic>
#include <thread>
#include <limits>

namespace murova {

using ostrelcore::formatFixed;
using ostrelcore::Logging;
using platform::core::Expected;
using platform::core::unexpected;

namespace {

// The rate every file load and live capture is brought to; a file already at this rate and mono is
// read without conversion.
constexpr double kSampleRate = 16000.0;
// Frames read per piece when the caller gives no size or zero; it bounds the input buffer, not the
// output.
constexpr std::uint32_t kDefaultReadFrames = 1323000;

// A time in seconds as a frame index of the file, truncated; NaN and negatives give 0.
std::int64_t frameAt(double seconds, double rate, std::int64_t length) {
    const auto frame = ostrelcore::checkedTruncate<std::int64_t>(seconds * rate);
    // When truncation yields no value, a positive time maps to the end of the file and anything
    // else to 0. Otherwise the frame is clamped to [0, length]: 1.5 s at 44100 Hz is frame 66150.
    if (!frame) return seconds > 0 ? length : 0;
    return std::clamp<std::int64_t>(*frame, 0, length);
}

// Peaks seen while summing channels: the loudest kept channel and the unscaled sum. The
// mix is scaled once, by their ratio over everything mixed, so the gain is the same for every
// piece of a file.
struct MixPeaks {
    // Largest absolute sample over every kept channel of every piece mixed into this record.
    float channelPeak = 0;
    // Largest absolute value of the summed mix, kept as a maximum across all pieces.
    float sumPeak = 0;
    // Set only when channels are actually summed; a single or specific channel keeps a gain of 1.
    bool scaled = false;
    // Brings the mix's peak back to the loudest channel's: two in-phase channels peaking at 0.5
    // sum to 1.0, giving 0.5 / 1.0 = 0.5. The 0.0001 floor keeps an all-silent mix from dividing
    // by zero.
    float scale() const { return scaled ? channelPeak / std::max(sumPeak, 0.0001f) : 1.0f; }
};

// The buffer's channels mixed by the mode, unscaled; the buffer itself (a null-deleting
// pointer) when it has one channel. Null, with an error line, when it cannot be mixed.
std::shared_ptr<const AudioPCMBuffer> mixToMono(const AudioPCMBuffer& buffer, const ChannelMode& mode, MixPeaks& peaks) {
    const int channelCount = buffer.format().channelCount;
    // A mono buffer is passed through without copying; the no-op deleter leaves ownership with the
    // caller, so the result must not outlive buffer.
    if (channelCount < 2) return std::shared_ptr<const AudioPCMBuffer>(&buffer, [](const AudioPCMBuffer*) {});
    if (!buffer.hasChannelData()) {
        Logging::error("Buffer did not contain floatChannelData.");
        return nullptr;
    }
    // Same rate and capacity as the input, one channel, with the input's frame length.
    auto mono = std::make_shared<AudioPCMBuffer>(AudioFormat{buffer.format().sampleRate, 1}, buffer.frameCapacity());
    mono->setFrameLength(buffer.frameLength());
    const std::int64_t frames = buffer.frameLength();
    float* out = mono->channelData(0);
    auto copyChannel = [&](int channel) { std::copy(buffer.channelData(channel), buffer.channelData(channel) + frames, out); };

    if (const auto* specific = mode.asSpecificChannel()) {
        // An out-of-range specific channel falls back to channel 0; no gain is recorded.
        copyChannel(specific->channel >= 0 && specific->channel < channelCount ? specific->channel : 0);
        return mono;
    }
    std::vector<int> kept;
    // Any mode that is not a specific channel is taken as a sum-channels mode here.
    const auto& list = mode.asSumChannels()->channels;
    if (list && !list->empty()) {
        // Out-of-range indices are dropped; a repeated index is kept each time, so that channel is
        // added more than once.
        for (int c : *list) {
            if (c >= 0 && c < channelCount) kept.push_back(c);
        }
        // If every listed index was invalid, channel 0 is copied and peaks is left untouched, so
        // the gain stays 1.
        if (kept.empty()) {
            copyChannel(0);
            Logging::debug("No valid channel indices provided, defaulting to first channel");
            return mono;
        }
    } else {
        // No list, or an empty one, sums every channel.
        for (int c = 0; c < channelCount; ++c) kept.push_back(c);
    }
    peaks.scaled = true;
    for (int c : kept) {
        const float* in = buffer.channelData(c);
        for (std::int64_t f = 0; f < frames; ++f) {
            peaks.channelPeak = std::max(peaks.channelPeak, std::fabs(in[f]));
            // The sum builds up in out channel by channel, while channelPeak tracks each kept
            // input sample.
            out[f] += in[f];
        }
    }
    // sumPeak is measured only after all kept channels are added, and it keeps its maximum across
    // pieces because the caller reuses one peaks record.
    for (std::int64_t f = 0; f < frames; ++f) peaks.sumPeak = std::max(peaks.sumPeak, std::fabs(out[f]));
    return mono;
}

// 16000 Hz mono pieces of a file, in order, not yet scaled by the mix's gain.
using PieceSink = std::function<bool(const AudioPCMBuffer& piece)>;

// Reads the file from its position up to endPosition in pieces of at most maxReadFrames,
// mixes each down by the channel mode and resamples it with one converter for the whole
// span, so no piece boundary leaves a seam. Logs the cause and gives false on failure.
// Gives the gain to apply to everything the sink received (resampling is linear, so scaling
// the output equals scaling the mix).
std::optional<float> streamFile(AudioFileReader& file, const ChannelMode& mode, std::int64_t endPosition,
                                std::uint32_t maxReadFrames, double outputRate, const PieceSink& sink) {
    const double sourceRate = file.sampleRate();
    // Zero means the default piece size.
    if (maxReadFrames == 0) maxReadFrames = kDefaultReadFrames;
    // A short span needs no more room than it has frames.
    const auto remaining = std::max<std::int64_t>(endPosition - file.framePosition(), 1);
    // Capacity is the piece size or the span, whichever is smaller, and at least 1: a 1000-frame
    // span reads into a 1000-frame buffer.
    AudioPCMBuffer input(file.processingFormat(), std::min<std::int64_t>(maxReadFrames, remaining));
    std::unique_ptr<AudioConverter> converter;
    // A converter is made only when the rates differ; it is mono to mono because pieces are mixed
    // before they are converted.
    if (sourceRate != outputRate) {
        converter = AudioConverter::make({sourceRate, 1}, {outputRate, 1});
        if (!converter) {
            Logging::error("Failed to create audio converter");
            return std::nullopt;
        }
    }
    // With no converter there is nothing to flush; otherwise flushed becomes true only once a
    // piece has been sent with endOfInput set.
    bool flushed = converter == nullptr;
    MixPeaks peaks;
    // Starts from the file's current position, which the caller sets beforehand.
    std::int64_t position = file.framePosition();
    while (position < endPosition) {
        // The last piece is shortened to end exactly at endPosition.
        const std::int64_t piece = std::min<std::int64_t>(input.frameCapacity(), endPosition - position);
        Logging::debug("Resampling " + formatFixed(static_cast<double>(position) / sourceRate, 2) + "s - " +
                       formatFixed(static_cast<double>(position + piece) / sourceRate, 2) + "s");
        if (auto read = file.read(input, piece); !read) {
            Logging::error("Error reading audio file: " + read.error());
            return std::nullopt;
        }
        if (input.frameLength() == 0) break;  // the file ended before its stated length
        // The same peaks record collects across every piece, so one gain covers the whole span.
        auto mono = mixToMono(input, mode, peaks);
        if (!mono) {
            Logging::error("Failed to process audio channels");
            return std::nullopt;
        }
        // The piece that reaches endPosition is converted with endOfInput set, so the converter
        // releases the frames it holds back.
        const bool last = position + input.frameLength() >= endPosition;
        if (converter) {
            auto resampled = AudioProcessor::resampleBuffer(*mono, *converter, last);
            if (!resampled) {
                Logging::error("Failed to resample audio chunk");
                return std::nullopt;
            }
            flushed = last;
            if (!sink(*resampled)) {
                Logging::error("Failed to append audio chunk");
                return std::nullopt;
            }
        } else if (!sink(*mono)) {
            Logging::error("Failed to append audio chunk");
            return std::nullopt;
        }
        position += input.frameLength();
    }
    if (!flushed) {
        // Reached when the file ended early or the span was empty: an empty buffer in the
        // converter's input format, marked as the end, lets the converter's remaining output reach
        // the sink.
        auto tail = AudioProcessor::resampleBuffer(AudioPCMBuffer({sourceRate, 1}, 0), *converter, true);
        if (!tail || !sink(*tail)) {
            Logging::error("Failed to resample audio chunk");
            return std::nullopt;
        }
    }
    // The gain is returned rather than applied because earlier pieces are already in the sink.
    return peaks.scale();
}

// Root mean square, accumulated in double; empty input gives 0. For example, [3, 4] gives sqrt((9
// + 16) / 2) ≈ 3.54. Skipped non-finite samples still count in the divisor.
float rootMeanSquare(std::span<const float> samples) {
    if (samples.empty()) return 0.0f;
    double sum = 0;
    // A non-finite sample counts as silence: one must not make the whole frame unreadable.
    for (float s : samples) sum += std::isfinite(s) ? static_cast<double>(s) * s : 0.0;
    return static_cast<float>(std::sqrt(sum / static_cast<double>(samples.size())));
}

// Clamps a ratio to [0, 1]; NaN and negatives, including -infinity from the log of silence, give
// 0.
float limitedRelative(float value) {
    if (std::isnan(value) || value < 0) return 0.0f;
    return std::min(value, 1.0f);
}

}  // namespace

// ---------------------------------------------------------------- loading

Expected<AudioPCMBuffer, WhisperError> AudioProcessor::loadAudio(const std::string& fromPath, const ChannelMode& channelMode,
                                                                 std::optional<double> startTime,
                                                                 std::optional<double> endTime,
                                                                 std::optional<std::uint32_t> maxReadFrameSize) {
    // Opening failures pass through unchanged; the rest is done by the reader overload.
    auto file = AudioFileReader::open(fromPath);
    if (!file) return unexpected(file.error());
    return loadAudio(**file, channelMode, startTime, endTime, maxReadFrameSize);
}

Expected<AudioPCMBuffer, WhisperError> AudioProcessor::loadAudio(AudioFileReader& fromFile, const ChannelMode& channelMode,
                                                                 std::optional<double> startTime,
                                                                 std::optional<double> endTime,
                                                                 std::optional<std::uint32_t> maxReadFrameSize) {
    const double rate = fromFile.sampleRate();
    const int channels = fromFile.channelCount();
    const std::int64_t length = fromFile.length();
    // A missing start means 0 and a missing end means the file's length; both go through frameAt,
    // so out-of-range times are clamped. An end before the start gives a zero frame count.
    const std::int64_t startFrame = frameAt(startTime.value_or(0.0), rate, length);
    const std::int64_t endFrame = endTime ? frameAt(*endTime, rate, length) : length;
    const std::int64_t frameCount = std::max<std::int64_t>(endFrame - startFrame, 0);
    // The position is set here because both paths below read from the current position.
    fromFile.setFramePosition(startFrame);

    AudioPCMBuffer result;
    // Already 16000 Hz mono: one read of exactly the span, with no mixing or resampling, so
    // channelMode goes unused.
    if (rate == kSampleRate && channels == 1) {
        result = AudioPCMBuffer(fromFile.processingFormat(), frameCount);
        if (auto read = fromFile.read(result, frameCount); !read) {
            return unexpected(WhisperError::loadAudioFailed("Failed to read audio file: " + read.error()));
        }
    } else {
        // Other formats go through the streaming path; maxReadFrameSize bounds the input pieces.
        auto resampled = resampleAudio(fromFile, kSampleRate, 1, channelMode, frameCount,
                                       maxReadFrameSize.value_or(kDefaultReadFrames));
        if (!resampled) return unexpected(WhisperError::loadAudioFailed("Failed to process audio buffer"));
        result = std::move(*resampled);
    }
    Logging::debug({"Audio source details - Sample Rate:", rate, "Hz, Channel Count:", channels,
                    ", Frame Length:", length, ", Duration:", static_cast<double>(length) / rate, "s"});
    Logging::debug({"Audio buffer details - Sample Rate:", result.format().sampleRate, "Hz, Channel Count:",
                    result.format().channelCount, ", Frame Length:", result.frameLength(),
                    ", Duration:", static_cast<double>(result.frameLength()) / result.format().sampleRate, "s"});
    Logging::logCurrentMemoryUsage("After loadAudio function");
    return result;
}

std::optional<AudioPCMBuffer> AudioProcessor::resampleAudio(AudioFileReader& fromFile, double toSampleRate,
                                                            int channelCount, const ChannelMode& channelMode,
                                                            std::optional<std::int64_t> frameCount,
                                                            std::uint32_t maxReadFrameSize) {
    const double sourceRate = fromFile.sampleRate();
    const std::int64_t start = fromFile.framePosition();
    // A missing count means the file's whole length, measured from the current position and cut at
    // the file's end by endPosition.
    const std::int64_t count = std::max<std::int64_t>(frameCount.value_or(fromFile.length()), 0);
    const std::int64_t endPosition = std::min(start + count, fromFile.length());
    // This path produces only mono output; any other channel count is refused.
    if (!(toSampleRate > 0) || channelCount != 1) {
        Logging::error("Failed to create output audio format");
        return std::nullopt;
    }
    Logging::debug("Resampling " + formatFixed(static_cast<double>(count) / sourceRate, 2) + " seconds of audio");
    // The converter may give a frame more or less than the exact ratio; a frame of room
    // keeps the last one.
    const auto capacity = static_cast<std::int64_t>(static_cast<double>(count) / sourceRate * toSampleRate) + 1;
    // For example, 44100 frames at 44100 Hz converted to 16000 Hz give a capacity of 16001.
    AudioPCMBuffer output({toSampleRate, 1}, capacity);
    const auto gain = streamFile(fromFile, channelMode, endPosition, maxReadFrameSize, toSampleRate,
                                 [&output](const AudioPCMBuffer& piece) {
                                     // A failed append ends the stream with an error.
                                     return output.appendContents(piece, 0, piece.frameLength());
                                 });
    if (!gain) return std::nullopt;
    float* out = output.channelData(0);
    // The gain is applied once to everything appended, so every piece gets the same scale.
    if (*gain != 1.0f) {
        for (std::int64_t f = 0; f < output.frameLength(); ++f) out[f] *= *gain;
    }
    return output;
}

std::optional<AudioPCMBuffer> AudioProcessor::resampleAudio(const AudioPCMBuffer& fromBuffer, double toSampleRate,
                                                            int channelCount) {
    // Unlike the file path, this one accepts any positive channel count and leaves the channel
    // mapping to the converter.
    if (!(toSampleRate > 0) || channelCount <= 0) {
        Logging::error("Failed to create output audio format");
        return std::nullopt;
    }
    auto converter = AudioConverter::make(fromBuffer.format(), {toSampleRate, channelCount});
    if (!converter) {
        Logging::error("Failed to create audio converter");
        return std::nullopt;
    }
    // The whole buffer is one input, so it is converted with endOfInput set.
    auto converted = resampleBuffer(fromBuffer, *converter, true);
    if (!converted) {
        Logging::error("Failed to resample buffer: " + converted.error().message());
        return std::nullopt;
    }
    return std::move(*converted);
}

Expected<AudioPCMBuffer, WhisperError> AudioProcessor::resampleBuffer(const AudioPCMBuffer& buffer, AudioConverter& with,
                                                                      bool endOfInput) {
    // The input must match the converter's format exactly, which is why streamFile builds its
    // empty tail buffer in that format.
    if (buffer.format() != with.inputFormat()) {
        return unexpected(WhisperError::audioProcessingFailed("Error converting audio: the buffer's format is not the converter's"));
    }
    std::vector<const float*> channels;
    for (int c = 0; c < buffer.format().channelCount; ++c) channels.push_back(buffer.channelData(c));
    std::vector<float> interleaved;
    std::string errorText;
    // The converter writes interleaved output; the loop below splits it into the output's
    // channels.
    if (!with.convert(channels, buffer.frameLength(), endOfInput, interleaved, errorText)) {
        return unexpected(WhisperError::audioProcessingFailed("Error converting audio: " + errorText));
    }
    const int outChannels = with.outputFormat().channelCount;
    // Integer division drops any trailing partial frame: 7 values over 2 channels give 3 frames.
    const auto frames = static_cast<std::int64_t>(interleaved.size()) / outChannels;
    AudioPCMBuffer output(with.outputFormat(), frames);
    for (int c = 0; c < outChannels; ++c) {
        float* out = output.channelData(c);
        for (std::int64_t f = 0; f < frames; ++f) out[f] = interleaved[static_cast<std::size_t>(f * outChannels + c)];
    }
    output.setFrameLength(frames);
    return output;
}

std::optional<AudioPCMBuffer> AudioProcessor::convertToMono(const AudioPCMBuffer& buffer, const ChannelMode& mode) {
    // Mono input is returned as a copy, unchanged.
    if (buffer.format().channelCount < 2) return buffer;
    MixPeaks peaks;
    auto mixed = mixToMono(buffer, mode, peaks);
    if (!mixed) return std::nullopt;
    // The mixed data is copied into its own buffer before scaling.
    AudioPCMBuffer mono = *mixed;
    // For a specific channel, or a fallback to channel 0, the scale is 1.
    const float scale = peaks.scale();
    float* out = mono.channelData(0);
    for (std::int64_t f = 0; f < mono.frameLength(); ++f) out[f] *= scale;
    return mono;
}

LoadAudioResult AudioProcessor::loadAudioAsFloatArray(const std::string& fromPath, const ChannelMode& channelMode,
                                                      std::optional<double> startTime, std::optional<double> endTime) {
    auto opened = AudioFileReader::open(fromPath);
    if (!opened) return unexpected(opened.error());
    AudioFileReader& file = **opened;
    const double rate = file.sampleRate();
    const double duration = static_cast<double>(file.length()) / rate;
    const double start = startTime.value_or(0.0);
    // The end is clipped to the file's duration; the start is not clipped here, but frameAt clamps
    // it below.
    const double end = endTime ? std::min(*endTime, duration) : duration;
    std::vector<float> samples;
    // An empty or reversed span is a success with no samples, not an error.
    if (!(start < end)) return samples;

    // One pass with one converter: the span arrives in bounded pieces and only the result grows.
    const std::int64_t startFrame = frameAt(start, rate, file.length());
    const std::int64_t endFrame = frameAt(end, rate, file.length());
    // Reserves the expected output: 2 s at 44100 Hz is 88200 frames, giving room for 32001
    // samples.
    samples.reserve(static_cast<std::size_t>(static_cast<double>(endFrame - startFrame) / rate * kSampleRate) + 1);
    file.setFramePosition(startFrame);
    const auto gain = streamFile(file, channelMode, endFrame, kDefaultReadFrames, kSampleRate,
                               [&samples](const AudioPCMBuffer& piece) {
                                   const float* data = piece.channelData(0);
                                   // A piece with frames but no channel data stops the stream as a
                                   // failure.
                                   if (piece.frameLength() > 0 && !data) return false;
                                   samples.insert(samples.end(), data, data + piece.frameLength());
                                   return true;
                               });
    if (!gain) return unexpected(WhisperError::loadAudioFailed("Failed to process audio buffer"));
    // The mix gain is applied after all pieces have arrived, so every sample is scaled alike.
    if (*gain != 1.0f) {
        for (float& sample : samples) sample *= *gain;
    }
    return samples;
}

// Copies channel 0 up to frameLength into a vector, chunk by chunk, and zeroes each chunk of the
// source after copying it, so the buffer is left silent over that range.
std::vector<float> AudioProcessor::convertBufferToArray(AudioPCMBuffer& buffer, std::int64_t chunkSize) {
    std::vector<float> result;
    float* data = buffer.channelData(0);
    // No channel data gives an empty vector.
    if (!data) return result;
    // A chunk size of zero or below falls back to 1024.
    if (chunkSize <= 0) chunkSize = 1024;
    const std::int64_t frames = buffer.frameLength();
    result.reserve(static_cast<std::size_t>(frames));
    for (std::int64_t start = 0; start < frames; start += chunkSize) {
        const std::int64_t n = std::min(chunkSize, frames - start);
        result.insert(result.end(), data + start, data + start + n);
        std::fill(data + start, data + start + n, 0.0f);
    }
    return result;
}

std::vector<LoadAudioResult> AudioProcessor::loadAudio(const std::vector<std::string>& at, const ChannelMode& channelMode) {
    // The files load concurrently on as many threads as there are processors; each result
    // goes to its path's place.
    std::vector<std::optional<LoadAudioResult>> slots(at.size());
    // Each worker claims the next index with an atomic post-increment, so no two threads load the
    // same path and every index below the size is claimed once.
    std::atomic<std::size_t> next = 0;
    auto work = [&] {
        for (std::size_t k = next++; k < at.size(); k = next++) {
            slots[k] = loadAudioAsFloatArray(at[k], channelMode, 0.0, std::nullopt);
        }
    };
    // Never more threads than paths; an empty list starts none.
    const std::size_t threads = std::min<std::size_t>(at.size(), static_cast<std::size_t>(platform::core::Processors::usableCount()));
    std::vector<std::thread> workers;
    for (std::size_t i = 1; i < threads; ++i) workers.emplace_back(work);
    // The calling thread works too, so every path is loaded even when no extra thread is started.
    work();
    for (auto& worker : workers) worker.join();
    std::vector<LoadAudioResult> results;
    results.reserve(at.size());
    // Every slot is filled once all workers have joined, so each dereference has a value.
    for (auto& slot : slots) results.push_back(std::move(*slot));
    return results;
}

Expected<AudioPCMBuffer, WhisperError> AudioProcessor::loadAudioAsync(const std::string& fromPath) {
    // Loads the whole file, summing all channels, with the default piece size; it runs to
    // completion before returning.
    return loadAudio(fromPath, ChannelMode::sumChannels(), 0.0, std::nullopt, std::nullopt);
}

std::optional<WaveformImage> AudioProcessor::createWaveformImage(std::span<const float> fromAudio, double width,
                                                                 double height) {
    // Sizes must be whole numbers from 1 to 100000; NaN fails the first test.
    if (!(width >= 1 && height >= 1) || width != std::floor(width) || height != std::floor(height) || width > 1e5 ||
        height > 1e5) {
        return std::nullopt;
    }
    const auto w = static_cast<std::size_t>(width);
    const auto h = static_cast<std::size_t>(height);
    // At least one sample per pixel is required.
    if (fromAudio.size() < w * h) return std::nullopt;
    WaveformImage image{static_cast<int>(w), static_cast<int>(h), static_cast<int>(w * 4), {}};
    image.pixels.resize(w * h * 4);
    // Each pixel's four bytes are the raw bytes of one float sample, taken row by row: a 2 by 3
    // image uses the first 6 samples, 24 bytes, with a row stride of 8 bytes.
    std::memcpy(image.pixels.data(), fromAudio.data(), image.pixels.size());
    return image;
}

std::optional<MLMultiArray> AudioProcessor::padOrTrimAudio(std::span<const float> fromArray, std::int64_t startAt,
                                                           std::int64_t toLength, bool /*saveSegment*/) {
    // startAt must index an existing sample, so an empty array always fails.
    if (startAt < 0 || startAt >= static_cast<std::int64_t>(fromArray.size())) {
        Logging::error("startIndex is outside the buffer size");
        return std::nullopt;
    }
    if (toLength <= 0) {
        Logging::error("The window length must be positive");
        return std::nullopt;
    }
    // The copied span ends at startAt + toLength or at the array's end. For example, with 10
    // samples, start 8 and length 5, samples 8 and 9 are copied and 3 zeros follow.
    const std::int64_t end = std::min<std::int64_t>(startAt + toLength, static_cast<std::int64_t>(fromArray.size()));
    MLMultiArray array({toLength}, MLMultiArrayDataType::Float32);
    float* out = array.mutableDataAs<float>();
    std::copy(fromArray.begin() + startAt, fromArray.begin() + end, out);
    std::fill(out + (end - startAt), out + toLength, 0.0f);
    return array;
}

std::shared_ptr<AudioProcessorOutputType> AudioProcessor::padOrTrim(std::span<const float> fromArray, std::int64_t startAt,
                                                                    std::int64_t toLength) {
    // A failed pad or trim gives a null pointer instead of an error value.
    auto array = padOrTrimAudio(fromArray, startAt, toLength);
    if (!array) return nullptr;
    return std::make_shared<MLMultiArrayValue>(std::move(*array));
}

// ---------------------------------------------------------------- live capture

struct AudioProcessor::Engine {
    std::unique_ptr<platform::audio::CaptureSource> source;
    // Captured in setupEngine; tap reads its channel count to downmix.
    platform::audio::CaptureFormat format;
    std::unique_ptr<AudioConverter> converter;  // none when the source already gives 16000 Hz
    std::vector<float> pending;                 // converted samples short of a whole buffer
    // Scratch space for the downmix, reused on each callback.
    std::vector<float> mono;
    // Scratch space for the converter's output, cleared before each conversion.
    std::vector<float> converted;
};

// Shared with stream termination handlers through weak pointers. The destructor clears processor
// under mutex, so a handler either finishes its call first or finds null.
struct AudioProcessor::Liveness {
    std::mutex mutex;
    AudioProcessor* processor = nullptr;
};

AudioProcessor::AudioProcessor(platform::audio::CaptureSourceFactory captureSourceFactory)
    : captureSourceFactory_(std::move(captureSourceFactory)), liveness_(std::make_shared<Liveness>()) {
    liveness_->processor = this;
}

AudioProcessor::~AudioProcessor() {
    {
        std::lock_guard lock(liveness_->mutex);
        // Cleared before stopping, so a stream ending during destruction no longer reaches this
        // object.
        liveness_->processor = nullptr;
    }
    // Stopping flushes any pending remainder through processBuffer, so a callback that is set
    // still receives it.
    stopRecording();
}

std::optional<std::string> AudioProcessor::lastInputDevice() const {
    std::lock_guard lock(mutex_);
    return lastInputDevice_;
}

// An engine counts as recording even while paused, since pausing keeps it in place.
bool AudioProcessor::isRecording() const {
    std::lock_guard lock(mutex_);
    return audioEngine_ != nullptr;
}

std::vector<float> AudioProcessor::audioSamples() const {
    std::lock_guard lock(mutex_);
    return audioSamples_;
}

void AudioProcessor::setAudioSamples(std::vector<float> samples) {
    std::lock_guard lock(mutex_);
    audioSamples_ = std::move(samples);
}

std::vector<AudioEnergy> AudioProcessor::audioEnergy() const {
    std::lock_guard lock(mutex_);
    return audioEnergy_;
}

void AudioProcessor::setAudioEnergy(std::vector<AudioEnergy> energy) {
    std::lock_guard lock(mutex_);
    audioEnergy_ = std::move(energy);
}

int AudioProcessor::relativeEnergyWindow() const {
    std::lock_guard lock(mutex_);
    return relativeEnergyWindow_;
}

void AudioProcessor::setRelativeEnergyWindow(int window) {
    std::lock_guard lock(mutex_);
    relativeEnergyWindow_ = window;
}

std::vector<float> AudioProcessor::relativeEnergy() const {
    std::lock_guard lock(mutex_);
    std::vector<float> values;
    values.reserve(audioEnergy_.size());
    for (const auto& record : audioEnergy_) values.push_back(record.rel);
    return values;
}

AudioBufferCallback AudioProcessor::audioBufferCallback() const {
    std::lock_guard lock(mutex_);
    return audioBufferCallback_;
}

void AudioProcessor::setAudioBufferCallback(AudioBufferCallback callback) {
    std::lock_guard lock(mutex_);
    audioBufferCallback_ = std::move(callback);
}

int AudioProcessor::minBufferLength() const {
    std::lock_guard lock(mutex_);
    return minBufferLength_;
}

void AudioProcessor::setMinBufferLength(int frames) {
    std::lock_guard lock(mutex_);
    // Clamped to at least 1, so tap's cutting loop always makes progress.
    minBufferLength_ = std::max(frames, 1);
}

bool AudioProcessor::isInputSuppressed() const {
    std::lock_guard lock(mutex_);
    return isInputSuppressed_;
}

void AudioProcessor::setInputSuppressed(bool suppressed) {
    std::lock_guard lock(mutex_);
    isInputSuppressed_ = suppressed;
}

void AudioProcessor::suppressInputIfNeeded(std::vector<float>& samples) const {
    // Suppressed audio is zeroed, not dropped, so the stored samples and energy records keep their
    // timing.
    if (isInputSuppressed()) std::fill(samples.begin(), samples.end(), 0.0f);
}

Expected<std::shared_ptr<AudioProcessor::Engine>, LiveCaptureError> AudioProcessor::setupEngine(
    const std::optional<std::string>& inputDeviceID) {
    if (!captureSourceFactory_) {
        return unexpected(LiveCaptureError(WhisperError::microphoneUnavailable("No audio capture source is available")));
    }
    auto engine = std::make_shared<Engine>();
    engine->source = captureSourceFactory_();
    if (!engine->source) {
        return unexpected(LiveCaptureError(WhisperError::microphoneUnavailable("No audio capture source is available")));
    }
    if (inputDeviceID) {
        // A device that cannot be selected is only logged; setup continues with the source as it
        // is.
        if (auto selected = engine->source->selectDevice(*inputDeviceID); !selected) {
            Logging::error("Error selecting input device " + *inputDeviceID + ": " + selected.error().message);
        } else {
            Logging::info("Successfully set input device.");
        }
    }
    if (auto prepared = engine->source->prepare(); !prepared) return unexpected(LiveCaptureError(prepared.error()));
    engine->format = engine->source->format();
    if (!engine->format.isUsable()) {
        return unexpected(LiveCaptureError(WhisperError::audioProcessingFailed("Failed to create node format")));
    }
    // The converter takes mono input because tap downmixes before converting.
    if (engine->format.sampleRate != kSampleRate) {
        engine->converter = AudioConverter::make({engine->format.sampleRate, 1}, {kSampleRate, 1});
        if (!engine->converter) {
            return unexpected(LiveCaptureError(WhisperError::audioProcessingFailed("Failed to create audio converter")));
        }
    }
    Engine* raw = engine.get();
    // Every engine is stopped before it is released, and the processor stops its engine
    // before it goes: the handler never outlives either.
    engine->source->setBufferHandler([this, raw](const float* interleaved, std::size_t frames) {
        tap(*raw, interleaved, frames);
    });
    // If start fails, the engine is released without having run.
    if (auto started = engine->source->start(); !started) return unexpected(LiveCaptureError(started.error()));
    return engine;
}

void AudioProcessor::tap(Engine& engine, const float* interleaved, std::size_t frames) {
    const int channels = engine.format.channels;
    // Downmixing averages the channels, unlike the file path's peak-based gain: a stereo frame
    // (0.2, 0.4) becomes 0.3.
    engine.mono.assign(frames, 0.0f);
    for (std::size_t f = 0; f < frames; ++f) {
        float sum = 0;
        for (int c = 0; c < channels; ++c) sum += interleaved[f * static_cast<std::size_t>(channels) + static_cast<std::size_t>(c)];
        engine.mono[f] = sum / static_cast<float>(channels);
    }
    if (engine.converter) {
        engine.converted.clear();
        std::string errorText;
        // Conversion never marks end of input, so the converter can carry frames across callbacks.
        // A failed conversion drops this callback's audio and leaves pending as it was.
        if (!engine.converter->convert({engine.mono.data()}, static_cast<std::int64_t>(frames), false, engine.converted,
                                       errorText)) {
            Logging::error("Failed to resample buffer: " + errorText);
            return;
        }
        engine.pending.insert(engine.pending.end(), engine.converted.begin(), engine.converted.end());
    } else {
        engine.pending.insert(engine.pending.end(), engine.mono.begin(), engine.mono.end());
    }
    // Read under mutex_ on every callback, so a change takes effect on the next captured block.
    const auto length = static_cast<std::size_t>(minBufferLength());
    std::size_t taken = 0;
    // Whole buffers are cut from pending in order: with a length of 1600 and 4000 samples pending,
    // two buffers go out and 800 samples stay for the next callback.
    while (engine.pending.size() - taken >= length) {
        std::vector<float> buffer(engine.pending.begin() + static_cast<std::ptrdiff_t>(taken),
                                  engine.pending.begin() + static_cast<std::ptrdiff_t>(taken + length));
        taken += length;
        suppressInputIfNeeded(buffer);
        processBuffer(buffer);
    }
    // Erasing once after the loop avoids shifting pending for each buffer.
    engine.pending.erase(engine.pending.begin(), engine.pending.begin() + static_cast<std::ptrdiff_t>(taken));
}

void AudioProcessor::flushPending(Engine& engine) {
    // Sends whatever is left, shorter than a full buffer, as one last buffer; nothing happens when
    // pending is empty.
    if (engine.pending.empty()) return;
    std::vector<float> buffer = std::move(engine.pending);
    engine.pending.clear();
    suppressInputIfNeeded(buffer);
    processBuffer(buffer);
}

void AudioProcessor::processBuffer(const std::vector<float>& samples) {
    AudioBufferCallback callback;
    AudioEnergy record;
    std::size_t totalSamples = 0;
    bool logLine = false;
    {
        std::lock_guard lock(mutex_);
        audioSamples_.insert(audioSamples_.end(), samples.begin(), samples.end());
        float reference = std::numeric_limits<float>::infinity();
        // The reference is the quietest average among the last 20 records, or infinity when there
        // are none.
        const std::size_t firstRecent = audioEnergy_.size() > 20 ? audioEnergy_.size() - 20 : 0;
        for (std::size_t i = firstRecent; i < audioEnergy_.size(); ++i) reference = std::min(reference, audioEnergy_[i].avg);
        const EnergyMeasures measures = calculateEnergy(samples);
        const float signal = 20.0f * std::log10(measures.avg);
        // A missing or near-zero reference is floored at 1e-8, which is -160 dB.
        const float noise = 20.0f * std::log10(std::max(reference, 1e-8f));
        // rel is how far the buffer sits from the noise floor toward 0 dB: a reference of 0.01
        // (-40 dB) and an average of 0.1 (-20 dB) give 20 / 40 = 0.5, and silence gives 0. The
        // reference excludes this record because the record is pushed afterwards.
        record = {limitedRelative((signal - noise) / (0.0f - noise)), measures.avg, measures.max, measures.min};
        audioEnergy_.push_back(record);
        // The callback is copied so it can run after the lock is released.
        callback = audioBufferCallback_;
        totalSamples = audioSamples_.size();
        const long every = static_cast<long>(minBufferLength_) * relativeEnergyWindow_;
        // A debug line is logged whenever the total is a multiple of minBufferLength times the
        // window: 1600 and 20 log every 32000 samples.
        logLine = every > 0 && totalSamples % static_cast<std::size_t>(every) == 0;
    }
    // Called outside mutex_, with the same buffer that was just stored.
    if (callback) callback(samples);
    if (logLine) {
        Logging::debug("Current audio size: " + std::to_string(totalSamples) + " samples, most recent buffer: " +
                       std::to_string(samples.size()) + " samples, most recent energy: (" +
                       ostrelcore::describe(record.rel) + ", " + ostrelcore::describe(record.avg) + ", " +
                       ostrelcore::describe(record.max) + ", " + ostrelcore::describe(record.min) + ")");
    }
}

void AudioProcessor::replaceEngine(std::shared_ptr<Engine> engine) {
    std::shared_ptr<Engine> old;
    {
        std::lock_guard lock(mutex_);
        // The swap happens under the lock, and the old source is stopped outside it; the old
        // engine's pending remainder is not flushed.
        old = std::exchange(audioEngine_, std::move(engine));
    }
    // Two engines feeding one buffer would interleave their audio.
    if (old) old->source->stop();
}

Expected<void, LiveCaptureError> AudioProcessor::startRecordingLive(std::optional<std::string> inputDeviceID,
                                                                    AudioBufferCallback callback) {
    // A running engine must not add its last buffers to the new recording: it stops first
    // (and stays in place, stopped, when the new one cannot be built).
    pauseRecording();
    {
        std::lock_guard lock(mutex_);
        // Samples and energy restart empty for each new recording, even if building the engine
        // then fails.
        audioSamples_.clear();
        audioEnergy_.clear();
        // Set before the engine starts so that its first buffer reaches the callback.
        audioBufferCallback_ = std::move(callback);
    }
    auto engine = setupEngine(inputDeviceID);
    if (!engine) return unexpected(engine.error());
    replaceEngine(std::move(*engine));
    std::lock_guard lock(mutex_);
    // The device is remembered only once its engine is running; resumeRecordingLive compares
    // against it.
    lastInputDevice_ = std::move(inputDeviceID);
    return {};
}

std::shared_ptr<AudioSampleStream> AudioProcessor::startStreamingRecordingLive(std::optional<std::string> inputDeviceID) {
    auto stream = std::make_shared<AudioSampleStream>();
    std::weak_ptr<Liveness> weakLiveness = liveness_;
    // Ending the stream clears the callback and stops recording, but only while the processor
    // still exists; the liveness lock holds off the destructor during the call.
    stream->setOnTermination([weakLiveness] {
        auto liveness = weakLiveness.lock();
        if (!liveness) return;
        std::lock_guard lock(liveness->mutex);
        if (!liveness->processor) return;
        liveness->processor->setAudioBufferCallback({});
        liveness->processor->stopRecording();
    });
    std::weak_ptr<AudioSampleStream> weakStream = stream;
    // The callback keeps only a weak pointer, so the processor does not keep the stream alive, and
    // buffers that arrive after the stream is gone are dropped.
    auto started = startRecordingLive(std::move(inputDeviceID), [weakStream](const std::vector<float>& samples) {
        if (auto s = weakStream.lock()) s->yield(samples);
    });
    // The stream is returned either way; a start failure is delivered as its finishing error.
    if (!started) stream->finish(started.error());
    return stream;
}

void AudioProcessor::pauseRecording() {
    std::shared_ptr<Engine> engine;
    {
        std::lock_guard lock(mutex_);
        engine = audioEngine_;
    }
    // The engine and its pending samples stay in place, so a resume on the same device continues
    // from them.
    if (engine) engine->source->stop();
}

Expected<void, LiveCaptureError> AudioProcessor::resumeRecordingLive(std::optional<std::string> inputDeviceID,
                                                                     AudioBufferCallback callback) {
    std::shared_ptr<Engine> engine;
    bool sameDevice = false;
    {
        std::lock_guard lock(mutex_);
        // An empty callback keeps the current one.
        if (callback) audioBufferCallback_ = std::move(callback);
        engine = audioEngine_;
        // Two absent device IDs count as the same device.
        sameDevice = inputDeviceID == lastInputDevice_;
    }
    if (sameDevice) {
        // The same device with no engine is a successful no-op.
        if (!engine) return {};
        if (auto started = engine->source->start(); !started) return unexpected(LiveCaptureError(started.error()));
        return {};
    }
    // A different device gets a new engine, and replaceEngine stops the old one.
    auto fresh = setupEngine(inputDeviceID);
    if (!fresh) return unexpected(fresh.error());
    replaceEngine(std::move(*fresh));
    return {};
}

void AudioProcessor::stopRecording() {
    std::shared_ptr<Engine> engine;
    {
        std::lock_guard lock(mutex_);
        // The engine is taken out under the lock, so other calls see no engine while this one
        // stops it.
        engine = std::exchange(audioEngine_, nullptr);
    }
    if (!engine) return;
    engine->source->stop();
    // The source stops before its remainder is flushed, so the flush is the engine's last buffer.
    flushPending(*engine);
}

void AudioProcessor::purgeAudioSamples(std::int64_t keepingLast) {
    std::lock_guard lock(mutex_);
    // Negative counts keep nothing.
    keepingLast = std::max<std::int64_t>(keepingLast, 0);
    if (static_cast<std::int64_t>(audioSamples_.size()) > keepingLast) {
        // For example, 10 samples keeping the last 3 erase the first 7.
        audioSamples_.erase(audioSamples_.begin(), audioSamples_.end() - keepingLast);
    }
}

std::vector<AudioDevice> AudioProcessor::getAudioDevices(platform::audio::DeviceCatalog& catalog) {
    std::vector<AudioDevice> devices;
    for (const auto& info : catalog.inputDevices()) {
        // Devices with an empty ID are left out.
        if (!info.id.empty()) devices.push_back({info.id, info.name});
    }
    return devices;
}

// Always reports permission as granted.
bool AudioProcessor::requestRecordPermission() { return true; }

// ---------------------------------------------------------------- energy

float AudioProcessor::calculateAverageEnergy(std::span<const float> samples) { return rootMeanSquare(samples); }

EnergyMeasures AudioProcessor::calculateEnergy(std::span<const float> samples) {
    EnergyMeasures measures;
    measures.avg = rootMeanSquare(samples);
    // Empty input returns the record with avg 0 and the other fields as default-constructed.
    if (samples.empty()) return measures;
    // min starts at infinity so the first sample sets it; both bounds use absolute values.
    measures.min = std::numeric_limits<float>::infinity();
    for (float s : samples) {
        measures.max = std::max(measures.max, std::fabs(s));
        measures.min = std::min(measures.min, std::fabs(s));
    }
    return measures;
}

float AudioProcessor::calculateRelativeEnergy(std::span<const float> samples, std::optional<float> relativeTo) {
    const float signal = 20.0f * std::log10(rootMeanSquare(samples));
    // Without a reference, -60 dB is used: an RMS of 0.1 (-20 dB) gives 40 / 60 ≈ 0.67. Empty
    // input has an RMS of 0 and scores 0.
    const float reference = relativeTo ? 20.0f * std::log10(std::max(*relativeTo, 1e-8f)) : -60.0f;
    return limitedRelative((signal - reference) / (0.0f - reference));
}

std::vector<bool> AudioProcessor::calculateVoiceActivityInChunks(std::span<const float> samples, std::int64_t chunkCount,
                                                                 std::int64_t frameLengthSamples,
                                                                 std::int64_t frameOverlapSamples, float energyThreshold) {
    std::vector<bool> decisions;
    const auto n = static_cast<std::int64_t>(samples.size());
    for (std::int64_t i = 0; i < chunkCount; ++i) {
        const std::int64_t start = std::min(i * frameLengthSamples, n);
        // Chunk i spans i*L to i*L + L + overlap, cut to the array: with L 400 and overlap 160,
        // chunk 2 is samples 800 to 1359. Chunks past the end are empty, with an RMS of 0.
        const std::int64_t end = std::clamp(i * frameLengthSamples + frameLengthSamples + frameOverlapSamples, start, n);
        // Voice means an RMS strictly above the threshold.
        decisions.push_back(rootMeanSquare(samples.subspan(static_cast<std::size_t>(start),
                                                           static_cast<std::size_t>(end - start))) > energyThreshold);
    }
    return decisions;
}

std::vector<IndexRange> AudioProcessor::calculateNonSilentChunks(std::span<const float> samples) {
    // Uses an EnergyVAD with its default settings.
    return EnergyVAD().calculateActiveChunks(samples);
}

bool AudioProcessor::isVoiceDetected(const std::vector<float>& relativeEnergy, float nextBufferInSeconds,
                                     float silenceThreshold) {
    // Each record is counted as 0.1 s, so 1.5 s asks for the last 15 records; anything under one
    // record, or non-finite, finds no voice.
    const float wanted = nextBufferInSeconds / 0.1f;
    if (!std::isfinite(wanted) || wanted < 1.0f) return false;
    // No more records than exist are used; an empty list finds no voice.
    const std::size_t n = wanted >= static_cast<float>(relativeEnergy.size()) ? relativeEnergy.size()
                                                                                : static_cast<std::size_t>(wanted);
    const std::size_t first = relativeEnergy.size() - n;
    // Only the older part of the window is checked: with n at 30 the first 20 are examined and the
    // newest 10 skipped; with n at 15 the first 10; with n at 5 all 5.
    const std::size_t looked = std::min<std::size_t>(n, std::max<std::size_t>(n > 10 ? n - 10 : 0, 10));
    for (std::size_t i = first; i < first + looked; ++i) {
        if (relativeEnergy[i] > silenceThreshold) return true;
    }
    return false;
}

}  // namespace murova
