/*
 * Opens an audio file and serves it as float frames from a movable position. libsndfile is tried
 * first. When it refuses the file, MediaFileDecoder decodes the whole file into memory, and the
 * reader then has no sndfile handle. read seeks and reads through the handle when there is one,
 * else it indexes the decoded samples. It then deinterleaves into the buffer's channels and
 * advances the position.
 */
#include "Murova/AudioFileReader.h"

#include "Murova/MediaFileDecoder.h"

#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <filesystem>

namespace murova {

struct AudioFileReader::SndFile {
    SNDFILE* handle = nullptr;
};

platform::core::Expected<std::unique_ptr<AudioFileReader>, WhisperError> AudioFileReader::open(const std::string& path) {
    std::error_code ec;
    // The error_code overloads throw nothing; a filesystem error counts as a missing file.
    if (!std::filesystem::exists(path, ec) || std::filesystem::is_directory(path, ec)) {
        return platform::core::unexpected(WhisperError::loadAudioFailed("Resource path does not exist " + path));
    }
    SF_INFO info{};
    SNDFILE* handle = sf_open(path.c_str(), SFM_READ, &info);
    if (!handle) {
        // Taken before the fallback runs, so the library's reason for refusing the file can go
        // into the error text.
        const std::string refused = sf_strerror(nullptr);
        auto decoded = MediaFileDecoder::decode(path);
        if (!decoded) {
            return platform::core::unexpected(WhisperError::loadAudioFailed("The audio file " + path + " could not be opened: " +
                                                                            refused + "; " + decoded.error()));
        }
        std::unique_ptr<AudioFileReader> reader(new AudioFileReader());
        reader->sampleRate_ = decoded->sampleRate;
        reader->channelCount_ = decoded->channelCount;
        // Frames are interleaved samples divided by channels: 32000 stereo samples give 16000
        // frames.
        reader->length_ = static_cast<std::int64_t>(decoded->interleaved.size() / static_cast<std::size_t>(decoded->channelCount));
        reader->decoded_ = std::move(decoded->interleaved);
        return reader;
    }
    if (info.samplerate <= 0 || info.channels <= 0) {
        sf_close(handle);
        return platform::core::unexpected(
            WhisperError::loadAudioFailed("The audio file " + path + " has no usable sample rate or channel count"));
    }
    // Integer formats read as floats in -1...1.
    sf_command(handle, SFC_SET_NORM_FLOAT, nullptr, SF_TRUE);
    std::unique_ptr<AudioFileReader> reader(new AudioFileReader());
    // The handle is owned here and closed by the destructor.
    reader->file_ = new SndFile{handle};
    reader->sampleRate_ = info.samplerate;
    reader->channelCount_ = info.channels;
    // A negative frame count reported by the library is taken as 0.
    reader->length_ = std::max<std::int64_t>(info.frames, 0);
    return reader;
}

AudioFileReader::~AudioFileReader() {
    if (file_) {
        sf_close(file_->handle);
        delete file_;
    }
}

void AudioFileReader::setFramePosition(std::int64_t frame) {
    position_ = std::clamp<std::int64_t>(frame, 0, length_);
}

platform::core::Expected<void, std::string> AudioFileReader::read(AudioPCMBuffer& buffer, std::int64_t frames) {
    // Both the rate and the channel count must match.
    if (buffer.format() != processingFormat()) return platform::core::unexpected(std::string("Buffer format does not match the file"));
    // For example, capacity 4096, length 10000 and position 8000 give at most 2000 frames.
    frames = std::clamp<std::int64_t>(frames, 0, std::min(buffer.frameCapacity(), length_ - position_));
    const float* source = nullptr;
    std::int64_t got = 0;
    if (!file_) {
        // The decoded samples are read in place, starting at position * channelCount.
        source = decoded_.data() + static_cast<std::size_t>(position_) * static_cast<std::size_t>(channelCount_);
        got = frames;
    } else {
        // The file is seeked on every read, so setFramePosition takes effect on the next read.
        if (sf_seek(file_->handle, position_, SEEK_SET) < 0) {
            return platform::core::unexpected(std::string(sf_strerror(file_->handle)));
        }
        interleaved_.resize(static_cast<std::size_t>(frames) * static_cast<std::size_t>(channelCount_));
        // A short read is accepted unless the library also reports an error.
        got = frames > 0 ? sf_readf_float(file_->handle, interleaved_.data(), frames) : 0;
        if (got < frames && sf_error(file_->handle) != SF_ERR_NO_ERROR) {
            return platform::core::unexpected(std::string(sf_strerror(file_->handle)));
        }
        source = interleaved_.data();
    }
    for (int c = 0; c < channelCount_; ++c) {
        float* out = buffer.channelData(c);
        // Float files may hold NaN or infinity; such a sample is read as silence.
        for (std::int64_t f = 0; f < got; ++f) {
            const float v = source[static_cast<std::size_t>(f * channelCount_ + c)];
            out[f] = std::isfinite(v) ? v : 0.0f;
        }
    }
    // The buffer's old length is replaced, not extended.
    buffer.setFrameLength(got);
    position_ += got;
    return {};
}

}  // namespace murova
